/*
 * Lays out text for fixed-width paper by counting characters. Callers get either one padded line
 * or a list of lines. Both word wrappers differ just in how they split the text, then share one
 * greedy packing loop that also breaks overlong words. Padding goes through a helper that turns a
 * negative count into no blanks, so narrow widths need no checks of their own.
 */
#include "ticket/text_layout.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

QString blanks(qsizetype count)
{
    return QString(std::max<qsizetype>(0, count), QLatin1Char(' '));
}

// Pieces of at most `width` characters; a width below 1 keeps the word whole.
QStringList piecesOf(const QString &word, int width)
{
    if (width < 1 || word.size() <= width) {
        return {word};
    }
    QStringList pieces;
    for (qsizetype start = 0; start < word.size(); start += width) {
        pieces.append(word.mid(start, width));
    }
    return pieces;
}

QStringList wrapList(const QStringList &words, int width)
{
    QStringList lines;
    QString current;
    for (const QString &word : words) {
        if (current.isEmpty()) {
            current = word;
        } else if (current.size() + 1 + word.size() <= width) {
            current += QLatin1Char(' ') + word;
        } else {
            lines.append(current);
            current = word;
        }
        // With width 5, a 12-character word gives two full lines, and its last 2 characters stay
        // in current so the next word can join them.
        if (current.size() > width) {
            QStringList pieces = piecesOf(current, width);
            current = pieces.takeLast();
            lines.append(pieces);
        }
    }
    if (!current.isEmpty()) {
        lines.append(current);
    }
    return lines;
}

} // namespace

QString twoColumnLine(const QString &left, const QString &right, int width)
{
    const qsizetype gap = width - left.size() - right.size();
    if (gap > 0) {
        return left + blanks(gap) + right;
    }
    // Keeps one blank between the parts: at width 10, a 9-character left and a 5-character right
    // leave room for 4 characters of the left.
    const qsizetype kept = std::max<qsizetype>(0, std::min<qsizetype>(left.size(), width - right.size() - 1));
    const QString cut = left.left(kept);
    return cut + blanks(width - cut.size() - right.size()) + right;
}

QString centredLine(const QString &text, int width)
{
    if (text.size() >= width) {
        return text.left(width);
    }
    const qsizetype gap = width - text.size();
    // An odd gap puts the extra blank on the right: 3 blanks become 1 and 2.
    return blanks(gap / 2) + text + blanks(gap - gap / 2);
}

QStringList labelValueLines(const QString &label, const QString &value, int width)
{
    if (width >= label.size() + value.size() + 1) {
        return {twoColumnLine(label, value, width)};
    }
    // A value wider than the line keeps its first characters.
    const QString shown = value.left(width);
    return {label, blanks(width - shown.size()) + shown};
}

QStringList wordWrap(const QString &text, int width)
{
    // Text that fits keeps its spacing, and empty text gives one empty line.
    if (text.size() <= width) {
        return {text};
    }
    return wrapList(text.split(QLatin1Char(' ')), width);
}

QStringList wrapWords(const QString &text, int width)
{
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    return wrapList(text.split(whitespace, Qt::SkipEmptyParts), width);
}

QStringList invoiceLegendLines(const QString &legend, int width, const QString &folio)
{
    if (legend.trimmed().isEmpty()) {
        return {};
    }
    // The folio goes in before wrapping so that its real length counts.
    QString text = legend;
    text.replace(QStringLiteral("{folio}"), folio);
    QStringList lines = wrapWords(text, width);
    for (QString &line : lines) {
        line = blanks((width - line.size()) / 2) + line;
    }
    return lines;
}
