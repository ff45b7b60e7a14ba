#include "catalog_sqlite.h"

#include "data/catalog/catalog_changes.h"
#include "data/catalog/catalog_filter_clause.h"
#include "data/catalog/prepared_statements.h"
#include "data/catalog/product_row.h"
#include "data/catalog/product_words.h"
#include "data/catalog/word_search.h"
#include "data/database/core_schema.h"
#include "data/database/scoped_pragma.h"
#include "data/database/scoped_savepoint.h"
#include "data/database/statement_cache.h"
#include "data/sql_values.h"
#include "domain/base/text_fold.h"
#include "domain/base/ulid.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

// A word of the products list reaching fewer description words and codes than this is rare: its
// products are gathered and sorted rather than found by walking the list's order.
constexpr int rareWord = 4000;

} // namespace

CatalogSqlite::CatalogSqlite(SQLite::Database &connection, CatalogChanges *changes)
    : _connection(connection)
    , _changes(changes)
    , _prepared(std::make_unique<PreparedStatements>(connection))
{
}

CatalogSqlite::~CatalogSqlite() = default;

namespace {

struct CatalogIndex
{
    const char *name;
    const char *table;
    const char *sql;
};

const CatalogIndex catalogIndexes[] = {
    // The core schema's own index of the word rows, here so that a bulk load sets it aside with the
    // others: each word row would cost one more insert at a random place.
    {"idx_product_word_word", "product_word",
     "CREATE INDEX IF NOT EXISTS idx_product_word_word ON product_word (word)"},
    // Word and product id together: a prefix search reads the index alone, never the table.
    {"idx_product_word_prefix", "product_word",
     "CREATE INDEX IF NOT EXISTS idx_product_word_prefix ON product_word (word, product_id)"},
    // The department names and counts every product screen opens with read the index, not the
    // whole table.
    {"idx_products_department", "products",
     "CREATE INDEX IF NOT EXISTS idx_products_department ON products (active, department)"},
    // The grid's order over active products, read alone by the search of the first letters typed,
    // and each word in that order, which answers every other search.
    {"idx_products_sale_order", "products",
     "CREATE INDEX IF NOT EXISTS idx_products_sale_order ON products"
     " (active, (COALESCE(branch_price, price) > 0) DESC, description, id, price, branch_price)"},
    {"idx_product_word_order", "product_word",
     "CREATE INDEX IF NOT EXISTS idx_product_word_order ON product_word"
     " (word, active, priced DESC, description, product_id)"},
    // The word rows in the grid's order: the first letters typed are checked on this index alone,
    // without looking up each product's words.
    {"idx_product_word_grid", "product_word",
     "CREATE INDEX IF NOT EXISTS idx_product_word_grid ON product_word"
     " (active, priced DESC, description, product_id, word)"},
    // Codes by their ASCII lower case, as LIKE compares them: a code prefix is a range on this index.
    {"idx_products_code_lower", "products",
     "CREATE INDEX IF NOT EXISTS idx_products_code_lower ON products (lower(code), active)"},
};

bool indexExists(SQLite::Database &connection, const char *name)
{
    SQLite::Statement query(connection, "SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?");
    query.bind(1, name);
    return query.executeStep();
}

// An index costs about as much as the rows of its table (one more, so empty tables still count).
qint64 rowsToIndex(SQLite::Database &connection, const char *table)
{
    SQLite::Statement query(connection, std::string("SELECT count(*) FROM ") + table);
    query.executeStep();
    return query.getColumn(0).getInt64() + 1;
}

} // namespace

void CatalogSqlite::migrate(SQLite::Database &connection, const IndexBuildProgress &progress)
{
    std::vector<const CatalogIndex *> missing;
    for (const CatalogIndex &index : catalogIndexes) {
        if (!indexExists(connection, index.name)) {
            missing.push_back(&index);
        }
    }
    if (missing.empty()) {
        return;
    }
    std::vector<qint64> costs;
    qint64 total = 0;
    for (const CatalogIndex *index : missing) {
        costs.push_back(rowsToIndex(connection, index->table));
        total += costs.back();
    }
    // At the first start after an update the indexes are built over the whole catalogue: one unit
    // instead of one durable commit per index, sorted by helper threads in runs of 4 MB (the cache
    // size sets a run's share): runs of that size sort in the processor's cache, and more of them
    // keep more helpers busy, where runs of 16 MB took about a tenth more time.
    const ScopedPragma cache(connection, "cache_size", "-4096");
    const IndexSortThreads sortThreads(connection);
    const IndexPagesWrittenOnce writtenOnce(connection);
    ScopedSavepoint savepoint(connection, "catalog_indexes");
    qint64 done = 0;
    if (progress) {
        progress(0);
    }
    for (std::size_t step = 0; step < missing.size(); ++step) {
        connection.exec(missing[step]->sql);
        done += costs[step];
        if (progress) {
            progress(step + 1 == missing.size() ? 100 : static_cast<int>(done * 100 / total));
        }
    }
    savepoint.release();
}

void CatalogSqlite::setSearchIndexesAside()
{
    ScopedSavepoint savepoint(_connection, "catalog_indexes_aside");
    for (const CatalogIndex &index : catalogIndexes) {
        _connection.exec(std::string("DROP INDEX IF EXISTS ") + index.name);
    }
    // Every bulk writer inserts word rows with their order copied from the product already; the
    // trigger that checks each row against its product again is one more look-up per word. A new
    // product has no word rows yet (they come after it, or its foreign key refuses them), so the
    // trigger that copies its order into them only looks for rows that are not there.
    _connection.exec("DROP TRIGGER IF EXISTS product_word_order_new");
    _connection.exec("DROP TRIGGER IF EXISTS products_order_new");
    savepoint.release();
}

void CatalogSqlite::buildMissingIndexes(const IndexBuildProgress &progress)
{
    addProductWordOrderTriggers(_connection);
    dropPutOffSearchRows(_connection);
    migrate(_connection, progress);
}

QString newProductId(UlidGenerator &ids)
{
    return ids.next();
}

std::vector<Product> CatalogSqlite::products(SQLite::Statement &query) const
{
    std::vector<Product> found;
    while (query.executeStep()) {
        found.push_back(productOfRow(query));
    }
    return found;
}

std::optional<Product> CatalogSqlite::findOne(std::unique_ptr<SQLite::Statement> &query,
                                              const char *condition, const QString &key) const
{
    if (!query) {
        query = std::make_unique<SQLite::Statement>(_connection, "SELECT " + productColumns()
                                                                     + " FROM products WHERE " + condition);
    }
    // A statement left on a row would hold a read transaction open; it is reset whatever happens.
    struct ResetAtExit
    {
        SQLite::Statement &statement;
        ~ResetAtExit() { statement.tryReset(); }
    } resetAtExit{*query};
    query->bind(1, key.toStdString());
    return query->executeStep() ? std::optional(productOfRow(*query)) : std::nullopt;
}

std::optional<Product> CatalogSqlite::findById(const QString &id) const
{
    return findOne(_findById, "id = ? AND active = 1", id);
}

bool CatalogSqlite::isActive(const QString &id) const
{
    if (!_isActive) {
        _isActive = std::make_unique<SQLite::Statement>(_connection,
                                                        "SELECT 1 FROM products WHERE id = ? AND active = 1");
    }
    ResetOnExit reset(*_isActive);
    _isActive->bind(1, id.toStdString());
    return _isActive->executeStep();
}

std::optional<Product> CatalogSqlite::findByCode(const QString &code) const
{
    return findOne(_findByCode, "code = ? AND active = 1", code);
}

namespace {

const char *const listOrder = " ORDER BY (COALESCE(p.branch_price, p.price) > 0) DESC, p.description, p.id";

std::optional<PricedRows> pricedRowsOf(CatalogFilter filter)
{
    switch (filter) {
    case CatalogFilter::all:
        return PricedRows::any;
    case CatalogFilter::priced:
        return PricedRows::priced;
    case CatalogFilter::unpriced:
        return PricedRows::unpriced;
    case CatalogFilter::lowStock:
    case CatalogFilter::kits:
    case CatalogFilter::bulk:
    case CatalogFilter::inactive:
        break;
    }
    return std::nullopt;
}

// The ids of the first `limit` products, in the list's order, that the clause finds among those
// whose code begins with one of the typed words: they are gathered from the code index first.
QStringList idsFoundByCode(SQLite::Database &connection, const CatalogFilterClause &clause,
                           const QStringList &words, int limit)
{
    std::string byCode;
    for (qsizetype word = 0; word < words.size(); ++word) {
        byCode += word == 0 ? "" : " UNION ";
        byCode += "SELECT rowid AS r FROM products WHERE lower(code) >= ? AND lower(code) < ?";
    }
    // CROSS JOIN keeps the gathered rows first: the planner would otherwise walk the list's index.
    SQLite::Statement query(connection, "SELECT p.id FROM (" + byCode + ") AS c CROSS JOIN " + clause.from
                                            + " WHERE p.rowid = c.r AND " + clause.sql + listOrder
                                            + " LIMIT ?");
    int index = 0;
    for (const QString &word : words) {
        const WordPrefixRange range = wordPrefixRange(word);
        query.bind(++index, range.lower);
        query.bind(++index, range.upper);
    }
    for (const std::string &parameter : clause.parameters) {
        query.bind(++index, parameter);
    }
    query.bind(++index, limit);
    return idsRead(query);
}

} // namespace

std::optional<std::vector<Product>> CatalogSqlite::listByWords(const CatalogListQuery &request) const
{
    const QStringList words = foldText(request.text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const std::optional<PricedRows> priced = pricedRowsOf(request.filter);
    if (words.isEmpty() || !priced || request.department || request.limit <= 0) {
        return std::nullopt;
    }
    // Every product the list finds holds every word in its description, or begins its code with
    // one of them. Typed digits can begin thousands of codes: the general query walks those.
    qint64 codes = 0;
    for (const QString &word : words) {
        codes += codesUpTo(_connection, wordPrefixRange(word), rareWord);
    }
    if (codes >= rareWord) {
        return std::nullopt;
    }
    QStringList ids = idsHoldingEveryWord(_connection, words, request.limit, *priced);
    if (codes > 0) {
        const CatalogFilterClause clause =
            catalogFilterClause(_connection, request.filter, request.text, WordMatch::perProduct);
        ids.append(idsFoundByCode(_connection, clause, words, request.limit));
    }
    std::vector<Product> found = productsByIds(ids);
    if (found.size() > static_cast<std::size_t>(request.limit)) {
        found.resize(static_cast<std::size_t>(request.limit));
    }
    return found;
}

std::optional<Product> CatalogSqlite::findInactiveByCode(const QString &code) const
{
    return findOne(_findInactiveByCode, "code = ? AND active = 0", code);
}

std::vector<Product> CatalogSqlite::list(const CatalogListQuery &request) const
{
    if (std::optional<std::vector<Product>> found = listByWords(request)) {
        return std::move(*found);
    }
    // A page of a broad search is found within its first products in the list's order; a rare
    // word's few products are gathered and sorted.
    const CatalogFilterClause clause = catalogFilterClause(
        _connection, request.filter, request.text, cheaperWordMatch(_connection, request.text, rareWord));
    std::string where = clause.sql;
    if (request.department) {
        where = "(" + where + ") AND p.department = ?";
    }
    SQLite::Statement query(_connection, "SELECT " + productColumns("p.") + " FROM " + clause.from + " WHERE "
                                             + where + listOrder + " LIMIT ?");
    int index = 0;
    for (const std::string &parameter : clause.parameters) {
        query.bind(++index, parameter);
    }
    if (request.department) {
        query.bind(++index, request.department->toStdString());
    }
    query.bind(++index, request.limit);
    return products(query);
}

qint64 CatalogSqlite::countBy(CatalogFilter filter, const QString &text) const
{
    const CatalogFilterClause clause = catalogFilterClause(_connection, filter, text);
    SQLite::Statement query(_connection, "SELECT COUNT(*) FROM " + clause.from + " WHERE " + clause.sql);
    int index = 0;
    for (const std::string &parameter : clause.parameters) {
        query.bind(++index, parameter);
    }
    query.executeStep();
    return query.getColumn(0).getInt64();
}

qint64 CatalogSqlite::count() const
{
    SQLite::Statement query(_connection, "SELECT COUNT(*) AS n FROM products WHERE active = 1");
    query.executeStep();
    return query.getColumn("n").getInt64();
}

bool CatalogSqlite::hasActiveProducts() const
{
    SQLite::Statement query(_connection, "SELECT EXISTS (SELECT 1 FROM products WHERE active = 1)");
    query.executeStep();
    return query.getColumn(0).getInt() != 0;
}

QStringList CatalogSqlite::departments() const
{
    SQLite::Statement query(_connection,
                            "SELECT DISTINCT department FROM products WHERE active = 1"
                            " AND department IS NOT NULL AND department <> '' ORDER BY department");
    QStringList found;
    while (query.executeStep()) {
        found.append(textOf(query.getColumn("department")));
    }
    return found;
}

std::vector<ImageTarget> CatalogSqlite::imageTargets() const
{
    SQLite::Statement query(
        _connection, "SELECT id, code, image_sha256, image_url, price FROM products"
                     " WHERE active = 1 ORDER BY (price > 0) DESC, rtrim(updated_at, 'Z') DESC LIMIT 200");
    std::vector<ImageTarget> targets;
    while (query.executeStep()) {
        targets.push_back({textOf(query.getColumn("code")), query.getColumn("price").getInt64() > 0,
                           textOf(query.getColumn("id")), optionalText(query.getColumn("image_sha256")),
                           optionalText(query.getColumn("image_url"))});
    }
    return targets;
}

void CatalogSqlite::announce()
{
    if (_changes) {
        _changes->announce();
    }
}
