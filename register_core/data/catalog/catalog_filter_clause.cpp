#include "catalog_filter_clause.h"

#include "data/catalog/product_words.h"
#include "domain/text_fold.h"

#include <QStringList>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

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
        return "COALESCE(s.quantity, 0) <= p.min_stock";
    case CatalogFilter::kits:
        return kitsTableExists(connection) ? "p.id IN (SELECT product_id FROM kits WHERE active = 1)" : "0 = 1";
    case CatalogFilter::bulk:
        return "p.unit IN ('kg', 'liter')";
    case CatalogFilter::all:
    case CatalogFilter::inactive:
        break;
    }
    return {};
}

} // namespace

CatalogFilterClause catalogFilterClause(SQLite::Database &connection, CatalogFilter filter, const QString &text)
{
    std::vector<std::string> conditions{filter == CatalogFilter::inactive ? "p.active = 0" : "p.active = 1"};
    if (std::string condition = filterCondition(connection, filter); !condition.empty()) {
        conditions.push_back(std::move(condition));
    }
    CatalogFilterClause clause;
    for (const QString &word : foldText(text).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const WordPrefixRange range = wordPrefixRange(word);
        conditions.emplace_back("(p.id IN (SELECT product_id FROM product_word WHERE word >= ? AND word < ?)"
                                " OR p.code LIKE ?)");
        clause.parameters.push_back(range.lower);
        clause.parameters.push_back(range.upper);
        clause.parameters.push_back((word + QLatin1Char('%')).toStdString());
    }
    for (std::size_t index = 0; index < conditions.size(); ++index) {
        clause.sql += (index == 0 ? "" : " AND ") + conditions[index];
    }
    return clause;
}
