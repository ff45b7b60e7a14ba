#include "domain/base/typed_number.h"

#include "domain/base/money.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Larger than any amount a shop types, small enough that its cents fit in 64 bits with room to add.
constexpr double largestTypedNumber = 1e13;

QString refusedComma(const QString &text)
{
    return QStringLiteral("No se entiende «%1»: usa la coma solo para los miles (1,500) o para dos "
                          "decimales (25,50).")
        .arg(text);
}

// The text with its commas resolved to the plain decimal form, or none when a comma is ambiguous.
std::optional<QString> withoutCommas(const QString &compact)
{
    if (!compact.contains(QLatin1Char(','))) {
        return compact;
    }
    // Nobody writes thousands after a zero: "0,250" kg is a quarter of a kilo, never 250 kg.
    static const QRegularExpression zeroGroup(QStringLiteral("^[+-]?0+,"));
    if (zeroGroup.match(compact).hasMatch()) {
        static const QRegularExpression zeroDecimal(QStringLiteral("^[+-]?0+,\\d+$"));
        if (zeroDecimal.match(compact).hasMatch()) {
            return QString(compact).replace(QLatin1Char(','), QLatin1Char('.'));
        }
        return std::nullopt;
    }
    static const QRegularExpression thousands(QStringLiteral("^[+-]?\\d{1,3}(,\\d{3})+(\\.\\d*)?$"));
    if (thousands.match(compact).hasMatch()) {
        return QString(compact).remove(QLatin1Char(','));
    }
    static const QRegularExpression decimalComma(QStringLiteral("^[+-]?\\d*,\\d{1,2}$"));
    if (decimalComma.match(compact).hasMatch()) {
        return QString(compact).replace(QLatin1Char(','), QLatin1Char('.'));
    }
    return std::nullopt;
}

QString compacted(const QString &text)
{
    QString compact = text.trimmed();
    compact.remove(QLatin1Char('$'));
    compact.remove(QRegularExpression(QStringLiteral("\\s")));
    return compact;
}

TypedNumber readPlainNumber(const QString &text, const std::optional<QString> &plain)
{
    if (!plain) {
        return {std::nullopt, refusedComma(text.trimmed())};
    }
    // Only digits, one point and a leading sign: toDouble alone would also take "nan", "inf" and
    // exponents ("1e999"), none of which a person means as an amount.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    bool read = false;
    const double value = plain->toDouble(&read);
    if (!decimal.match(*plain).hasMatch() || !read || !std::isfinite(value)) {
        return {std::nullopt, QStringLiteral("«%1» no es un número.").arg(text.trimmed())};
    }
    if (std::abs(value) > largestTypedNumber) {
        return {std::nullopt, QStringLiteral("«%1» es demasiado grande.").arg(text.trimmed())};
    }
    return {value, {}};
}

} // namespace

TypedNumber readTypedNumber(const QString &text)
{
    const QString compact = compacted(text);
    if (compact.isEmpty()) {
        return {};
    }
    return readPlainNumber(text, withoutCommas(compact));
}

TypedNumber readTypedQuantity(const QString &text)
{
    QString compact = compacted(text);
    if (compact.isEmpty()) {
        return {};
    }
    return readPlainNumber(text, compact.replace(QLatin1Char(','), QLatin1Char('.')));
}

std::optional<qint64> parseMoneyInput(const QString &text)
{
    const TypedNumber number = readTypedNumber(text);
    if (!number.value || *number.value <= 0) {
        return std::nullopt;
    }
    const qint64 cents = centsFromPesos(*number.value);
    if (cents <= 0) {
        return std::nullopt;
    }
    return cents;
}
