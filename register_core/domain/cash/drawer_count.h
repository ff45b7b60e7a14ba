#pragma once

#include "domain/base/json.h"
#include "domain/cash/currency.h"

#include <map>

// The bills and coins of one currency counted in the drawer, against what it should hold.
class DrawerCount final
{
public:
    DrawerCount(Currency currency, qint64 expectedCash);

    const Currency &currency() const { return _currency; }
    qint64 expectedCash() const { return _expectedCash; }
    // Only denominations with at least one piece are present.
    const std::map<Denomination, qint64> &pieces() const { return _pieces; }

    qint64 counted() const;
    // Negative when the drawer is short.
    qint64 difference() const { return counted() - _expectedCash; }
    qint64 piecesOf(const Denomination &denomination) const;
    // A count of 0 removes the denomination. Throws ArgumentError for a denomination of another
    // currency or a negative count, leaving the count as it was.
    void setPieces(const Denomination &denomination, qint64 count);

    Json toJson() const;

private:
    Currency _currency;
    qint64 _expectedCash;
    std::map<Denomination, qint64> _pieces;
};
