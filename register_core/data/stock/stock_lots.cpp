/*
 * Keeps the lots of each product as rows with a remaining amount, opened by add and drawn down by
 * consume. A lot is never deleted: once its remaining amount reaches zero, the queries pass over
 * it. Consumption and lotsOf share one ordering, so the list shown is the order in which stock
 * will be used up. StockSqlite calls add for increases that carry an expiry or lot code, and
 * consume for decreases.
 */
#include "stock_lots.h"

#include "data/sql_values.h"
#include "domain/base/clock.h"
#include "domain/base/iso_date.h"
#include "domain/base/ulid.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

// Lots with an expiry first, earliest first; then lots without one; oldest first within a tie.
const char *const consumptionOrder = " ORDER BY expires_at IS NULL, expires_at, rtrim(received_at, 'Z')";

// Amounts this small are what floating-point arithmetic leaves behind, not stock.
constexpr double negligibleLotAmount = 1e-9;

// Columns are read by name, so every query that feeds this must select product_id, remaining,
// expires_at and lot_code.
StockLot lotFromRow(const SQLite::Statement &row)
{
    const std::optional<QString> expiry = optionalText(row.getColumn("expires_at"));
    return StockLot{textOf(row.getColumn("product_id")), row.getColumn("remaining").getDouble(),
                    expiry ? parseIsoDate(*expiry) : std::nullopt, optionalText(row.getColumn("lot_code"))};
}

} // namespace

StockLots::StockLots(SQLite::Database &connection, const Clock &clock, UlidGenerator &ids)
    : _connection(connection)
    , _clock(clock)
    , _ids(ids)
    , _statements(connection)
{
}

void StockLots::add(const QString &productId, const std::optional<QDate> &expiresAt,
                    const std::optional<QString> &lotCode, const QString &movementId, Timestamp receivedAt,
                    double quantity)
{
    // Also turns away a quantity that is not a number, which a plain "less than or equal to zero"
    // test would let through.
    if (!(quantity > 0)) {
        return;
    }
    SQLite::Statement insert(_connection,
                             "INSERT INTO stock_lots (id, product_id, lot_code, expires_at, received_at,"
                             " quantity_in, remaining, movement_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, _ids.next().toStdString());
    insert.bind(2, productId.toStdString());
    bindOptional(insert, 3, lotCode);
    bindOptional(insert, 4, expiresAt ? std::optional(isoDate(*expiresAt)) : std::nullopt);
    insert.bind(5, receivedAt.toIso().toStdString());
    // The first amount stays as the record of what arrived; the second is what consume lowers.
    insert.bind(6, quantity);
    insert.bind(7, quantity);
    insert.bind(8, movementId.toStdString());
    insert.exec();
}

// With open lots of 3 and 5 and an amount of 4, the first lot ends at 0 and the second at 4.
// Whatever the lots cannot cover is dropped, since it comes from stock held outside lots.
void StockLots::consume(const QString &productId, double amount)
{
    // The lots are read in full and the query reset before any update, because the updates change
    // the very column the query filters on.
    std::vector<std::pair<std::string, double>> lots;
    {
        // Put together once: every sold line looks for lots, and its statement is found by address.
        static const std::string openLots =
            std::string("SELECT id, remaining FROM stock_lots WHERE product_id = ? AND remaining > 0")
            + consumptionOrder;
        SQLite::Statement &open = _statements.prepared(openLots.c_str());
        ResetOnExit reset(open);
        open.bind(1, productId.toStdString());
        while (open.executeStep()) {
            lots.emplace_back(open.getColumn("id").getString(), open.getColumn("remaining").getDouble());
        }
    }
    if (lots.empty()) {
        return;
    }
    SQLite::Statement &update = _statements.prepared("UPDATE stock_lots SET remaining = ? WHERE id = ?");
    ResetOnExit reset(update);
    for (const auto &[id, remaining] : lots) {
        // Stops once the amount is used up, treating a rounding leftover as nothing.
        if (!(amount > negligibleLotAmount)) {
            break;
        }
        const double taken = std::min(amount, remaining);
        update.bind(1, remaining - taken);
        update.bind(2, id);
        update.exec();
        // A statement that has run must be reset before it can be bound again for the next lot.
        update.reset();
        amount -= taken;
    }
}

std::vector<StockLot> StockLots::lotsOf(const QString &productId) const
{
    SQLite::Statement query(_connection,
                            std::string("SELECT product_id, remaining, expires_at, lot_code FROM stock_lots"
                                        " WHERE product_id = ? AND remaining > 0")
                                + consumptionOrder);
    query.bind(1, productId.toStdString());
    std::vector<StockLot> lots;
    while (query.executeStep()) {
        lots.push_back(lotFromRow(query));
    }
    return lots;
}

std::vector<StockLot> StockLots::expiringWithin(int days) const
{
    // Expiries are stored as plain ISO dates, so the limit is the shop's local date and comparing
    // them as text follows the calendar.
    const QDate limit = _clock.now().plusDays(days).toDateTime().toLocalTime().date();
    SQLite::Statement query(_connection,
                            "SELECT l.product_id, l.remaining, l.expires_at, l.lot_code"
                            " FROM stock_lots l JOIN products p ON p.id = l.product_id"
                            " WHERE l.remaining > 0 AND l.expires_at IS NOT NULL AND l.expires_at <= ?"
                            " ORDER BY l.expires_at, p.description");
    query.bind(1, isoDate(limit).toStdString());
    std::vector<StockLot> lots;
    while (query.executeStep()) {
        lots.push_back(lotFromRow(query));
    }
    return lots;
}
