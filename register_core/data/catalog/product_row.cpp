/*
 * Turns a row of `products` into a `Product` and supplies the select list that the reading relies
 * on. One table pairs each enum value with its column name: `productColumns` writes the list from
 * it, and `productOfRow` takes each value by the enum's number. Both sides depend on the same
 * order, so a query must select this list first and unchanged.
 */
#include "product_row.h"

#include "data/sql_values.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

namespace {

struct NamedColumn
{
    ProductColumn column;
    const char *name;
};

constexpr NamedColumn namedColumns[] = {
    {ProductColumn::id, "id"},
    {ProductColumn::code, "code"},
    {ProductColumn::description, "description"},
    {ProductColumn::unit, "unit"},
    {ProductColumn::price, "price"},
    {ProductColumn::wholesalePrice, "wholesale_price"},
    {ProductColumn::branchPrice, "branch_price"},
    {ProductColumn::branchWholesalePrice, "branch_wholesale_price"},
    {ProductColumn::cost, "cost"},
    {ProductColumn::wholesaleMinQuantity, "wholesale_min_quantity"},
    {ProductColumn::minStock, "min_stock"},
    {ProductColumn::taxRate, "tax_rate"},
    {ProductColumn::taxExempt, "tax_exempt"},
    {ProductColumn::requiresId, "requires_id"},
    {ProductColumn::department, "department"},
    {ProductColumn::imageSha256, "image_sha256"},
    {ProductColumn::imageUrl, "image_url"},
    {ProductColumn::note, "note"},
};

// Each column's name sits at its position, and every column has one.
constexpr bool namedInOrder()
{
    // Walks the table with a running position: `id` must be 0, `code` 1 and so on, so a swapped or
    // skipped entry stops the build.
    int position = 0;
    for (const NamedColumn &named : namedColumns) {
        if (static_cast<int>(named.column) != position++) {
            return false;
        }
    }
    // Catches names missing at the end. `note` is 17, so 18 entries are expected; a value added
    // after `note` must take its place here.
    return position == static_cast<int>(ProductColumn::note) + 1;
}
static_assert(namedInOrder(), "the names follow ProductColumn, one each");

SQLite::Column columnOf(const SQLite::Statement &row, ProductColumn column)
{
    return row.getColumn(static_cast<int>(column));
}

} // namespace

const char *productColumnName(ProductColumn column)
{
    return namedColumns[static_cast<std::size_t>(column)].name;
}

std::string productColumns(const char *alias)
{
    std::string list;
    for (const NamedColumn &named : namedColumns) {
        list += list.empty() ? "" : ", ";
        // The dot belongs to the alias: "p." gives `p.id, p.code`.
        list += std::string(alias) + named.name;
    }
    return list;
}

Product productOfRow(const SQLite::Statement &row)
{
    using C = ProductColumn;
    Product product;
    product.id = textOf(columnOf(row, C::id));
    product.code = textOf(columnOf(row, C::code));
    product.description = textOf(columnOf(row, C::description));
    product.unit = textOf(columnOf(row, C::unit));
    const qint64 catalogPrice = columnOf(row, C::price).getInt64();
    const std::optional<qint64> catalogWholesale = optionalInt(columnOf(row, C::wholesalePrice));
    const std::optional<qint64> branchPrice = optionalInt(columnOf(row, C::branchPrice));
    // With a catalogue price of 1000 and a branch price of 900, `price` is 900 and `basePrice`
    // stays 1000. Only NULL falls back, so a branch price of 0 still wins.
    product.price = branchPrice.value_or(catalogPrice);
    // A branch price states the branch's wholesale price with it: none there means the branch
    // sells without one, not at the catalogue's.
    product.wholesalePrice =
        branchPrice ? optionalInt(columnOf(row, C::branchWholesalePrice)) : catalogWholesale;
    // `saveProduct` needs these to restate the catalogue's prices when a branch edits its own.
    product.basePrice = catalogPrice;
    product.baseWholesalePrice = catalogWholesale;
    product.cost = columnOf(row, C::cost).getInt64();
    product.wholesaleMinQuantity = columnOf(row, C::wholesaleMinQuantity).getDouble();
    product.minStock = columnOf(row, C::minStock).getDouble();
    product.taxRate = optionalInt(columnOf(row, C::taxRate));
    // An empty optional never equals 1, so NULL reads as false.
    product.taxExempt = optionalInt(columnOf(row, C::taxExempt)) == 1;
    product.requiresId = optionalInt(columnOf(row, C::requiresId)) == 1;
    product.department = optionalText(columnOf(row, C::department));
    product.imageSha256 = optionalText(columnOf(row, C::imageSha256));
    product.imageUrl = optionalText(columnOf(row, C::imageUrl));
    product.note = optionalText(columnOf(row, C::note));
    return product;
}
