/*
 * Counts the pieces in a drawer for one currency and writes the result as JSON beside the expected
 * cash. setPieces guards what enters the count, and both the total and the JSON are worked out
 * from it on demand, so they cannot disagree.
 */
#include "domain/cash/drawer_count.h"

#include "domain/base/errors.h"

#include <algorithm>

DrawerCount::DrawerCount(Currency currency, qint64 expectedCash)
    : _currency(std::move(currency))
    , _expectedCash(expectedCash)
{
}

qint64 DrawerCount::counted() const
{
    qint64 total = 0;
    // Two bills of 20000 and three coins of 500 give 41500 cents.
    for (const auto &[denomination, count] : _pieces) {
        total += denomination.value * count;
    }
    return total;
}

qint64 DrawerCount::piecesOf(const Denomination &denomination) const
{
    const auto found = _pieces.find(denomination);
    return found == _pieces.end() ? 0 : found->second;
}

void DrawerCount::setPieces(const Denomination &denomination, qint64 count)
{
    // Value and kind must both match, so a coin of 10000 is refused in pesos, where that value
    // exists only as a bill.
    const auto &own = _currency.denominations;
    if (std::find(own.begin(), own.end(), denomination) == own.end()) {
        throw ArgumentError(QStringLiteral("d"),
                            QStringLiteral("No es una denominación de ") + _currency.code);
    }
    if (count < 0) {
        throw ArgumentError(QStringLiteral("count"), QStringLiteral("No se cuentan piezas negativas"));
    }
    // Zero removes the entry, so the stored counts are always positive and a missing one reads as
    // 0.
    if (count == 0) {
        _pieces.erase(denomination);
    } else {
        _pieces[denomination] = count;
    }
}

Json DrawerCount::toJson() const
{
    Json denominations = Json::array();
    // Walks the currency's list rather than the stored pieces, so the output follows its order,
    // however the counts were entered.
    for (const Denomination &denomination : _currency.denominations) {
        const qint64 count = piecesOf(denomination);
        if (count > 0) {
            denominations.push_back(Json{{"value", denomination.value},
                                         {"kind", denominationKindKey(denomination.kind).toStdString()},
                                         {"count", count}});
        }
    }
    return Json{{"currency", _currency.code.toStdString()},
                {"countedCash", counted()},
                {"expectedCash", _expectedCash},
                {"denominations", std::move(denominations)}};
}
