/*
 * Formats amounts in a currency, splits its denominations into bills and coins, and supplies the
 * hashes that let both types serve as keys in Qt containers.
 */
#include "domain/cash/currency.h"

#include "domain/base/money.h"

#include <QHashFunctions>

QString denominationKindKey(DenominationKind kind)
{
    return kind == DenominationKind::bill ? QStringLiteral("bill") : QStringLiteral("coin");
}

QString denominationKindLabel(DenominationKind kind)
{
    return kind == DenominationKind::bill ? QStringLiteral("Billetes") : QStringLiteral("Monedas");
}

QString Denomination::toString() const
{
    return QStringLiteral("Denomination(%1, %2)").arg(value).arg(denominationKindKey(kind));
}

// Mixes in both fields that equality compares, so the 20-peso bill and the 20-peso coin normally
// hash apart.
std::size_t qHash(const Denomination &denomination, std::size_t seed) noexcept
{
    return qHashMulti(seed, denomination.value, static_cast<int>(denomination.kind));
}

QString Currency::format(qint64 cents) const
{
    // The digits are the peso text's; only the sign in front of them changes with the currency.
    QString text = formatCents(cents);
    // Swaps exactly one character, which relies on formatCents writing a one-character sign right
    // after any minus. With "US$", -123450 goes from "-$1,234.50" to "-US$1,234.50".
    text.replace(cents < 0 ? 1 : 0, 1, symbol);
    return text;
}

QString Currency::formatWithCode(qint64 cents) const
{
    return format(cents) + QLatin1Char(' ') + code;
}

namespace {

// Keeps the order of the list, so bills and coins come out in the order the currency declares
// them.
std::vector<Denomination> ofKind(const std::vector<Denomination> &denominations, DenominationKind kind)
{
    std::vector<Denomination> result;
    for (const Denomination &denomination : denominations) {
        if (denomination.kind == kind) {
            result.push_back(denomination);
        }
    }
    return result;
}

} // namespace

std::vector<Denomination> Currency::bills() const
{
    return ofKind(denominations, DenominationKind::bill);
}

std::vector<Denomination> Currency::coins() const
{
    return ofKind(denominations, DenominationKind::coin);
}

QString Currency::toString() const
{
    return QStringLiteral("Currency(%1)").arg(code);
}

// Must use the code alone, as equality does: currencies that compare equal have to hash equal,
// even if their symbols or denominations differ.
std::size_t qHash(const Currency &currency, std::size_t seed) noexcept
{
    return qHash(currency.code, seed);
}
