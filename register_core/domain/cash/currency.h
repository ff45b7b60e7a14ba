#pragma once

#include <QString>

#include <compare>
#include <cstddef>
#include <vector>

enum class DenominationKind {
    bill,
    coin,
};

QString denominationKindKey(DenominationKind kind);
QString denominationKindLabel(DenominationKind kind);

// A bill or coin of one currency. The 20-peso bill and the 20-peso coin are two denominations.
struct Denomination
{
    qint64 value = 0; // cents of its currency
    DenominationKind kind = DenominationKind::bill;

    QString toString() const;

    auto operator<=>(const Denomination &) const = default;
};

std::size_t qHash(const Denomination &denomination, std::size_t seed = 0) noexcept;

// A currency is known by its code: two values with the same code are the same currency.
struct Currency
{
    QString code;
    QString symbol;
    QString plural;
    QString name;
    std::vector<Denomination> denominations; // bills first, largest first, then coins

    // "-" for a negative amount, the symbol, whole units grouped by ",", "." and two cent digits.
    QString format(qint64 cents) const;
    QString formatWithCode(qint64 cents) const;
    std::vector<Denomination> bills() const;
    std::vector<Denomination> coins() const;
    // A currency known only by a stored code has no denominations to count.
    bool canBeCounted() const { return !denominations.empty(); }
    QString toString() const;

    bool operator==(const Currency &other) const { return code == other.code; }
};

std::size_t qHash(const Currency &currency, std::size_t seed = 0) noexcept;
