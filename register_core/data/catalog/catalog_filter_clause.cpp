/*
 * Builds the FROM and WHERE text for a product list from a filter and typed words, and weighs
 * which way of matching the words costs less. Typed words never enter the SQL text: they travel as
 * range bounds in `parameters`, in the order of the question marks. Both public functions fold and
 * split the text alike, so a match chosen by one applies to the same words in the other.
 */
#include "catalog_filter_clause.h"

#include "data/catalog/product_words.h"
#include "domain/base/text_fold.h"

#include <QStringList>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

// Naming a missing table makes SQLite refuse the whole statement when it is prepared, so the
// schema is asked first.
bool kitsTableExists(SQLite::Database &connection)
{
    SQLite::Statement query(connection, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'kits'");
    return query.executeStep();
}

std::string filterCondition(SQLite::Database &connection, CatalogFilter filter)
{
    switch (filter) {
    case CatalogFilter::priced:
        return "COALESCE(p.branch_price, p.price) > 0";
    case CatalogFilter::unpriced:
        return "COALESCE(p.branch_price, p.price) <= 0";
    case CatalogFilter::lowStock:
        // A product without a stock row counts as quantity 0, so with a `min_stock` of 0 it is
        // listed too (0 <= 0).
        return "COALESCE(s.quantity, 0) <= p.min_stock";
    case CatalogFilter::kits:
        return kitsTableExists(connection) ? "p.id IN (SELECT product_id FROM kits WHERE active = 1)"
                                           : "0 = 1";
    case CatalogFilter::bulk:
        return "p.unit IN ('kg', 'liter')";
    case CatalogFilter::all:
    // Inactive products are picked by the active flag in `catalogFilterClause`, so no condition is
    // added here.
    case CatalogFilter::inactive:
        break;
    }
    return {};
}

} // namespace

CatalogFilterClause catalogFilterClause(SQLite::Database &connection, CatalogFilter filter,
                                        const QString &text, WordMatch match)
{
    const QStringList words = foldText(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Gathered products are looked up by id: the unary plus keeps the planner from walking the
    // whole active index to check them instead.
    const char *const active = match == WordMatch::gathered && !words.isEmpty() ? "+p.active" : "p.active";
    std::vector<std::string> conditions{std::string(active)
                                        + (filter == CatalogFilter::inactive ? " = 0" : " = 1")};
    if (std::string condition = filterCondition(connection, filter); !condition.empty()) {
        conditions.push_back(std::move(condition));
    }
    CatalogFilterClause clause;
    clause.from = filter == CatalogFilter::lowStock ? "products p LEFT JOIN stock s ON s.product_id = p.id"
                                                    : "products p";
    for (const QString &word : words) {
        const WordPrefixRange range = wordPrefixRange(word);
        if (match == WordMatch::gathered) {
            conditions.emplace_back(
                "p.id IN (SELECT product_id FROM product_word WHERE word >= ? AND word < ?"
                " UNION ALL SELECT id FROM products WHERE lower(code) >= ? AND lower(code) < ?)");
        } else {
            conditions.emplace_back("(EXISTS (SELECT 1 FROM product_word w WHERE w.product_id = p.id"
                                    " AND w.word >= ? AND w.word < ?)"
                                    " OR (lower(p.code) >= ? AND lower(p.code) < ?))");
        }
        // The same range is bound twice, for the description words and then for the code: two
        // typed words give eight parameters.
        clause.parameters.insert(clause.parameters.end(),
                                 {range.lower, range.upper, range.lower, range.upper});
    }
    for (std::size_t index = 0; index < conditions.size(); ++index) {
        clause.sql += (index == 0 ? "" : " AND ") + conditions[index];
    }
    return clause;
}

WordMatch cheaperWordMatch(SQLite::Database &connection, const QString &text, int rare)
{
    for (const QString &word : foldText(text).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const WordPrefixRange range = wordPrefixRange(word);
        // One rare word is enough, since the conditions are joined with AND. With `rare` at 100,
        // 40 word rows and 30 codes give gathered, while 40 and 70 do not; empty text gives per
        // product.
        if (wordRowsUpTo(connection, range, rare) + codesUpTo(connection, range, rare) < rare) {
            return WordMatch::gathered;
        }
    }
    return WordMatch::perProduct;
}
