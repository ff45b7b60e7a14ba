#include "core_schema.h"

#include "data/database/sale_cashier_hours.h"
#include "data/database/sale_line_terms.h"
#include "data/database/sale_product_days.h"
#include "data/database/sale_summaries.h"
#include "data/database/scoped_savepoint.h"
#include "data/database/supplier_delivery_summaries.h"
#include "data/history/sale_event_indexes.h"
#include "data/panorama/panorama_quarter_sums.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <string>

namespace {

struct ColumnDefinition
{
    const char *name;
    const char *definition;
};

const char *const createEvents = R"sql(
CREATE TABLE IF NOT EXISTS events (
    id TEXT PRIMARY KEY,
    type TEXT NOT NULL,
    organization_id TEXT NOT NULL,
    branch_id TEXT NOT NULL,
    register_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    source TEXT NOT NULL DEFAULT 'register',
    sequence INTEGER NOT NULL,
    occurred_at TEXT NOT NULL,
    payload TEXT NOT NULL,
    sent INTEGER NOT NULL DEFAULT 0,
    sent_at TEXT
))sql";

const char *const createHistory = R"sql(
CREATE TABLE IF NOT EXISTS si_history (
    id TEXT PRIMARY KEY,
    type TEXT NOT NULL,
    register_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    occurred_at TEXT NOT NULL,
    payload TEXT NOT NULL
))sql";

const char *const createHistoryIndex =
    "CREATE INDEX IF NOT EXISTS idx_si_history ON si_history (type, occurred_at)";

// The index a void is looked up by when a sale is learned: without it every sale read every void
// the history holds. A payload that does not parse names no sale.
const std::string createHistoryVoidIndex = std::string("CREATE INDEX IF NOT EXISTS idx_si_history_voided_sale"
                                                       " ON si_history (")
                                           + saleReferenceSql + ") WHERE type = 'sale.voided'";

// How far the copy has looked: events up to this rowid were copied, so a copy only looks at what
// came after.
const char *const createHistoryChecked = R"sql(
CREATE TABLE IF NOT EXISTS si_history_checked (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    last_event_rowid INTEGER NOT NULL
))sql";

const char *const createProducts = R"sql(
CREATE TABLE IF NOT EXISTS products (
    id TEXT PRIMARY KEY,
    code TEXT NOT NULL,
    description TEXT NOT NULL,
    normalized_description TEXT NOT NULL,
    price INTEGER NOT NULL,
    cost INTEGER NOT NULL,
    wholesale_price INTEGER,
    unit TEXT NOT NULL DEFAULT 'unit',
    updated_at TEXT NOT NULL,
    source TEXT NOT NULL DEFAULT 'register'
))sql";

const ColumnDefinition laterProductColumns[] = {
    {"department", "TEXT"},
    {"min_stock", "REAL NOT NULL DEFAULT 0"},
    {"active", "INTEGER NOT NULL DEFAULT 1"},
    {"wholesale_min_quantity", "REAL NOT NULL DEFAULT 0"},
    {"tax_rate", "INTEGER"},
    {"tax_exempt", "INTEGER NOT NULL DEFAULT 0"},
    {"image_sha256", "TEXT"},
    {"image_url", "TEXT"},
    {"requires_id", "INTEGER NOT NULL DEFAULT 0"},
    {"note", "TEXT"},
    {"branch_price", "INTEGER"},
    {"branch_wholesale_price", "INTEGER"},
};

const char *const createProductWord = R"sql(
CREATE TABLE IF NOT EXISTS product_word (
    product_id TEXT NOT NULL REFERENCES products (id) ON DELETE CASCADE,
    word TEXT NOT NULL,
    PRIMARY KEY (product_id, word)
))sql";

// Each word row carries what the product search filters and orders by (active, priced first, then
// description), so a word prefix is answered from one index without reading a product row; the
// triggers keep the copy in step with every write of the product or its words.
const char *const productWordOrderTriggers[] = {
    // Bulk writers insert word rows with the copy already right: the trigger then only reads the
    // product, instead of rewriting each row and its index entries once more.
    R"sql(CREATE TRIGGER IF NOT EXISTS product_word_order_new AFTER INSERT ON product_word
WHEN EXISTS (SELECT 1 FROM products p WHERE p.id = NEW.product_id AND (p.active IS NOT NEW.active
    OR (COALESCE(p.branch_price, p.price) > 0) IS NOT NEW.priced OR p.description IS NOT NEW.description))
BEGIN
    UPDATE product_word SET (active, priced, description) = (SELECT p.active,
        COALESCE(p.branch_price, p.price) > 0, p.description FROM products p WHERE p.id = NEW.product_id)
    WHERE product_id = NEW.product_id AND word = NEW.word
        AND EXISTS (SELECT 1 FROM products p WHERE p.id = NEW.product_id);
END)sql",
    R"sql(CREATE TRIGGER IF NOT EXISTS products_order_new AFTER INSERT ON products
BEGIN
    UPDATE product_word SET active = NEW.active, priced = COALESCE(NEW.branch_price, NEW.price) > 0,
        description = NEW.description WHERE product_id = NEW.id;
END)sql",
    R"sql(CREATE TRIGGER IF NOT EXISTS products_order_changed
AFTER UPDATE OF active, price, branch_price, description ON products
BEGIN
    UPDATE product_word SET active = NEW.active, priced = COALESCE(NEW.branch_price, NEW.price) > 0,
        description = NEW.description WHERE product_id = NEW.id;
END)sql",
};

} // namespace

void addProductWordOrderTriggers(SQLite::Database &connection)
{
    for (const char *trigger : productWordOrderTriggers) {
        connection.exec(trigger);
    }
}

namespace {

void addProductWordOrder(SQLite::Database &connection)
{
    bool present = false;
    SQLite::Statement columns(connection, "PRAGMA table_info(product_word)");
    while (columns.executeStep()) {
        present = present || columns.getColumn("name").getString() == "description";
    }
    if (!present) {
        connection.exec("ALTER TABLE product_word ADD COLUMN active INTEGER NOT NULL DEFAULT 1");
        connection.exec("ALTER TABLE product_word ADD COLUMN priced INTEGER NOT NULL DEFAULT 0");
        connection.exec("ALTER TABLE product_word ADD COLUMN description TEXT NOT NULL DEFAULT ''");
        connection.exec("UPDATE product_word SET (active, priced, description) = (SELECT p.active,"
                        " COALESCE(p.branch_price, p.price) > 0, p.description FROM products p"
                        " WHERE p.id = product_word.product_id)"
                        " WHERE EXISTS (SELECT 1 FROM products p WHERE p.id = product_word.product_id)");
    }
    // A file written before the word trigger looked first rewrote every row it inserted.
    const bool staleWordTrigger =
        connection
            .execAndGet("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"
                        " AND name = 'product_word_order_new' AND instr(sql, 'IS NOT NEW.active') = 0")
            .getInt()
        > 0;
    if (staleWordTrigger) {
        connection.exec("DROP TRIGGER product_word_order_new");
    }
    addProductWordOrderTriggers(connection);
}

// Every product's words in one full-text row under the product's rowid, so SQLite intersects the
// words of a search. Each word is stored as the hex of its UTF-8 bytes: a hex prefix matches
// exactly the words whose bytes begin with the typed ones, whatever punctuation or letters they
// hold, and nothing typed can reach the full-text query syntax. The prefix indexes answer the
// first one and two letters typed without merging every word under them.
const char *const createProductSearch =
    "CREATE VIRTUAL TABLE product_search USING fts5(words, tokenize = 'ascii', prefix = '2 4',"
    " detail = none, columnsize = 0)";

// Each product's full-text row is written once per change of its words by the code that replaces
// them (`rebuildProductWords`, seeding), never per word row: a trigger on `product_word` would
// rebuild the row once for every word inserted. The triggers here only take a row away with its
// product.
const char *const productSearchTriggers[] = {
    // Kept per word row by files written before.
    "DROP TRIGGER IF EXISTS product_search_word_new",
    "DROP TRIGGER IF EXISTS product_search_word_gone",
    "DROP TRIGGER IF EXISTS product_search_word_changed",
    "DROP TRIGGER IF EXISTS product_search_product_new",
    R"sql(CREATE TRIGGER IF NOT EXISTS product_search_product_gone AFTER DELETE ON products
BEGIN
    DELETE FROM product_search WHERE rowid = OLD.rowid;
END)sql",
    // INSERT OR REPLACE takes the old product row without firing its delete trigger, and the new
    // row gets another rowid; its words go through the foreign key. When the last of them goes and
    // no product holds the id, the full-text row that holds the word and belongs to no product is
    // the old row's, and it goes too, before a later product could take its rowid.
    R"sql(CREATE TRIGGER IF NOT EXISTS product_search_words_orphaned AFTER DELETE ON product_word
WHEN NOT EXISTS (SELECT 1 FROM products WHERE id = OLD.product_id)
    AND NOT EXISTS (SELECT 1 FROM product_word WHERE product_id = OLD.product_id)
BEGIN
    DELETE FROM product_search WHERE product_search MATCH '"' || hex(OLD.word) || '"'
        AND NOT EXISTS (SELECT 1 FROM products p WHERE p.rowid = product_search.rowid);
END)sql",
};

// A file opened before the full-text rows were kept gets them all at once.
void addProductSearch(SQLite::Database &connection)
{
    if (!connection.tableExists("product_search")) {
        connection.exec(createProductSearch);
        connection.exec("INSERT INTO product_search (rowid, words) SELECT p.rowid,"
                        " group_concat(hex(w.word), ' ') FROM products p JOIN product_word w"
                        " ON w.product_id = p.id GROUP BY p.rowid");
    }
    for (const char *trigger : productSearchTriggers) {
        connection.exec(trigger);
    }
}

const char *const createStock = R"sql(
CREATE TABLE IF NOT EXISTS stock (
    product_id TEXT PRIMARY KEY REFERENCES products (id) ON DELETE CASCADE,
    quantity REAL NOT NULL DEFAULT 0
))sql";

const char *const createCredentials = R"sql(
CREATE TABLE IF NOT EXISTS credentials (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    token TEXT NOT NULL,
    organization_id TEXT NOT NULL,
    branch_id TEXT NOT NULL,
    register_id TEXT NOT NULL,
    user_id TEXT NOT NULL,
    receipt_prefix TEXT NOT NULL,
    pull_cursor TEXT NOT NULL DEFAULT '0'
))sql";

const char *const createBusinessSettings = R"sql(
CREATE TABLE IF NOT EXISTS business_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    business_name TEXT,
    business_type TEXT,
    inventory_enabled INTEGER,
    credit_enabled INTEGER,
    wholesale_enabled INTEGER,
    shifts_enabled INTEGER,
    modules_confirmed INTEGER NOT NULL DEFAULT 0,
    onboarding_done INTEGER NOT NULL DEFAULT 0
))sql";

const char *const createCashiers = R"sql(
CREATE TABLE IF NOT EXISTS cashiers (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    pin_hash TEXT NOT NULL,
    created_at TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
))sql";

const char *const createShifts = R"sql(
CREATE TABLE IF NOT EXISTS shifts (
    id TEXT PRIMARY KEY,
    cashier_id TEXT NOT NULL,
    cashier_name TEXT NOT NULL,
    opened_at TEXT NOT NULL,
    opening_float INTEGER NOT NULL,
    cash_total INTEGER NOT NULL,
    closed_at TEXT,
    counted_cash INTEGER,
    expected_cash INTEGER,
    difference INTEGER
))sql";

const char *const createCashMovements = R"sql(
CREATE TABLE IF NOT EXISTS cash_movements (
    id TEXT PRIMARY KEY,
    shift_id TEXT NOT NULL,
    type TEXT NOT NULL CHECK (type IN ('withdrawal', 'deposit')),
    amount INTEGER NOT NULL CHECK (amount > 0),
    currency TEXT NOT NULL DEFAULT 'MXN',
    reason TEXT NOT NULL,
    counterparty TEXT,
    occurred_at TEXT NOT NULL,
    event_id TEXT,
    cancelled_at TEXT,
    cancel_event_id TEXT
))sql";

const char *const createCashSettings = R"sql(
CREATE TABLE IF NOT EXISTS cash_settings (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    max_cash INTEGER CHECK (max_cash IS NULL OR max_cash > 0),
    block_cash_sales INTEGER NOT NULL DEFAULT 0
))sql";

// The history is copied from the events after their commit (see SummaryCatchUp), once the register
// has opened; a file without the mark, or whose history table is new, is checked whole.
void createHistoryWithBackfill(SQLite::Database &connection)
{
    ScopedSavepoint savepoint(connection, "core_schema_history");
    const bool historyWasThere =
        connection
            .execAndGet("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'si_history'")
            .getInt()
        > 0;
    connection.exec(createHistory);
    connection.exec(createHistoryIndex);
    connection.exec(createHistoryVoidIndex);
    connection.exec(createHistoryChecked);
    if (!historyWasThere) {
        // A history made anew holds none of the events checked before: look at all of them again.
        connection.exec("DELETE FROM si_history_checked");
    }
    // Files written before copied inside every recording's commit.
    connection.exec("DROP TRIGGER IF EXISTS si_history_own");
    savepoint.release();
}

} // namespace

void addColumnIfMissing(SQLite::Database &connection, std::string_view table, std::string_view column,
                        std::string_view definition)
{
    SQLite::Statement columns(connection, "PRAGMA table_info(" + std::string(table) + ")");
    while (columns.executeStep()) {
        if (columns.getColumn("name").getString() == column) {
            return;
        }
    }
    connection.exec("ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) + " "
                    + std::string(definition));
}

void migrateCoreSchema(SQLite::Database &connection)
{
    connection.exec("PRAGMA journal_mode = WAL");
    connection.exec("PRAGMA foreign_keys = ON");

    connection.exec(createEvents);
    createHistoryWithBackfill(connection);
    migrateSaleSummaries(connection);
    migrateSaleProductDays(connection);
    migrateSaleCashierHours(connection);
    migratePanoramaQuarterSums(connection);
    migrateSupplierDeliverySummaries(connection);
    migrateSaleLineTerms(connection);
    connection.exec("CREATE INDEX IF NOT EXISTS idx_events_pending ON events (sent, sequence)");
    // Only acknowledged events are ever purged; leaving unsent ones out keeps recording from
    // touching this index at all.
    connection.exec("CREATE INDEX IF NOT EXISTS idx_events_purge ON events (sent, sent_at) WHERE sent = 1");

    connection.exec("CREATE TABLE IF NOT EXISTS sequence_counter ("
                    "id INTEGER PRIMARY KEY CHECK (id = 1), value INTEGER NOT NULL DEFAULT 0)");
    connection.exec("INSERT OR IGNORE INTO sequence_counter (id, value) VALUES (1, 0)");
    // Numbers drawn past a safety margin, held from the server until it says where this register's
    // log stands there (a restore over a database that could not be read).
    connection.exec("CREATE TABLE IF NOT EXISTS sequence_margin ("
                    "id INTEGER PRIMARY KEY CHECK (id = 1), last_known INTEGER NOT NULL,"
                    " margin_end INTEGER NOT NULL)");
    connection.exec("CREATE TABLE IF NOT EXISTS receipt_counter ("
                    "prefix TEXT PRIMARY KEY, sequence INTEGER NOT NULL DEFAULT 0)");

    connection.exec(createProducts);
    connection.exec("CREATE UNIQUE INDEX IF NOT EXISTS idx_products_code ON products (code)");
    for (const ColumnDefinition &column : laterProductColumns) {
        addColumnIfMissing(connection, "products", column.name, column.definition);
    }
    connection.exec(createProductWord);
    connection.exec("CREATE INDEX IF NOT EXISTS idx_product_word_word ON product_word (word)");
    addProductWordOrder(connection);
    addProductSearch(connection);
    connection.exec(createStock);
    connection.exec(createCredentials);

    addColumnIfMissing(connection, "events", "failed", "INTEGER NOT NULL DEFAULT 0");
    addColumnIfMissing(connection, "events", "failed_contract", "TEXT");
    addColumnIfMissing(connection, "events", "failed_reason", "TEXT");
    // A sale's receipt number as the recorder knew it; empty on rows written by other roads
    // (recovery, older programs), whose number is still read from the payload.
    addColumnIfMissing(connection, "events", "receipt_number", "TEXT");

    connection.exec(createBusinessSettings);
    addColumnIfMissing(connection, "business_settings", "branch_address", "TEXT");
    connection.exec(createCashiers);
    connection.exec(createShifts);
    connection.exec("CREATE INDEX IF NOT EXISTS idx_shifts_open ON shifts (closed_at)");
    addColumnIfMissing(connection, "shifts", "recovered", "INTEGER NOT NULL DEFAULT 0");
    connection.exec(createCashMovements);
    connection.exec(
        "CREATE INDEX IF NOT EXISTS idx_cash_movements_shift ON cash_movements (shift_id, occurred_at)");
    connection.exec(createCashSettings);
}
