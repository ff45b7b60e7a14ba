/*
 * Turns typed percentages and amounts into whole hundredths, and hundredths back into text, with
 * integers throughout so no binary fraction can round a value. Each parser lets its pattern bound
 * the digits before the shared conversion runs.
 */
#include "ui/terminal/terminal_settings_texts.h"

#include <QRegularExpression>

namespace {

// Whole part times 100 plus the decimals filled with zeros on the right to two digits.
qint64 hundredths(const QString &whole, const QString &decimals)
{
    // "4,5" arrives as "4" and "5": 400 plus the first two digits of "500" gives 450. Absent
    // decimals are an empty capture and add 0.
    return whole.toLongLong() * 100 + (decimals + QStringLiteral("00")).left(2).toLongLong();
}

} // namespace

std::optional<qint64> commissionBasisPoints(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*(\d{1,2})(?:[.,](\d{1,2}))?\s*%?\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return hundredths(match.captured(1), match.captured(2));
}

QString commissionText(qint64 basisPoints)
{
    return QStringLiteral("%1.%2").arg(basisPoints / 100).arg(basisPoints % 100, 2, 10, QLatin1Char('0'));
}

std::optional<qint64> testAmountCents(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*\$?\s*(\d{1,6})(?:[.,](\d{1,2}))?\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return hundredths(match.captured(1), match.captured(2));
}
