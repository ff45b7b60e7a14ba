#pragma once

#include "data/held_sales/held_sale.h"

#include <QString>

#include <optional>
#include <vector>

class AppDatabase;
class Clock;
class PriceChangeMarks;
class UlidGenerator;

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

// Tickets parked on this register. Holding records no event: they never leave the register, and
// they outlive shifts until resumed or discarded.
class HeldSalesRepository final
{
public:
    // Creates its table.
    HeldSalesRepository(AppDatabase &database, const Clock &clock, UlidGenerator &ids,
                        PriceChangeMarks &marks);

    // Parks the cart and empties it; a blank label becomes "Espera N" with the smallest free N.
    // Throws StateError for an empty cart.
    HeldSale hold(Cart &cart, const std::optional<QString> &label, const std::optional<QString> &shiftId);
    // Oldest first.
    std::vector<HeldSale> list() const;
    // As many as `list` gives, without reading their carts: the sale screen asks at every scan.
    int count() const;
    std::optional<HeldSale> byId(const QString &id) const;
    std::optional<HeldSale> take(const QString &id);
    void discard(const QString &id);
    // Parks the current cart (when it has lines) and resumes the held sale, all or nothing: on a
    // failure the sale stays parked and the cart keeps what it had. Absent for an unknown id.
    std::optional<HeldSale> swap(const QString &id, Cart &cart, const Cart::ProductLookup &lookup,
                                 const std::optional<QString> &shiftId);

private:
    QString nextDefaultLabel() const;
    static HeldSale heldSaleFrom(const SQLite::Statement &row);

    SQLite::Database &_connection;
    const Clock &_clock;
    UlidGenerator &_ids;
    PriceChangeMarks &_marks;
};

// The warning shown before a shift closes with parked tickets; absent when there are none.
std::optional<QString> heldSalesCloseWarning(const std::vector<HeldSale> &heldSales);
