/*
 * Reduces a supplier's name to one or two capital characters. The name is split at white space,
 * connecting words are dropped, and what remains decides the result: two characters of a lone
 * word, or one each from the first and last words.
 */
#include "domain/suppliers/supplier_initials.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace {

bool isConnectingWord(const QString &word)
{
    static const QStringList connecting{QStringLiteral("de"),  QStringLiteral("del"), QStringLiteral("la"),
                                        QStringLiteral("las"), QStringLiteral("el"),  QStringLiteral("los"),
                                        QStringLiteral("y"),   QStringLiteral("e")};
    // Lower-cased first, so "DE" is skipped as well.
    return connecting.contains(word.toLower());
}

QString leadingCharacters(const QString &word, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        // Returns -1 past the end, so a word shorter than count is taken whole.
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            break;
        }
        end = next;
    }
    return word.left(end);
}

} // namespace

QString supplierInitials(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QStringList words;
    for (const QString &word : name.trimmed().split(blanks, Qt::SkipEmptyParts)) {
        if (!isConnectingWord(word)) {
            words.append(word);
        }
    }
    if (words.isEmpty()) {
        return QStringLiteral("?");
    }
    if (words.size() == 1) {
        return leadingCharacters(words.first(), 2).toUpper();
    }
    // Middle words are ignored: "Frutas Verdes Norte" gives FN.
    return (leadingCharacters(words.first(), 1) + leadingCharacters(words.last(), 1)).toUpper();
}
