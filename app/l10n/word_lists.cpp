/*
 * Joins words into a Spanish list; an empty list gives an empty string.
 */
#include "l10n/word_lists.h"

QString joinSpanish(const QStringList &words)
{
    if (words.size() <= 1) {
        return words.value(0);
    }
    return words.mid(0, words.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" y ") + words.last();
}
