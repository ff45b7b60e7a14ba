/*
 * Turns logged shift and cash events into rows of shifts and cash_movements, while a running sum
 * of cash per shift is kept in memory. Opening a shift writes its row, movements add to the sum
 * through addCash, and closing combines the opening float with that sum when the event brings no
 * expected amount. The sums reach cash_total only on a close or in closeLeftovers, so events must
 * be applied in log order and closeLeftovers must come after the last of them.
 */
#include "drawer_ledger.h"

#include "data/sql_values.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <tuple>
#include <vector>

DrawerLedger::DrawerLedger(SQLite::Database &connection, QString primaryCurrency)
    : _statements(connection)
    , _primary(std::move(primaryCurrency))
{
}

void DrawerLedger::opened(const LoggedEvent &event, const Json &payload)
{
    const QString shiftId = jsonString(payload, "shiftId");
    // Set even when the insert below is ignored because the shift already has a row; closing the
    // same shift clears it.
    _open = shiftId;
    const qint64 openingFloat = jsonOptionalTruncated(payload, "openingFloat").value_or(0);
    SQLite::Statement &insert =
        _statements.prepared("INSERT OR IGNORE INTO shifts (id, cashier_id, cashier_name, opened_at,"
                             " opening_float, cash_total) VALUES (?, ?, ?, ?, ?, ?)");
    ResetOnExit reset(insert);
    insert.bind(1, utf8(shiftId));
    insert.bind(2, utf8(jsonOptionalString(payload, "cashierId").value_or(QString())));
    insert.bind(3, utf8(jsonOptionalString(payload, "cashierName").value_or(QString())));
    insert.bind(4, utf8(event.occurredAt.toIso()));
    insert.bind(5, static_cast<int64_t>(openingFloat));
    // cash_total starts at the float, since no movement has been counted yet; a missing float
    // counts as 0.
    insert.bind(6, static_cast<int64_t>(openingFloat));
    insert.exec();
}

void DrawerLedger::closed(const LoggedEvent &event, const Json &payload)
{
    const QString shiftId = jsonString(payload, "shiftId");
    qint64 openingFloat = 0;
    {
        SQLite::Statement &row = _statements.prepared("SELECT opening_float FROM shifts WHERE id = ?");
        ResetOnExit reset(row);
        row.bind(1, utf8(shiftId));
        // A close whose shift has no row changes nothing, and leaves _open as it was.
        if (!row.executeStep()) {
            return;
        }
        openingFloat = row.getColumn(0).getInt64();
    }
    // The amount recorded in the event wins over the one derived here. Without it, a float of 500
    // and a cash sum of 1200 give 1700.
    const qint64 expected =
        jsonOptionalTruncated(payload, "expectedCash").value_or(openingFloat + cashOf(shiftId));
    const std::optional<qint64> counted = jsonOptionalTruncated(payload, "countedCash");
    SQLite::Statement &update =
        _statements.prepared("UPDATE shifts SET closed_at = ?, counted_cash = ?, expected_cash = ?,"
                             " difference = ?, cash_total = ? WHERE id = ?");
    ResetOnExit reset(update);
    update.bind(1, utf8(event.occurredAt.toIso()));
    bindOptional(update, 2, counted);
    update.bind(3, static_cast<int64_t>(expected));
    // Negative when cash is short: 1650 counted against 1700 expected gives -50. Without a count,
    // both the count and the difference stay null, which keeps "not counted" apart from "no
    // difference".
    bindOptional(update, 4, counted ? std::optional(*counted - expected) : std::nullopt);
    update.bind(5, static_cast<int64_t>(expected));
    update.bind(6, utf8(shiftId));
    update.exec();
    if (_open == shiftId) {
        _open.reset();
    }
}

void DrawerLedger::cashMovement(const LoggedEvent &event, const Json &payload)
{
    const QString type = jsonString(payload, "type");
    const qint64 amount = jsonTruncated(payload, "amount");
    // A movement that names no currency is in the primary one, so it counts towards the shift's
    // cash below.
    const QString currency = jsonOptionalString(payload, "currency").value_or(_primary);
    const std::optional<QString> voids = jsonOptionalString(payload, "voidsEventId");
    const std::optional<QString> shiftId = jsonOptionalString(payload, "shiftId");
    if (!voids) {
        SQLite::Statement &insert =
            _statements.prepared("INSERT OR IGNORE INTO cash_movements (id, shift_id, type, amount,"
                                 " currency, reason, counterparty, occurred_at, event_id)"
                                 " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        ResetOnExit reset(insert);
        insert.bind(1, utf8(event.id));
        insert.bind(2, utf8(shiftId.value_or(QString())));
        insert.bind(3, utf8(type));
        insert.bind(4, static_cast<int64_t>(amount));
        insert.bind(5, utf8(currency));
        insert.bind(6, utf8(jsonOptionalString(payload, "reason").value_or(QString())));
        const std::optional<QString> counterparty = jsonOptionalString(payload, "reference");
        if (counterparty) {
            insert.bind(7, utf8(*counterparty));
        } else {
            // Binds NULL: an absent counterparty stays distinct from an empty one, while an absent
            // reason is stored as empty text.
            insert.bind(7);
        }
        insert.bind(8, utf8(event.occurredAt.toIso()));
        insert.bind(9, utf8(event.id));
        insert.exec();
    } else {
        // A void adds no row of its own; it marks the movement recorded by the event it names. The
        // cancelled_at condition keeps the first cancellation when a second void names the same
        // movement.
        SQLite::Statement &cancel =
            _statements.prepared("UPDATE cash_movements SET cancelled_at = ?, cancel_event_id = ?"
                                 " WHERE event_id = ? AND cancelled_at IS NULL");
        ResetOnExit reset(cancel);
        cancel.bind(1, utf8(event.occurredAt.toIso()));
        cancel.bind(2, utf8(event.id));
        cancel.bind(3, utf8(*voids));
        cancel.exec();
    }
    // Other currencies are recorded but never enter the sum, which has no conversion. A void
    // passes here too, with its own type and amount rather than those of the movement it cancels.
    // Every type but "deposit" subtracts: a deposit of 200 adds 200, any other type of 50 takes
    // away 50.
    if (currency == _primary) {
        addCash(shiftId, type == QStringLiteral("deposit") ? amount : -amount);
    }
}

void DrawerLedger::addCash(const std::optional<QString> &shiftId, qint64 amount)
{
    // Cash outside a shift belongs to no total and is dropped here.
    if (shiftId && amount != 0) {
        _cash[*shiftId] += amount;
    }
}

qint64 DrawerLedger::cashOf(const QString &shiftId) const
{
    const auto found = _cash.find(shiftId);
    return found == _cash.end() ? 0 : found->second;
}

void DrawerLedger::closeLeftovers()
{
    // The open shifts are read in full before any update, because the updates change closed_at,
    // the column this query filters on, and each shift needs the opening time of the next.
    std::vector<std::tuple<QString, qint64, QString>> rows;
    {
        SQLite::Statement &open = _statements.prepared("SELECT id, opening_float, opened_at FROM shifts"
                                                       " WHERE closed_at IS NULL ORDER BY opened_at");
        ResetOnExit reset(open);
        while (open.executeStep()) {
            rows.emplace_back(textOf(open.getColumn(0)), open.getColumn(1).getInt64(),
                              textOf(open.getColumn(2)));
        }
    }
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const auto &[id, openingFloat, openedAt] = rows[index];
        const qint64 total = openingFloat + cashOf(id);
        // Only the latest leftover may still be running. With leftovers opened at 08:00 and 14:00,
        // the first is closed at 14:00 with its computed total as expected cash, and the second
        // stays open with its total refreshed. Both are marked recovered.
        if (index + 1 < rows.size()) {
            SQLite::Statement &close =
                _statements.prepared("UPDATE shifts SET cash_total = ?, expected_cash = ?, closed_at = ?,"
                                     " recovered = 1 WHERE id = ?");
            ResetOnExit reset(close);
            close.bind(1, static_cast<int64_t>(total));
            close.bind(2, static_cast<int64_t>(total));
            close.bind(3, utf8(std::get<2>(rows[index + 1])));
            close.bind(4, utf8(id));
            close.exec();
        } else {
            SQLite::Statement &keep =
                _statements.prepared("UPDATE shifts SET cash_total = ?, recovered = 1 WHERE id = ?");
            ResetOnExit reset(keep);
            keep.bind(1, static_cast<int64_t>(total));
            keep.bind(2, utf8(id));
            keep.exec();
        }
    }
}
