#include "catalog_sqlite.h"

#include "data/catalog/catalog_changes.h"
#include "data/catalog/catalog_filter_clause.h"
#include "data/catalog/product_words.h"
#include "data/sql_values.h"
#include "domain/base/text_fold.h"
#include "domain/base/ulid.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>

namespace {

// Sellable products first, so a page is never filled by products still waiting for a price.
const char *const pricedFirst = " ORDER BY (COALESCE(branch_price, price) > 0) DESC, description";
// The same order with the id breaking ties, as the sale-order index holds it.
const char *const saleOrder = " ORDER BY (COALESCE(branch_price, price) > 0) DESC, description, id";
// A word prefix reaching this many products counts as broad.
constexpr int broadWord = 20000;
// How many word rows, in the grid's order (about four per product), a search of broad words checks
// before the rarest word leads.
constexpr int walkWindow = 8000;
// A word of the products list reaching fewer description words and codes than this is rare: its
// products are gathered and sorted rather than found by walking the list's order.
constexpr int rareWord = 4000;
// Below this many products holding every word, all of them are gathered and sorted; from it on,
// they come often enough among the rarest word's products read in the grid's order.
constexpr int fewMatches = 1500;
// A prefix over at most this many distinct words has each read in the grid's order and merged.
constexpr int mergedWords = 16;

// "?,?,…" with one mark per value bound.
std::string catalogBindMarks(std::size_t count)
{
    std::string marks = "?";
    for (std::size_t index = 1; index < count; ++index) {
        marks += ",?";
    }
    return marks;
}

} // namespace

CatalogSqlite::CatalogSqlite(SQLite::Database &connection, CatalogChanges *changes)
    : _connection(connection)
    , _changes(changes)
{
}

CatalogSqlite::~CatalogSqlite() = default;

void CatalogSqlite::migrate(SQLite::Database &connection)
{
    // Word and product id together: a prefix search reads the index alone, never the table.
    connection.exec("CREATE INDEX IF NOT EXISTS idx_product_word_prefix ON product_word (word, product_id)");
    // The department names and counts every product screen opens with read the index, not the
    // whole table.
    connection.exec("CREATE INDEX IF NOT EXISTS idx_products_department ON products (active, department)");
    // The grid's order over active products, read alone by the search of the first letters typed,
    // and each word in that order, which answers every other search.
    connection.exec(
        "CREATE INDEX IF NOT EXISTS idx_products_sale_order ON products"
        " (active, (COALESCE(branch_price, price) > 0) DESC, description, id, price, branch_price)");
    connection.exec("CREATE INDEX IF NOT EXISTS idx_product_word_order ON product_word"
                    " (word, active, priced DESC, description, product_id)");
    // The word rows in the grid's order: the first letters typed are checked on this index alone,
    // without looking up each product's words.
    connection.exec("CREATE INDEX IF NOT EXISTS idx_product_word_grid ON product_word"
                    " (active, priced DESC, description, product_id, word)");
    // Codes by their ASCII lower case, as LIKE compares them: a code prefix is a range on this index.
    connection.exec("CREATE INDEX IF NOT EXISTS idx_products_code_lower ON products (lower(code), active)");
}

QString newProductId(UlidGenerator &ids)
{
    return ids.next();
}

Product CatalogSqlite::rowToProduct(const SQLite::Statement &row)
{
    Product product;
    product.id = textOf(row.getColumn("id"));
    product.code = textOf(row.getColumn("code"));
    product.description = textOf(row.getColumn("description"));
    product.unit = textOf(row.getColumn("unit"));
    const qint64 catalogPrice = row.getColumn("price").getInt64();
    const std::optional<qint64> catalogWholesale = optionalInt(row.getColumn("wholesale_price"));
    const std::optional<qint64> branchPrice = optionalInt(row.getColumn("branch_price"));
    product.price = branchPrice.value_or(catalogPrice);
    // A branch price states the branch's wholesale price with it: none there means the branch
    // sells without one, not at the catalogue's.
    product.wholesalePrice =
        branchPrice ? optionalInt(row.getColumn("branch_wholesale_price")) : catalogWholesale;
    product.basePrice = catalogPrice;
    product.baseWholesalePrice = catalogWholesale;
    product.cost = row.getColumn("cost").getInt64();
    product.wholesaleMinQuantity = row.getColumn("wholesale_min_quantity").getDouble();
    product.minStock = row.getColumn("min_stock").getDouble();
    product.taxRate = optionalInt(row.getColumn("tax_rate"));
    product.taxExempt = optionalInt(row.getColumn("tax_exempt")) == 1;
    product.requiresId = optionalInt(row.getColumn("requires_id")) == 1;
    product.department = optionalText(row.getColumn("department"));
    product.imageSha256 = optionalText(row.getColumn("image_sha256"));
    product.imageUrl = optionalText(row.getColumn("image_url"));
    product.note = optionalText(row.getColumn("note"));
    return product;
}

std::vector<Product> CatalogSqlite::products(SQLite::Statement &query) const
{
    std::vector<Product> found;
    while (query.executeStep()) {
        found.push_back(rowToProduct(query));
    }
    return found;
}

std::optional<Product> CatalogSqlite::findOne(std::unique_ptr<SQLite::Statement> &query, const char *sql,
                                              const QString &key) const
{
    if (!query) {
        query = std::make_unique<SQLite::Statement>(_connection, sql);
    }
    // A statement left on a row would hold a read transaction open; it is reset whatever happens.
    struct ResetAtExit
    {
        SQLite::Statement &statement;
        ~ResetAtExit() { statement.tryReset(); }
    } resetAtExit{*query};
    query->bind(1, key.toStdString());
    return query->executeStep() ? std::optional(rowToProduct(*query)) : std::nullopt;
}

std::optional<Product> CatalogSqlite::findById(const QString &id) const
{
    return findOne(_findById, "SELECT * FROM products WHERE id = ? AND active = 1", id);
}

std::optional<Product> CatalogSqlite::findByCode(const QString &code) const
{
    return findOne(_findByCode, "SELECT * FROM products WHERE code = ? AND active = 1", code);
}

std::vector<Product> CatalogSqlite::findByDescription(const QString &text, int limit) const
{
    const QStringList words = foldText(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || limit <= 0) {
        return {};
    }
    // How many products each word reaches, counted only up to `broadWord` on the word index: the
    // rarest word leads and the others are checked product by product.
    std::vector<std::pair<qint64, WordPrefixRange>> ranges;
    for (const QString &word : words) {
        WordPrefixRange range = wordPrefixRange(word);
        const qint64 reach = wordRowsUpTo(_connection, range, broadWord);
        ranges.emplace_back(reach, std::move(range));
    }
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const auto &left, const auto &right) { return left.first < right.first; });
    const auto bindFrom = [&ranges](SQLite::Statement &query, int index, std::size_t from) {
        for (std::size_t word = from; word < ranges.size(); ++word) {
            query.bind(++index, ranges[word].second.lower);
            query.bind(++index, ranges[word].second.upper);
        }
        return index;
    };
    std::string others;
    for (std::size_t word = 1; word < ranges.size(); ++word) {
        others += " AND EXISTS (SELECT 1 FROM product_word w WHERE w.product_id = m.product_id"
                  " AND w.word >= ? AND w.word < ?)";
    }
    // Reads product ids until `limit` distinct ones are found; a product with two words under the
    // prefix comes twice in a row. Returns whether the rows ran out first.
    const auto distinctIds = [limit](SQLite::Statement &query, QStringList &ids) {
        int read = 0;
        while (ids.size() < limit && query.executeStep()) {
            ++read;
            const QString id = textOf(query.getColumn(0));
            if (!ids.contains(id)) {
                ids.append(id);
            }
        }
        return read;
    };
    // Every word reaches many products (the first letters typed): the first word rows in the grid's
    // order usually hold the answer, so a window of them is checked on the grid index alone. The
    // window comes in the index's order and the answer is sorted again, so the first `limit`
    // products found are the first in the grid. A window with fewer than `limit` proves nothing;
    // the rarest word leads then.
    if (ranges.front().first >= broadWord) {
        SQLite::Statement walking(_connection,
                                  "SELECT m.product_id FROM (SELECT product_id, word FROM product_word"
                                  " WHERE active = 1 ORDER BY priced DESC, description, product_id"
                                  " LIMIT ?) AS m WHERE m.word >= ? AND m.word < ?"
                                      + others);
        walking.bind(1, walkWindow);
        bindFrom(walking, 1, 0);
        QStringList ids;
        distinctIds(walking, ids);
        if (ids.size() >= limit) {
            return productsByIds(ids);
        }
    }
    // Few products hold every word: SQLite intersects the words on the full-text rows and those
    // products are sorted.
    const std::vector<qint64> matches = productRowsUpTo(_connection, productSearchMatch(words), fewMatches);
    if (matches.size() < static_cast<std::size_t>(fewMatches)) {
        return productsByRows(matches, limit);
    }
    // Many products hold every word, so they come often among the rarest word's:
    // the rarest word's rows in the grid's order, read from the word index alone and checked
    // against the other words; more rows are read until `limit` products are found or the rows run
    // out. Each distinct word under the prefix is read in the grid's order on its own and SQLite
    // merges them, so the first rows found are the first in the grid and no more are read; a prefix
    // spread over many words is read as one range and sorted. The unary plus keeps the planner on the
    // word index: walking the grid index instead reads every row when the word's products come late.
    const QStringList leadWords = wordsUnder(_connection, ranges.front().second, mergedWords);
    std::string sql;
    if (leadWords.size() <= mergedWords) {
        for (qsizetype word = 0; word < leadWords.size(); ++word) {
            sql += word == 0 ? "" : " UNION ALL ";
            sql += "SELECT m.product_id, m.priced, m.description FROM product_word m WHERE m.word = ?"
                   " AND m.active = 1"
                   + others;
        }
        sql += " ORDER BY 2 DESC, 3, 1 LIMIT ?";
    } else {
        sql = "SELECT m.product_id FROM product_word m WHERE m.word >= ? AND m.word < ? AND +m.active = 1"
              + others + " ORDER BY m.priced DESC, m.description, m.product_id LIMIT ?";
    }
    SQLite::Statement leading(_connection, sql);
    const auto bindLeading = [&](int rows) {
        leading.reset();
        int index = 0;
        if (leadWords.size() <= mergedWords) {
            for (const QString &word : leadWords) {
                leading.bind(++index, word.toStdString());
                index = bindFrom(leading, index, 1);
            }
        } else {
            leading.bind(++index, ranges.front().second.lower);
            leading.bind(++index, ranges.front().second.upper);
            index = bindFrom(leading, index, 1);
        }
        leading.bind(index + 1, rows);
    };
    for (int rows = limit * 2;; rows *= 4) {
        bindLeading(rows);
        QStringList ids;
        const int read = distinctIds(leading, ids);
        if (ids.size() >= limit || read < rows) {
            leading.reset();
            return productsByIds(ids);
        }
    }
}

std::vector<Product> CatalogSqlite::productsByRows(const std::vector<qint64> &rows, int limit) const
{
    if (rows.empty()) {
        return {};
    }
    // The unary plus keeps the planner on the rows named rather than walking the grid's index.
    SQLite::Statement query(_connection, "SELECT * FROM products WHERE rowid IN ("
                                             + catalogBindMarks(rows.size()) + ") AND +active = 1" + saleOrder
                                             + " LIMIT ?");
    int index = 0;
    for (const qint64 row : rows) {
        query.bind(++index, static_cast<std::int64_t>(row));
    }
    query.bind(++index, limit);
    return products(query);
}

std::vector<Product> CatalogSqlite::productsByIds(const QStringList &ids) const
{
    if (ids.isEmpty()) {
        return {};
    }
    SQLite::Statement query(_connection, "SELECT * FROM products WHERE id IN ("
                                             + catalogBindMarks(static_cast<std::size_t>(ids.size())) + ")"
                                             + saleOrder);
    int index = 0;
    for (const QString &id : ids) {
        query.bind(++index, id.toStdString());
    }
    return products(query);
}

std::vector<Product> CatalogSqlite::list(const CatalogListQuery &request) const
{
    // A page of a broad search is found within its first products in the list's order; a rare
    // word's few products are gathered and sorted.
    const CatalogFilterClause clause = catalogFilterClause(
        _connection, request.filter, request.text, cheaperWordMatch(_connection, request.text, rareWord));
    std::string where = clause.sql;
    if (request.department) {
        where = "(" + where + ") AND p.department = ?";
    }
    SQLite::Statement query(_connection, "SELECT p.* FROM " + clause.from + " WHERE " + where
                                             + " ORDER BY (COALESCE(p.branch_price, p.price) > 0) DESC,"
                                               " p.description, p.id LIMIT ?");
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
