/*
 * Keeps kits and their components in two tables and rebuilds a kit's rows from each saved event.
 * `migrate` has to run first, since the other methods expect the tables. `applyEvent` is the one
 * writer of rows: it replaces the kit row and its components inside a savepoint. The readers see
 * active kits only and share `componentsOf` to load the parts in their saved order.
 */
#include "kit_repository.h"

#include "data/database/scoped_savepoint.h"
#include "data/server_ordered_saves.h"
#include "data/sql_values.h"
#include "domain/events/event.h"
#include "domain/events/kit_events.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

const char *const createKits = R"sql(
CREATE TABLE IF NOT EXISTS kits (
    product_id TEXT PRIMARY KEY,
    active INTEGER NOT NULL DEFAULT 1,
    updated_at TEXT NOT NULL,
    source TEXT NOT NULL DEFAULT 'register'
))sql";

// The paired key refuses the same component twice in one kit, and the check refuses a zero or
// negative quantity. Either one makes an insert throw while an event is applied.
const char *const createComponents = R"sql(
CREATE TABLE IF NOT EXISTS kit_components (
    kit_id TEXT NOT NULL REFERENCES kits (product_id) ON DELETE CASCADE,
    component_id TEXT NOT NULL,
    quantity REAL NOT NULL CHECK (quantity > 0),
    position INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (kit_id, component_id)
))sql";

} // namespace

KitRepository::KitRepository(SQLite::Database &connection)
    : _connection(connection)
    , _statements(connection)
{
}

void KitRepository::migrate()
{
    _connection.exec(createKits);
    _connection.exec(createComponents);
}

std::vector<KitComponent> KitRepository::componentsOf(const std::string &kitId) const
{
    SQLite::Statement &query = _statements.prepared(
        "SELECT component_id, quantity FROM kit_components WHERE kit_id = ? ORDER BY position");
    // The cached statement is used again by later calls, so it must be reset on every way out,
    // including an exception.
    ResetOnExit reset(query);
    query.bind(1, kitId);
    std::vector<KitComponent> components;
    while (query.executeStep()) {
        components.push_back(
            {textOf(query.getColumn("component_id")), query.getColumn("quantity").getDouble()});
    }
    return components;
}

std::optional<Kit> KitRepository::kitOf(const QString &productId) const
{
    {
        // The inner block ends this statement's use, and resets it, before the components are
        // read.
        SQLite::Statement &query =
            _statements.prepared("SELECT 1 FROM kits WHERE product_id = ? AND active = 1");
        ResetOnExit reset(query);
        query.bind(1, productId.toStdString());
        if (!query.executeStep()) {
            return std::nullopt;
        }
    }
    // The query matched active rows only, so the flag can be set without reading it.
    return Kit{productId, componentsOf(productId.toStdString()), true};
}

std::vector<Kit> KitRepository::list() const
{
    // Uses its own statement rather than a cached one, as it stays open while `componentsOf` runs
    // for each row.
    SQLite::Statement query(_connection, "SELECT product_id FROM kits WHERE active = 1");
    std::vector<Kit> kits;
    while (query.executeStep()) {
        const std::string id = query.getColumn("product_id").getString();
        kits.push_back(Kit{QString::fromStdString(id), componentsOf(id), true});
    }
    return kits;
}

QStringList KitRepository::kitsUsing(const QString &productId) const
{
    // The join leaves out inactive kits, so a removed kit does not keep its former parts tied to
    // it.
    SQLite::Statement query(_connection,
                            "SELECT c.kit_id FROM kit_components c JOIN kits k ON k.product_id = c.kit_id"
                            " WHERE k.active = 1 AND c.component_id = ?");
    query.bind(1, productId.toStdString());
    QStringList kits;
    while (query.executeStep()) {
        kits.append(textOf(query.getColumn("kit_id")));
    }
    return kits;
}

void KitRepository::applyEvent(const Event &event)
{
    const Kit kit = kitSavedFromJson(event.payload());
    const std::string id = kit.productId.toStdString();
    // Decided before anything is written, so an event that loses to an unsent local save changes
    // nothing.
    if (supersededByUnsentSave(_connection, event, "$.productId", kit.productId)) {
        return;
    }
    // A savepoint rather than BEGIN: the local save applies the kit inside the recording's own unit.
    ScopedSavepoint savepoint(_connection, "kit_apply");
    // Updates the row in place on conflict. A replacing insert would delete it first, which can
    // set off the cascade on its components.
    SQLite::Statement upsert(_connection,
                             "INSERT INTO kits (product_id, active, updated_at, source) VALUES (?, ?, ?, ?)"
                             " ON CONFLICT(product_id) DO UPDATE SET active = excluded.active,"
                             " updated_at = excluded.updated_at, source = excluded.source");
    upsert.bind(1, id);
    upsert.bind(2, kit.active ? 1 : 0);
    upsert.bind(3, event.occurredAt().toIso().toStdString());
    upsert.bind(4, event.source().toStdString());
    upsert.exec();
    // Without this, components dropped from the kit would linger, and those kept would collide
    // with their old rows on the primary key.
    SQLite::Statement clear(_connection, "DELETE FROM kit_components WHERE kit_id = ?");
    clear.bind(1, id);
    clear.exec();
    SQLite::Statement insert(_connection,
                             "INSERT INTO kit_components (kit_id, component_id, quantity, position)"
                             " VALUES (?, ?, ?, ?)");
    int position = 0;
    for (const KitComponent &component : kit.components) {
        insert.bind(1, id);
        insert.bind(2, component.productId.toStdString());
        insert.bind(3, component.quantity);
        // A breach of the table's check surfaces when the statement executes, after the old
        // components are already deleted; the savepoint covers that.
        insert.bind(4, position++);
        // Numbers the components 0, 1, 2 in the order of the payload, which is the order
        // `componentsOf` reads back.
        insert.exec();
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        insert.reset();
    }
    // Reached only when every row went in; an exception above skips it, and the savepoint is left
    // unreleased.
    savepoint.release();
}
