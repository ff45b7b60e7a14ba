/*
 * Builds, reads and applies discounts held as one whole number, either cents or basis points
 * depending on the kind. The factories throw on values out of range, so the text and JSON readers
 * check or limit a value before calling them. Typed money and percentages share one parser,
 * because both are counted in hundredths.
 */
#include "domain/sale/discount.h"

#include "domain/base/errors.h"
#include "domain/base/money.h"

#include <QHashFunctions>
#include <QRegularExpression>

namespace {

// 100 % in basis points, which makes 1 basis point 0.01 %.
constexpr qint64 fullPercent = 10000;

} // namespace

QString toKey(DiscountKind kind)
{
    return kind == DiscountKind::percent ? QStringLiteral("percent") : QStringLiteral("amount");
}

Discount Discount::amount(qint64 cents)
{
    if (cents <= 0) {
        throw ArgumentError(QStringLiteral("cents"),
                            QStringLiteral("Un descuento en pesos es mayor que cero"));
    }
    return Discount(DiscountKind::amount, cents);
}

Discount Discount::percent(qint64 basisPoints)
{
    if (basisPoints < 1 || basisPoints > fullPercent) {
        throw ArgumentError(QStringLiteral("basisPoints"),
                            QStringLiteral("El porcentaje va de 0.01 % a 100 %"));
    }
    return Discount(DiscountKind::percent, basisPoints);
}

std::optional<Discount> Discount::parse(const QString &text, DiscountKind kind)
{
    const std::optional<qint64> hundredths = parseHundredths(text);
    if (!hundredths || *hundredths <= 0) {
        return std::nullopt;
    }
    if (kind == DiscountKind::percent) {
        // The limit is tested here because percent() would throw, while unusable text must give an
        // absent discount.
        return *hundredths <= fullPercent ? std::optional(percent(*hundredths)) : std::nullopt;
    }
    return amount(*hundredths);
}

std::optional<Discount> Discount::fromJson(const Json &json)
{
    if (!json.is_object()) {
        return std::nullopt;
    }
    const auto valueField = json.find("value");
    qint64 value = 0;
    // Numbers held as unsigned take the double branch along with fractions, because one above the
    // qint64 range would not survive a direct conversion.
    if (valueField != json.end() && valueField->is_number_integer() && !valueField->is_number_unsigned()) {
        value = valueField->get<qint64>();
    } else if (valueField != json.end() && valueField->is_number()) {
        value = truncateToInt64(valueField->get<double>());
    }
    if (value <= 0) {
        return std::nullopt;
    }
    const auto kindField = json.find("kind");
    // A missing or unknown kind is read as an amount in cents.
    if (kindField != json.end() && *kindField == "percent") {
        return percent(std::min(value, fullPercent));
    }
    return amount(value);
}

qint64 Discount::amountOn(qint64 base) const
{
    if (base < 1) {
        return 0;
    }
    // A discount of 1250 basis points on 1999 is 2498750 / 10000, or 249.875, which rounds to 250.
    // The cap below matters for amounts: 500 off a base of 300 takes 300.
    const qint64 off = _kind == DiscountKind::amount ? _value : roundedDivision(base * _value, fullPercent);
    return std::min(off, base);
}

QString Discount::label() const
{
    return _kind == DiscountKind::amount ? formatCents(_value) : percentText(_value);
}

Json Discount::toJson() const
{
    return Json{{"kind", toKey(_kind).toStdString()}, {"value", _value}};
}

QString Discount::toString() const
{
    return QStringLiteral("Discount(%1, %2)").arg(toKey(_kind)).arg(_value);
}

size_t qHash(const Discount &discount, size_t seed)
{
    // Hashes the same two fields that equality compares, so equal discounts get equal hashes.
    return qHashMulti(seed, static_cast<int>(discount.kind()), discount.value());
}

std::optional<qint64> parseHundredths(const QString &text)
{
    // Either side of the point may be missing: ".5" is 50 and "12." is 1200. The pattern also
    // accepts an empty text or a lone point, which the check on both captures turns away.
    static const QRegularExpression pattern(QStringLiteral(R"(^(\d*)(?:\.(\d{0,2}))?$)"));
    QString cleaned = text.trimmed();
    cleaned.remove(QLatin1Char('$'));
    // A comma is a decimal point, not a thousands separator, so "1,234" has three decimals and
    // gives absent.
    cleaned.replace(QLatin1Char(','), QLatin1Char('.'));
    cleaned = cleaned.trimmed();
    const QRegularExpressionMatch match = pattern.match(cleaned);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const QString whole = match.captured(1);
    const QString fraction = match.captured(2);
    if (whole.isEmpty() && fraction.isEmpty()) {
        return std::nullopt;
    }
    bool fits = true;
    const qint64 units = whole.isEmpty() ? 0 : whole.toLongLong(&fits);
    // Eighteen nines and more would wrap around; nobody types such a discount.
    if (!fits || units > INT64_MAX / 100 - 1) {
        return std::nullopt;
    }
    // Padding to two digits gives a single decimal its weight: "5" becomes "50", while "05" stays
    // 5.
    const qint64 hundredths = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("0")).left(2).toLongLong();
    return units * 100 + hundredths;
}
