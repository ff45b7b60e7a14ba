#include "data/catalog/catalog_filter_clause.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/sql_values.h"
#include "domain/base/text_fold.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

// Below this many products holding a typed word, the word's products are gathered first.
constexpr int rareChangeWord = 4000;

// The stored department names (as written, trailing blanks and case included) that fold to
// `folded`: few, so the folding runs once per name and not once per product.
QStringList departmentsFoldingTo(const QStringList &stored, const QString &folded)
{
    QStringList names;
    for (const QString &name : stored) {
        if (foldText(name) == folded) {
            names.append(name);
        }
    }
    return names;
}

} // namespace

std::vector<Product> CatalogSqlite::listForChange(const QString &text, CatalogFilter filter,
                                                  const std::optional<QString> &department) const
{
    const CatalogFilterClause clause =
        catalogFilterClause(_connection, filter, text, cheaperWordMatch(_connection, text, rareChangeWord));
    std::string where = clause.sql;
    QStringList names;
    if (department) {
        const QString folded = foldText(*department);
        names = departmentsFoldingTo(departments(), folded);
        std::string among = "0";
        if (!names.isEmpty()) {
            among = "p.department IN (?";
            for (qsizetype extra = 1; extra < names.size(); ++extra) {
                among += ", ?";
            }
            among += ")";
        }
        if (folded.isEmpty()) {
            among = "p.department IS NULL OR p.department = '' OR " + among;
        }
        where = "(" + where + ") AND (" + among + ")";
    }
    const auto bound = [&](SQLite::Statement &query) {
        int index = 0;
        for (const std::string &parameter : clause.parameters) {
            query.bind(++index, parameter);
        }
        for (const QString &name : names) {
            query.bind(++index, name.toStdString());
        }
    };
    // Counted first so the list is allocated once: grown by doubling, a whole catalogue of products
    // would be written to fresh memory about twice over, and that writing is most of the reading.
    SQLite::Statement counting(_connection, "SELECT COUNT(*) FROM " + clause.from + " WHERE " + where);
    bound(counting);
    counting.executeStep();
    std::vector<Product> found;
    found.reserve(static_cast<std::size_t>(counting.getColumn(0).getInt64()));
    SQLite::Statement query(
        _connection, "SELECT p.id, p.description, COALESCE(p.branch_price, p.price), p.cost, p.tax_rate,"
                     " p.tax_exempt, p.department FROM "
                         + clause.from + " WHERE " + where
                         + " ORDER BY (COALESCE(p.branch_price, p.price) > 0) DESC, p.description, p.id");
    bound(query);
    while (query.executeStep()) {
        Product &product = found.emplace_back();
        product.id = textOf(query.getColumn(0));
        product.description = textOf(query.getColumn(1));
        product.price = query.getColumn(2).getInt64();
        product.cost = query.getColumn(3).getInt64();
        product.taxRate = optionalInt(query.getColumn(4));
        product.taxExempt = optionalInt(query.getColumn(5)) == 1;
        product.department = optionalText(query.getColumn(6));
    }
    return found;
}
