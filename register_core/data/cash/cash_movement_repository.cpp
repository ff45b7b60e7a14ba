/*
 * Stores cash movements as rows and mirrors those in the primary currency into the shift's
 * journal. Recording and cancelling each wrap the row change and the posting in one savepoint.
 * Balances then come from two places: the shift's stored total for the primary currency, and a sum
 * of the rows not cancelled for the others. The cash limit is judged on the primary balance. The
 * primary currency is read once, at construction, and decides which path a movement or a balance
 * takes.
 */
#include "data/cash/cash_movement_repository.h"

#include "data/database/app_database.h"
#include "data/database/scoped_savepoint.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "data/sql_values.h"
#include "domain/base/clock.h"
#include "domain/base/errors.h"
#include "domain/base/ulid.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>

namespace {

// Shortages keep a journal kind of their own both when posted and when undone, so they stay apart
// from ordinary movements.
QString journalKindOf(const CashMovement &movement, bool cancelling)
{
    const bool shortage = movement.reason == CashMovementReason::shortage;
    if (cancelling) {
        return QString::fromLatin1(shortage ? JournalKind::shortageCancel : JournalKind::movementCancel);
    }
    return QString::fromLatin1(shortage ? JournalKind::shortage : JournalKind::movement);
}

} // namespace

// The primary currency is read through _db, which works because _db is declared before it and
// members are initialised in declaration order.
CashMovementRepository::CashMovementRepository(AppDatabase &database, ShiftRepository &shifts,
                                               const BusinessSettingsRepository &settings, const Clock &clock,
                                               UlidGenerator &ids)
    : _db(database.connection())
    , _shifts(shifts)
    , _settings(settings)
    , _clock(clock)
    , _ids(ids)
    , _primaryCurrency(readPrimaryCurrency(_db))
{
}

CashMovement CashMovementRepository::record(qint64 amount, CashMovementReason reason, const QString &shiftId,
                                            CashMovementType type, const std::optional<QString> &currency,
                                            const std::optional<QString> &counterparty,
                                            std::optional<Timestamp> at)
{
    // For movements without an event id to take over: the row gets a fresh lower-case ULID.
    return recordAs(_ids.next().toLower(), amount, reason, shiftId, type, currency, counterparty, at);
}

CashMovement CashMovementRepository::recordAs(const QString &id, qint64 amount, CashMovementReason reason,
                                              const QString &shiftId, CashMovementType type,
                                              const std::optional<QString> &currency,
                                              const std::optional<QString> &counterparty,
                                              std::optional<Timestamp> at)
{
    // Refused before the savepoint opens, so a bad amount touches neither the row table nor the
    // journal.
    if (amount < 1) {
        throw ArgumentError(QStringLiteral("amount"),
                            QStringLiteral("Un movimiento de caja mueve más que cero"));
    }
    CashMovement movement;
    movement.id = id;
    movement.shiftId = shiftId;
    movement.type = type;
    movement.amount = amount;
    // Only a missing currency falls back to the primary one; an empty string is not replaced here,
    // so callers resolve it first, as the movement book does.
    movement.currency = currency.value_or(_primaryCurrency);
    movement.reason = reason;
    if (counterparty && !counterparty->trimmed().isEmpty()) {
        movement.reference = counterparty->trimmed();
    }
    movement.occurredAt = at.value_or(_clock.now());

    // The release comes only after both the insert and the posting went through; an exception from
    // either one skips it.
    ScopedSavepoint savepoint(_db, "cash_movement_record");
    SQLite::Statement insert(_db, "INSERT INTO cash_movements (id, shift_id, type, amount, currency, reason, "
                                  "counterparty, occurred_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, utf8(movement.id));
    insert.bind(2, utf8(shiftId));
    insert.bind(3, utf8(cashMovementTypeKey(type)));
    insert.bind(4, static_cast<int64_t>(amount));
    insert.bind(5, utf8(movement.currency));
    insert.bind(6, utf8(cashMovementReasonKey(reason)));
    if (movement.reference) {
        insert.bind(7, utf8(*movement.reference));
    } else {
        // Binding an index without a value stores NULL, which is read back as no reference.
        insert.bind(7);
    }
    insert.bind(8, utf8(movement.occurredAt.toIso()));
    insert.exec();
    // Other currencies get no journal posting, which is why balance() has to add up their rows.
    // The posting uses the movement's own id and time, so the two can be matched.
    if (movement.currency == _primaryCurrency && movement.signedAmount() != 0) {
        _shifts.post(shiftId, movement.signedAmount(), journalKindOf(movement, false), movement.id,
                     movement.occurredAt);
    }
    savepoint.release();
    return movement;
}

std::optional<CashMovement> CashMovementRepository::recordShortage(qint64 countedCash, const QString &shiftId)
{
    // Same sum as the movement book's shortage, but this road writes only the row and its posting,
    // with no event. With 20000 expected and 19850 counted it withdraws 150; a count at or above
    // the balance writes nothing.
    const qint64 missing = balance(shiftId) - countedCash;
    if (missing <= 0) {
        return std::nullopt;
    }
    return record(missing, CashMovementReason::shortage, shiftId, CashMovementType::withdrawal);
}

CashMovement CashMovementRepository::cancel(const QString &movementId)
{
    std::optional<CashMovement> movement = byId(movementId);
    if (!movement) {
        throw StateError(QStringLiteral("No existe el movimiento ") + movementId);
    }
    if (movement->isCancelled()) {
        throw StateError(QStringLiteral("El movimiento ") + movementId
                         + QStringLiteral(" ya estaba cancelado"));
    }
    // Taken while the movement is not yet marked cancelled, so the reversal undoes the amount that
    // was in force until now.
    const qint64 before = movement->signedAmount();
    movement->cancelledAt = _clock.now();

    ScopedSavepoint savepoint(_db, "cash_movement_cancel");
    // The row stays and only gets a time stamp; sumOf() leaves stamped rows out, while ofShift()
    // still lists them.
    SQLite::Statement update(_db, "UPDATE cash_movements SET cancelled_at = ? WHERE id = ?");
    update.bind(1, utf8(movement->cancelledAt->toIso()));
    update.bind(2, utf8(movementId));
    update.exec();
    // Posts the exact opposite under the cancel kind instead of touching the first posting: a
    // movement posted as -150 is answered with +150, so the two add up to zero. The condition
    // mirrors the one in recordAs(), so nothing is reversed that was never posted.
    if (movement->currency == _primaryCurrency && before != 0) {
        _shifts.post(movement->shiftId, -before, journalKindOf(*movement, true), movement->id,
                     movement->cancelledAt);
    }
    savepoint.release();
    return *movement;
}

void CashMovementRepository::attachEvent(const QString &movementId, const QString &eventId)
{
    // An id that matches no row changes nothing and raises no error, so the movement must be
    // stored before its event is attached.
    SQLite::Statement update(_db, "UPDATE cash_movements SET event_id = ? WHERE id = ?");
    update.bind(1, utf8(eventId));
    update.bind(2, utf8(movementId));
    update.exec();
}

void CashMovementRepository::attachCancelEvent(const QString &movementId, const QString &eventId)
{
    SQLite::Statement update(_db, "UPDATE cash_movements SET cancel_event_id = ? WHERE id = ?");
    update.bind(1, utf8(eventId));
    update.bind(2, utf8(movementId));
    update.exec();
}

std::optional<CashMovement> CashMovementRepository::byId(const QString &movementId)
{
    SQLite::Statement query(_db, "SELECT * FROM cash_movements WHERE id = ?");
    query.bind(1, utf8(movementId));
    return query.executeStep() ? std::optional(movementFrom(query)) : std::nullopt;
}

std::vector<CashMovement> CashMovementRepository::ofShift(const QString &shiftId)
{
    // Times are compared as text, so the closing Z is cut off first. With it, 10:00:00.500Z would
    // sort before 10:00:00Z, because the point comes before Z; without it the longer text is
    // rightly the later one. The id settles equal times.
    SQLite::Statement query(
        _db,
        "SELECT * FROM cash_movements WHERE shift_id = ? ORDER BY rtrim(occurred_at, 'Z') DESC, id DESC");
    query.bind(1, utf8(shiftId));
    std::vector<CashMovement> movements;
    while (query.executeStep()) {
        movements.push_back(movementFrom(query));
    }
    return movements;
}

QStringList CashMovementRepository::currenciesOf(const QString &shiftId)
{
    // The primary currency is listed even when the shift has no movements. Currencies whose
    // movements were all cancelled are listed too, since the query does not filter them out.
    QStringList codes{_primaryCurrency};
    SQLite::Statement query(
        _db, "SELECT DISTINCT currency FROM cash_movements WHERE shift_id = ? ORDER BY currency");
    query.bind(1, utf8(shiftId));
    while (query.executeStep()) {
        const QString code = textOf(query.getColumn(0));
        if (code != _primaryCurrency) {
            codes.append(code);
        }
    }
    return codes;
}

qint64 CashMovementRepository::balance(const QString &shiftId, const std::optional<QString> &currency)
{
    const QString code = currency.value_or(_primaryCurrency);
    // The stored total also covers the opening float and cash sales, which movement rows do not
    // show. If the shift row is not found, the code falls through to the plain sum of movements.
    if (code == _primaryCurrency) {
        SQLite::Statement total(_db, "SELECT cash_total FROM shifts WHERE id = ?");
        total.bind(1, utf8(shiftId));
        if (total.executeStep()) {
            return total.getColumn(0).getInt64();
        }
    }
    return sumOf(shiftId, code, CashMovementType::deposit)
           - sumOf(shiftId, code, CashMovementType::withdrawal);
}

CashDrawerSummary CashMovementRepository::summary(const QString &shiftId, const QString &currency)
{
    CashDrawerSummary summary;
    summary.currency = currency;
    summary.deposits = sumOf(shiftId, currency, CashMovementType::deposit);
    summary.withdrawals = sumOf(shiftId, currency, CashMovementType::withdrawal);
    // Sales cash is what remains of the total once the other parts are taken out. With an opening
    // float of 50000, deposits of 10000, withdrawals of 3000 and a total of 82000, it is 82000 -
    // 50000 - 10000 + 3000 = 25000. For another currency, or an unknown shift, the float and the
    // sales figure keep their initial values.
    if (currency == _primaryCurrency) {
        SQLite::Statement shift(_db, "SELECT opening_float, cash_total FROM shifts WHERE id = ?");
        shift.bind(1, utf8(shiftId));
        if (shift.executeStep()) {
            summary.openingFloat = shift.getColumn(0).getInt64();
            summary.fromSales =
                shift.getColumn(1).getInt64() - summary.openingFloat - summary.deposits + summary.withdrawals;
        }
    }
    return summary;
}

CashLimit CashMovementRepository::readLimit()
{
    // The settings screen and the forced withdrawal read the same rule: one maximum, one source.
    CashLimit limit;
    limit.maxCash = _settings.readCashRules().limitFor(_primaryCurrency).maxInDrawer;
    // Blocking follows from a maximum being set; without one, cash sales are not held back.
    limit.blockCashSales = limit.maxCash.has_value();
    return limit;
}

CashLimitStatus CashMovementRepository::limitStatus(const QString &shiftId)
{
    // The balance is asked for without a currency, so it is in the primary one, the same currency
    // the limit is read for.
    return CashLimitStatus{balance(shiftId), readLimit()};
}

bool CashMovementRepository::cashSalesBlocked(const QString &shiftId)
{
    return limitStatus(shiftId).blocksCashSales();
}

QString CashMovementRepository::readPrimaryCurrency(SQLite::Database &db)
{
    try {
        SQLite::Statement query(db, "SELECT primary_currency FROM money_settings LIMIT 1");
        // No row, or a NULL in it, ends in the same default as a failed query.
        if (query.executeStep() && !query.getColumn(0).isNull()) {
            return textOf(query.getColumn(0));
        }
    } catch (const SQLite::Exception &) {
        // No money settings table yet: the register still runs in its default currency.
    }
    return QStringLiteral("MXN");
}

CashMovement CashMovementRepository::movementFrom(SQLite::Statement &row)
{
    // Columns are fetched by name, so SELECT * keeps working if the table's column order changes.
    // The event ids, the counterparty and the cancel time may be NULL and stay unset then.
    CashMovement movement;
    movement.id = textOf(row.getColumn("id"));
    movement.shiftId = textOf(row.getColumn("shift_id"));
    movement.type = cashMovementTypeFromKey(textOf(row.getColumn("type")));
    movement.amount = row.getColumn("amount").getInt64();
    movement.currency = textOf(row.getColumn("currency"));
    movement.reason = cashMovementReasonFromKey(textOf(row.getColumn("reason")));
    movement.reference = optionalText(row.getColumn("counterparty"));
    movement.occurredAt = Timestamp::parseIso(textOf(row.getColumn("occurred_at")));
    movement.eventId = optionalText(row.getColumn("event_id"));
    movement.cancelledAt = optionalTime(row.getColumn("cancelled_at"));
    movement.cancelEventId = optionalText(row.getColumn("cancel_event_id"));
    return movement;
}

qint64 CashMovementRepository::sumOf(const QString &shiftId, const QString &currency, CashMovementType type)
{
    // A sum over no rows is NULL in SQL, hence the coalesce. An aggregate without grouping gives
    // exactly one row, so the result of the step needs no check.
    SQLite::Statement query(_db, "SELECT coalesce(sum(amount), 0) AS total FROM cash_movements "
                                 "WHERE shift_id = ? AND currency = ? AND type = ? AND cancelled_at IS NULL");
    query.bind(1, utf8(shiftId));
    query.bind(2, utf8(currency));
    query.bind(3, utf8(cashMovementTypeKey(type)));
    query.executeStep();
    return query.getColumn(0).getInt64();
}
