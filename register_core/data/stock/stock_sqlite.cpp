/*
 * Keeps the quantity on hand of each product and the history of movements behind it. A movement
 * entered here goes through record, which validates it, and then applyChange, which changes the
 * quantity, folds in the cost, opens a lot and writes the movement with the resulting balance;
 * foreign events join at applyChange. Decreases use up lots on the way, inside adjustReading. The
 * sales rates and the running-out list are worked out from the stored movements. Run migrate
 * before stock is changed, since it creates the tables these steps write to.
 */
#include "stock_sqlite.h"

#include "data/database/scoped_savepoint.h"
#include "data/sql_values.h"
#include "domain/base/clock.h"
#include "domain/base/errors.h"
#include "domain/base/iso_date.h"
#include "domain/base/ulid.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <cmath>
#include <limits>

namespace {

// Run in order at each migration, so every statement must be harmless when repeated: the insert,
// for one, leaves a costing method already chosen as it is. A table that exists is not altered by
// these statements, so a change to its columns needs a step of its own.
const char *const schema[] = {
    R"sql(CREATE TABLE IF NOT EXISTS stock_movements (
    id TEXT PRIMARY KEY,
    product_id TEXT NOT NULL,
    type TEXT NOT NULL,
    quantity REAL NOT NULL,
    delta REAL NOT NULL,
    balance REAL NOT NULL,
    unit_cost INTEGER,
    reference TEXT,
    user_name TEXT,
    occurred_at TEXT NOT NULL,
    event_id TEXT))sql",
    R"sql(CREATE INDEX IF NOT EXISTS idx_stock_movements_product
    ON stock_movements (product_id, occurred_at DESC))sql",
    R"sql(CREATE TABLE IF NOT EXISTS stock_costs (
    product_id TEXT PRIMARY KEY,
    average_cost INTEGER,
    last_cost INTEGER))sql",
    R"sql(CREATE TABLE IF NOT EXISTS inventory_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    costing_method TEXT NOT NULL DEFAULT 'average'))sql",
    "INSERT OR IGNORE INTO inventory_settings (id, costing_method) VALUES (1, 'average')",
    R"sql(CREATE TABLE IF NOT EXISTS stock_lots (
    id TEXT PRIMARY KEY,
    product_id TEXT NOT NULL,
    lot_code TEXT,
    expires_at TEXT,
    received_at TEXT NOT NULL,
    quantity_in REAL NOT NULL,
    remaining REAL NOT NULL,
    movement_id TEXT))sql",
    "CREATE INDEX IF NOT EXISTS idx_stock_lots_product ON stock_lots (product_id, remaining)",
    R"sql(CREATE TABLE IF NOT EXISTS stock_applied_events (
    event_id TEXT PRIMARY KEY,
    type TEXT NOT NULL,
    moves TEXT) WITHOUT ROWID)sql",
};

// Each sale writes its mark inside its durable commit. Keyed by the event id alone, the marks are one
// tree to write rather than a table and the index of its key: a page less for the disk to take at
// every sale. A file of an older build is given that form once, its marks kept.
void keyAppliedMarksByEventId(SQLite::Database &connection)
{
    // SQLite keeps the text a table was created with, which is enough to tell the two forms apart.
    std::string form;
    {
        // The query lives in its own block so that it is closed before the table is dropped:
        // SQLite refuses to drop a table while a read is still open on the connection.
        SQLite::Statement query(connection, "SELECT sql FROM sqlite_schema WHERE type = 'table'"
                                            " AND name = 'stock_applied_events'");
        if (query.executeStep()) {
            form = query.getColumn(0).getString();
        }
    }
    if (form.find("WITHOUT ROWID") != std::string::npos) {
        return;
    }
    // Copy, drop and rename go together: stopping halfway could lose the marks, and events already
    // applied would then move stock again.
    ScopedSavepoint savepoint(connection, "stock_applied_events_by_id");
    connection.exec("CREATE TABLE stock_applied_events_by_id (event_id TEXT PRIMARY KEY, type TEXT NOT NULL,"
                    " moves TEXT) WITHOUT ROWID");
    // A mark without an id marks nothing that could be asked about.
    connection.exec("INSERT INTO stock_applied_events_by_id (event_id, type, moves)"
                    " SELECT event_id, type, moves FROM stock_applied_events WHERE event_id IS NOT NULL");
    connection.exec("DROP TABLE stock_applied_events");
    connection.exec("ALTER TABLE stock_applied_events_by_id RENAME TO stock_applied_events");
    savepoint.release();
}

// The window the sales rates look back over, and the cover below which a product is running out.
constexpr int rateDays = 14;
constexpr int coverDays = 7;
constexpr int runningOutLimit = 200;

// Lists a product at or below its minimum, or one whose stock covers 7 days of sales or less. With
// 28 sold in 14 days the limit is 14 units: 14 * 14 = 196 against 28 * 7 = 196. A product without
// a minimum compares as NULL, so it is listed for its sales alone. The parameters are, in order,
// the start of the window, rateDays and coverDays.
const char *const runningOutQuery = R"sql(
SELECT s.product_id, s.quantity, p.min_stock, COALESCE(m.sold, 0) AS sold
FROM stock s
JOIN products p ON p.id = s.product_id
LEFT JOIN (SELECT product_id, SUM(-delta) AS sold FROM stock_movements
           WHERE type = 'sale' AND rtrim(occurred_at, 'Z') >= rtrim(?, 'Z') GROUP BY product_id) m ON m.product_id = s.product_id
WHERE s.quantity <= p.min_stock OR (COALESCE(m.sold, 0) > 0 AND s.quantity * ? <= COALESCE(m.sold, 0) * ?))sql";

// Days the stock lasts at the current rate: 10 units at 4 a day give 2.5. Nothing left counts as 0
// even without sales, and stock that does not sell lasts forever, which puts it at the end of the
// list.
double coverOf(const RunningOutItem &item)
{
    if (item.quantity <= 0) {
        return 0;
    }
    return item.dailyRate > 0 ? item.quantity / item.dailyRate : std::numeric_limits<double>::infinity();
}

// Expiry and lot are not columns of the movements table, so a movement read back has neither, even
// if it opened a lot.
InventoryMovement movementFromRow(const SQLite::Statement &row)
{
    InventoryMovement movement;
    movement.id = textOf(row.getColumn("id"));
    movement.productId = textOf(row.getColumn("product_id"));
    movement.type = inventoryMovementTypeFromKey(textOf(row.getColumn("type")));
    movement.quantity = row.getColumn("quantity").getDouble();
    movement.delta = row.getColumn("delta").getDouble();
    movement.balance = row.getColumn("balance").getDouble();
    movement.unitCost = optionalInt(row.getColumn("unit_cost"));
    movement.reference = optionalText(row.getColumn("reference"));
    movement.userName = optionalText(row.getColumn("user_name"));
    movement.occurredAt = Timestamp::parseIso(textOf(row.getColumn("occurred_at")));
    return movement;
}

} // namespace

StockSqlite::StockSqlite(SQLite::Database &connection, const Clock &clock, UlidGenerator &ids)
    : _connection(connection)
    , _clock(clock)
    , _ids(ids)
    , _costs(connection)
    , _lots(connection, clock, ids)
    , _statements(connection)
{
}

void StockSqlite::migrate()
{
    for (const char *statement : schema) {
        _connection.exec(statement);
    }
    // Comes after the schema, which guarantees that the marks table exists in one form or the
    // other.
    keyAppliedMarksByEventId(_connection);
}

// A product never stocked reads as 0. The result can be negative, because a sale is recorded even
// when the count falls short.
double StockSqlite::quantity(const QString &productId) const
{
    SQLite::Statement &query = _statements.prepared("SELECT quantity FROM stock WHERE product_id = ?");
    ResetOnExit reset(query);
    query.bind(1, productId.toStdString());
    return query.executeStep() ? query.getColumn("quantity").getDouble() : 0;
}

// Leaves no movement behind, so neither the kardex nor the sales rates show this change. A
// decrease still uses up lots.
double StockSqlite::adjust(const QString &productId, double delta)
{
    return adjustReading(productId, delta, std::nullopt).quantity;
}

// Changes the quantity and returns the new one, together with the unit cost when a costing method
// is given. It takes one of three roads: a decrease of a stocked product, an increase of one, or
// the first row of a product never stocked.
StockSqlite::Adjusted StockSqlite::adjustReading(const QString &productId, double delta,
                                                 std::optional<CostingMethod> stockCostBy)
{
    const std::string id = productId.toStdString();
    // An update first, an insert only for a product never stocked: every sale line takes this road,
    // and an upsert costs it the failed insert into the index before the update. The new quantity is
    // read back by a plain query: an update that returns it costs SQLite twice as much.
    int updated = 0;
    {
        SQLite::Statement &update =
            _statements.prepared("UPDATE stock SET quantity = quantity + ? WHERE product_id = ?");
        ResetOnExit reset(update);
        update.bind(1, delta);
        update.bind(2, id);
        updated = update.exec();
    }
    // The delta is the whole quantity when a row is inserted; on the other two roads the read
    // replaces it.
    Adjusted adjusted{delta, std::nullopt};
    // A decrease uses up lots; most products have none. The read of the new quantity says whether
    // any is open, and gives a sale's piece its cost, in the same statement.
    bool lotsOpen = delta < 0;
    // A decrease of a product never stocked does not pass here, so lotsOpen stays true and consume
    // looks for the lots itself.
    if (updated > 0 && delta < 0) {
        // The left joins keep the stock row of a product missing from the catalogue, so its new
        // quantity is still read. The cost columns must stay together and in this order from
        // position 2, as chosenCost expects them.
        SQLite::Statement &read = _statements.prepared(
            "SELECT s.quantity, EXISTS (SELECT 1 FROM stock_lots WHERE product_id = ?1 AND remaining > 0),"
            " p.cost, c.average_cost, c.last_cost FROM stock s LEFT JOIN products p ON p.id = s.product_id"
            " LEFT JOIN stock_costs c ON c.product_id = p.id WHERE s.product_id = ?1");
        ResetOnExit reset(read);
        read.bind(1, id);
        if (read.executeStep()) {
            adjusted.quantity = read.getColumn(0).getDouble();
            lotsOpen = read.getColumn(1).getInt() != 0;
            if (stockCostBy) {
                adjusted.stockCost = StockCosts::chosenCost(read, 2, *stockCostBy);
            }
        }
    } else if (updated > 0) {
        SQLite::Statement &read = _statements.prepared("SELECT quantity FROM stock WHERE product_id = ?");
        ResetOnExit reset(read);
        read.bind(1, id);
        if (read.executeStep()) {
            adjusted.quantity = read.getColumn(0).getDouble();
        }
    } else {
        SQLite::Statement &insert =
            _statements.prepared("INSERT INTO stock (product_id, quantity) VALUES (?, ?)");
        ResetOnExit reset(insert);
        insert.bind(1, id);
        insert.bind(2, delta);
        insert.exec();
    }
    // Covers the roads that did not read the cost along with the quantity.
    if (stockCostBy && !adjusted.stockCost) {
        adjusted.stockCost = _costs.costFor(productId, *stockCostBy);
    }
    // Lots take a positive amount: a delta of -3 consumes 3.
    if (lotsOpen) {
        _lots.consume(productId, -delta);
    }
    return adjusted;
}

// Stores the reason's key as the movement's reference and gives no event id; attachEvent can tie
// the movement to its event afterwards.
InventoryMovement StockSqlite::record(const QString &productId, InventoryMovementType type, double quantity,
                                      const MovementDetails &details)
{
    const double delta = deltaFor(type, quantity);
    // A quantity that is not a number would poison the balance of every later movement.
    if (delta == 0 || !std::isfinite(delta)) {
        throw ArgumentError(QStringLiteral("quantity"),
                            QStringLiteral("Un movimiento de inventario mueve algo"));
    }
    std::optional<QString> reference;
    if (details.reason) {
        reference = inventoryReasonKey(*details.reason);
    }
    // An adjustment keeps the quantity as entered, sign included, while the other types store its
    // size and let the delta carry the direction.
    return applyChange({delta, details.at, productId,
                        type == InventoryMovementType::adjustment ? quantity : std::abs(quantity), type,
                        details.unitCost, reference, details.by, details.expiresAt, details.lotCode});
}

// The quantity, cost, lot and movement are written one after another without a savepoint of their
// own, so a caller that needs them to stand or fall together opens one, as applySale does.
InventoryMovement StockSqlite::applyChange(const StockChange &change, const std::optional<QString> &eventId)
{
    // Goods coming in with a cost are what moves the average; other types may carry a cost, but it
    // is just noted on the movement.
    const bool costed = change.type == InventoryMovementType::inbound && change.unitCost;
    // Has to be read before the change: with 4 on hand and 6 arriving, applyCost must weigh the
    // new units against 4, not 10.
    const double before = costed ? quantity(change.productId) : 0;
    const Adjusted adjusted = adjustReading(change.productId, change.delta, change.stockCostBy);
    if (costed) {
        _costs.applyCost(change.productId, *change.unitCost, before, change.delta);
    }
    InventoryMovement movement;
    movement.id = _ids.next();
    movement.productId = change.productId;
    movement.type = change.type;
    movement.expiresAt = change.expiresAt;
    // A code made of spaces counts as none, so it does not open a lot by itself.
    if (change.lotCode && !change.lotCode->trimmed().isEmpty()) {
        movement.lot = change.lotCode->trimmed();
    }
    movement.quantity = change.quantity;
    movement.delta = change.delta;
    movement.balance = adjusted.quantity;
    // With a costing method the movement carries the stock's own cost at that moment, and any cost
    // given in the change is ignored.
    movement.unitCost = change.stockCostBy ? adjusted.stockCost : change.unitCost;
    movement.reference = change.reference;
    movement.userName = change.userName;
    movement.occurredAt = change.at.value_or(_clock.now());
    // Increases without an expiry or lot code stay outside the lots. The lot receives the delta,
    // the amount that really entered, rather than the quantity as entered.
    if (change.delta > 0 && (movement.expiresAt || movement.lot)) {
        _lots.add(change.productId, movement.expiresAt, movement.lot, movement.id, movement.occurredAt,
                  change.delta);
    }

    SQLite::Statement &insert =
        _statements.prepared("INSERT INTO stock_movements (id, product_id, type, quantity, delta, balance,"
                             " unit_cost, reference, user_name, occurred_at, event_id)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    ResetOnExit reset(insert);
    insert.bind(1, movement.id.toStdString());
    insert.bind(2, movement.productId.toStdString());
    insert.bind(3, inventoryMovementTypeKey(movement.type).toStdString());
    insert.bind(4, movement.quantity);
    insert.bind(5, movement.delta);
    insert.bind(6, movement.balance);
    bindOptional(insert, 7, movement.unitCost);
    bindOptional(insert, 8, movement.reference);
    bindOptional(insert, 9, movement.userName);
    insert.bind(10, movement.occurredAt.toIso().toStdString());
    bindOptional(insert, 11, eventId);
    insert.exec();
    return movement;
}

// The link is what a later void goes by when it sums up the movements of a sale. An unknown
// movement id changes nothing.
void StockSqlite::attachEvent(const QString &movementId, const QString &eventId)
{
    SQLite::Statement &update = _statements.prepared("UPDATE stock_movements SET event_id = ? WHERE id = ?");
    ResetOnExit reset(update);
    update.bind(1, eventId.toStdString());
    update.bind(2, movementId.toStdString());
    update.exec();
}

// Sends the quantity and the type instead of the delta, which the receiving register works out
// again through deltaFor. The balance is left out because each register keeps its own, and
// optional values that are unset get no key.
Json StockSqlite::payloadFor(const InventoryMovement &movement)
{
    Json payload = Json::object();
    payload["productId"] = jsonValue(movement.productId);
    payload["type"] = jsonValue(inventoryMovementTypeKey(movement.type));
    payload["quantity"] = movement.quantity;
    if (movement.unitCost) {
        payload["unitCost"] = *movement.unitCost;
    }
    if (movement.reference) {
        payload["reference"] = jsonValue(*movement.reference);
    }
    if (movement.expiresAt) {
        payload["expiresAt"] = jsonValue(isoDate(*movement.expiresAt));
    }
    if (movement.lot) {
        payload["lot"] = jsonValue(*movement.lot);
    }
    // Last, after the keys every reader knows: a rebuilt kardex still says who moved the stock.
    if (movement.userName) {
        payload["userName"] = jsonValue(*movement.userName);
    }
    return payload;
}

// The five latest movements, newest first. The final Z is trimmed because it sorts after a dot: as
// plain text 10:00:00Z would come later than 10:00:00.500Z. Movements of the same instant fall
// back on their ids, which are ULIDs and follow creation time.
std::vector<InventoryMovement> StockSqlite::kardex(const QString &productId) const
{
    SQLite::Statement query(_connection, "SELECT * FROM stock_movements WHERE product_id = ?"
                                         " ORDER BY rtrim(occurred_at, 'Z') DESC, id DESC LIMIT 5");
    query.bind(1, productId.toStdString());
    std::vector<InventoryMovement> movements;
    while (query.executeStep()) {
        movements.push_back(movementFromRow(query));
    }
    return movements;
}

// The query picks the products, then the sort puts the most urgent first.
std::vector<RunningOutItem> StockSqlite::runningOut() const
{
    SQLite::Statement query(_connection, runningOutQuery);
    query.bind(1, _clock.now().plusDays(-rateDays).toIso().toStdString());
    query.bind(2, rateDays);
    query.bind(3, coverDays);
    std::vector<RunningOutItem> items;
    while (query.executeStep()) {
        const double sold = query.getColumn("sold").getDouble();
        // The rate spreads the sales over the whole window: 28 sold in 14 days are 2 a day. A
        // negative total is taken as no sales.
        items.push_back({textOf(query.getColumn("product_id")), query.getColumn("quantity").getDouble(),
                         optionalDouble(query.getColumn("min_stock")).value_or(0),
                         std::max(0.0, sold / rateDays)});
    }
    // Least cover first. Equal covers, such as those of all products that sell nothing, are
    // settled by the distance to the minimum: 2 units with a minimum of 5 give -3 and come before
    // 4 units with the same minimum, at -1.
    std::stable_sort(items.begin(), items.end(), [](const RunningOutItem &a, const RunningOutItem &b) {
        const double coverA = coverOf(a);
        const double coverB = coverOf(b);
        if (coverA != coverB) {
            return coverA < coverB;
        }
        return a.quantity - a.minStock < b.quantity - b.minStock;
    });
    // Cut after sorting, so what falls off the list is the least urgent.
    if (items.size() > runningOutLimit) {
        items.resize(runningOutLimit);
    }
    return items;
}

// Units sold per day for each product with sales in the window; the others have no entry. The
// divisor is the full 14 days even for a product that started selling yesterday, so 7 units give
// 0.5. Refunds are movements of another type and do not lower the rate.
QHash<QString, double> StockSqlite::dailyRates() const
{
    SQLite::Statement query(
        _connection, "SELECT product_id, SUM(-delta) AS sold FROM stock_movements"
                     " WHERE type = 'sale' AND rtrim(occurred_at, 'Z') >= rtrim(?, 'Z') GROUP BY product_id");
    query.bind(1, _clock.now().plusDays(-rateDays).toIso().toStdString());
    QHash<QString, double> rates;
    while (query.executeStep()) {
        rates.insert(textOf(query.getColumn("product_id")), query.getColumn("sold").getDouble() / rateDays);
    }
    return rates;
}

// An unknown product and one without a minimum both give 0.
double StockSqlite::minimumFor(const QString &productId) const
{
    SQLite::Statement query(_connection, "SELECT min_stock FROM products WHERE id = ?");
    query.bind(1, productId.toStdString());
    return query.executeStep() ? optionalDouble(query.getColumn("min_stock")).value_or(0) : 0;
}
