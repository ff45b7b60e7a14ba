/*
 * Journals service operations in one SQLite table, from the moment they are asked for until they
 * are tied to a sale. create() must come first, since it inserts the row as unconfirmed;
 * saveResponse() then records each answer, and the attach methods link the cash movement and the
 * sale event. Those later steps are updates by id that ignore the number of rows changed, so an
 * unknown id passes without an error. The two list queries find what was left halfway by looking
 * at the status and the sale link.
 */
#include "data/services_sale/service_operation_store.h"

#include "data/sql_values.h"
#include "domain/base/clock.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <string>

namespace {

// operationOf reads these columns by position, so the order here and its indexes must change
// together. The order is this list's own and not the table's, where response comes before the cash
// and sale links.
constexpr const char *operationColumns =
    "id, kind, product_code, product_name, carrier, reference, amount, customer_fee, status, "
    "cash_movement_id, cash_event_id, sale_event_id, created_at, response";

StoredOperation operationOf(SQLite::Statement &row)
{
    StoredOperation stored;
    stored.id = textOf(row.getColumn(0));
    stored.kind = serviceKindFromKey(textOf(row.getColumn(1)));
    stored.productCode = textOf(row.getColumn(2));
    stored.productName = textOf(row.getColumn(3));
    stored.carrier = textOf(row.getColumn(4));
    stored.reference = textOf(row.getColumn(5));
    stored.amount = optionalInt(row.getColumn(6));
    stored.customerFee = optionalInt(row.getColumn(7));
    stored.status = operationStatusFromKey(textOf(row.getColumn(8)));
    stored.cashMovementId = optionalText(row.getColumn(9));
    stored.cashEventId = optionalText(row.getColumn(10));
    stored.saleEventId = optionalText(row.getColumn(11));
    stored.createdAt = Timestamp::parseIso(textOf(row.getColumn(12)));
    stored.response = optionalText(row.getColumn(13));
    return stored;
}

} // namespace

ServiceOperationStore::ServiceOperationStore(SQLite::Database &connection, const Clock &clock)
    : _connection(connection)
    , _clock(clock)
{
    // The columns left nullable are the ones that may be unknown at creation: the amounts, the
    // response and the three links. An existing table is left as it is, so a column added here
    // does not appear in a journal already on disk.
    _connection.exec("CREATE TABLE IF NOT EXISTS service_operations ("
                     "id TEXT PRIMARY KEY, "
                     "kind TEXT NOT NULL, "
                     "product_code TEXT NOT NULL, "
                     "product_name TEXT NOT NULL, "
                     "carrier TEXT NOT NULL, "
                     "reference TEXT NOT NULL, "
                     "amount INTEGER, "
                     "customer_fee INTEGER, "
                     "status TEXT NOT NULL, "
                     "response TEXT, "
                     "cash_movement_id TEXT, "
                     "cash_event_id TEXT, "
                     "sale_event_id TEXT, "
                     "created_at TEXT NOT NULL, "
                     "updated_at TEXT NOT NULL)");
}

void ServiceOperationStore::create(const QString &id, const ServiceProduct &product, const QString &reference,
                                   std::optional<qint64> amount, std::optional<qint64> customerFee)
{
    // The id is the primary key, so creating the same operation twice throws instead of
    // overwriting the first row. The response and the links are not listed and start as NULL.
    SQLite::Statement insert(_connection,
                             "INSERT INTO service_operations (id, kind, product_code, product_name, carrier, "
                             "reference, amount, customer_fee, status, created_at, updated_at) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'unconfirmed', ?, ?)");
    // Read once, so both stamps of a new row are identical.
    const QString now = _clock.now().toIso();
    bindText(insert, 1, id);
    bindText(insert, 2, toKey(product.kind));
    bindText(insert, 3, product.code);
    bindText(insert, 4, product.name);
    bindText(insert, 5, product.carrier);
    bindText(insert, 6, reference);
    bindOptional(insert, 7, amount);
    bindOptional(insert, 8, customerFee);
    bindText(insert, 9, now);
    bindText(insert, 10, now);
    insert.exec();
}

std::optional<StoredOperation> ServiceOperationStore::byId(const QString &id)
{
    SQLite::Statement query(_connection, std::string("SELECT ") + operationColumns
                                             + " FROM service_operations WHERE id = ?");
    bindText(query, 1, id);
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return operationOf(query);
}

void ServiceOperationStore::saveResponse(const ServiceOperation &operation)
{
    // The status is stored twice, in its own column for the list queries and inside the JSON for
    // lastResponse(). The amount and fee columns keep what was asked for, even when the answer
    // carries other figures.
    SQLite::Statement update(
        _connection, "UPDATE service_operations SET status = ?, response = ?, updated_at = ? WHERE id = ?");
    bindText(update, 1, toKey(operation.status));
    bindText(update, 2, QString::fromStdString(dumpJson(operation.toJson())));
    bindText(update, 3, _clock.now().toIso());
    bindText(update, 4, operation.id);
    update.exec();
}

void ServiceOperationStore::attachCashMovement(const QString &id, const QString &movementId,
                                               const QString &eventId)
{
    // Leaves updated_at alone, as attachSaleEvent does, so that stamp keeps telling the time of
    // the last answer, or of the creation when none has come.
    SQLite::Statement update(
        _connection, "UPDATE service_operations SET cash_movement_id = ?, cash_event_id = ? WHERE id = ?");
    bindText(update, 1, movementId);
    bindText(update, 2, eventId);
    bindText(update, 3, id);
    update.exec();
}

void ServiceOperationStore::attachSaleEvent(const QString &id, const QString &eventId)
{
    SQLite::Statement update(_connection, "UPDATE service_operations SET sale_event_id = ? WHERE id = ?");
    bindText(update, 1, eventId);
    bindText(update, 2, id);
    update.exec();
}

std::vector<StoredOperation> ServiceOperationStore::unresolved()
{
    // Anything outside the two final states counts, so pending, in_doubt and unconfirmed rows are
    // all listed. Rows created at the same instant fall back to rowid, which follows the order of
    // insertion.
    return select("status NOT IN ('approved', 'declined') ORDER BY created_at, rowid");
}

std::vector<StoredOperation> ServiceOperationStore::approvedWithoutSale()
{
    // attachSaleEvent takes a row off this list by filling sale_event_id.
    return select("status = 'approved' AND sale_event_id IS NULL ORDER BY created_at, rowid");
}

std::vector<StoredOperation> ServiceOperationStore::select(const char *where)
{
    // The condition is joined into the SQL as it stands, so callers must pass fixed text and never
    // a value from outside; values belong in bound parameters, as in byId.
    SQLite::Statement query(_connection, std::string("SELECT ") + operationColumns
                                             + " FROM service_operations WHERE " + where);
    std::vector<StoredOperation> rows;
    while (query.executeStep()) {
        rows.push_back(operationOf(query));
    }
    return rows;
}
