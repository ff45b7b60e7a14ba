// Products are read by column position: every reader of the catalogue fills each field of a product
// from its own column, and a column added to `products` is either read or left out on purpose.

#include "data/catalog/product_row.h"

#include "catalog_fixture.h"

#include <set>

namespace {

class ProductRow : public CatalogTest
{
};

// Every column holds a value no other column holds, so a column read at another's position shows.
TEST_F(ProductRow, everyReaderFillsEachFieldFromItsOwnColumn)
{
    // Saved through the catalogue instead of inserted by SQL, so that the search words exist for
    // the readers by description. Neither product is seeded here, yet unpricedBase has to list
    // base-crema.
    save(Json{{"productId", "base-queso"},
              {"code", "7501"},
              {"description", "Queso Oaxaca"},
              {"price", 0},
              {"cost", 0}});
    save(Json{{"productId", "base-crema"},
              {"code", "7502"},
              {"description", "Crema ácida"},
              {"price", 0},
              {"cost", 0}});
    // SQL sets the columns directly, branch prices included. With four different prices, a base
    // price read as a branch price, or a retail price as a wholesale one, cannot go unnoticed.
    db().exec("UPDATE products SET price = 1111, wholesale_price = 2222, branch_price = 3333,"
              " branch_wholesale_price = 4444, cost = 5555, wholesale_min_quantity = 6.5, min_stock = 7.25,"
              " tax_rate = 800, tax_exempt = 1, requires_id = 1, unit = 'kg', department = 'Lácteos',"
              " image_sha256 = 'digest', image_url = 'https://fotos/queso.webp', note = 'Refrigerar'"
              " WHERE id = 'base-queso'");
    // A price of 0 and no branch price keep this product unpriced, as two of the readers need.
    // Columns not named here, such as department and note, stay null, so reading a null is covered
    // too.
    db().exec("UPDATE products SET price = 0, wholesale_price = 12, cost = 13, wholesale_min_quantity = 14,"
              " min_stock = 15, unit = 'liter' WHERE id = 'base-crema'");

    // The price and wholesalePrice fields are what the branch charges, so they take 3333 and 4444
    // from the branch columns. The catalogue's own 1111 and 2222 remain in basePrice and
    // baseWholesalePrice.
    const Product queso{.id = QStringLiteral("base-queso"),
                        .code = QStringLiteral("7501"),
                        .description = QStringLiteral("Queso Oaxaca"),
                        .price = 3333,
                        .cost = 5555,
                        .wholesalePrice = 4444,
                        .wholesaleMinQuantity = 6.5,
                        .unit = QStringLiteral("kg"),
                        .department = QString::fromUtf8("Lácteos"),
                        .minStock = 7.25,
                        .taxRate = 800,
                        .taxExempt = true,
                        .imageSha256 = QStringLiteral("digest"),
                        .imageUrl = QStringLiteral("https://fotos/queso.webp"),
                        .requiresId = true,
                        .note = QStringLiteral("Refrigerar"),
                        .basePrice = 1111,
                        .baseWholesalePrice = 2222};
    // Without a branch price the catalogue's prices are the branch's.
    const Product crema{.id = QStringLiteral("base-crema"),
                        .code = QStringLiteral("7502"),
                        .description = QString::fromUtf8("Crema ácida"),
                        .cost = 13,
                        .wholesalePrice = 12,
                        .wholesaleMinQuantity = 14,
                        .unit = QStringLiteral("liter"),
                        .department = std::nullopt,
                        .minStock = 15,
                        .taxRate = std::nullopt,
                        .imageSha256 = std::nullopt,
                        .imageUrl = std::nullopt,
                        .note = std::nullopt,
                        .basePrice = 0,
                        .baseWholesalePrice = 12};

    // Turns a finder's optional into a list of one or none, so that all readers fit one table. A
    // product that is not found becomes an empty list and fails the comparison instead of being
    // dereferenced.
    const auto one = [](std::optional<Product> product) {
        return product ? std::vector<Product>{*product} : std::vector<Product>{};
    };
    struct Reader
    {
        const char *name;
        // Called from the loop and not while the table is built, so the readers run in the order
        // listed and each one sees the database as the previous one left it.
        std::function<std::vector<Product>()> read;
        std::vector<Product> expected;
    };
    // One product is priced and the other is not, so each filter has exactly one match. The whole
    // list expects the priced one first, although "Crema" comes before "Queso" in the alphabet.
    const Reader readers[] = {
        {"by id", [&] { return one(_catalog.findById(QStringLiteral("base-queso"))); }, {queso}},
        {"by code", [&] { return one(_catalog.findByCode(QStringLiteral("7502"))); }, {crema}},
        {"by description", [&] { return _catalog.findByDescription(QStringLiteral("queso"), 10); }, {queso}},
        {"the whole list", [&] { return _catalog.list(); }, {queso, crema}},
        {"the list of a word",
         [&] { return _catalog.list({.text = QStringLiteral("crema"), .filter = CatalogFilter::unpriced}); },
         {crema}},
        {"the list of a code",
         [&] { return _catalog.list({.text = QStringLiteral("7501"), .filter = CatalogFilter::priced}); },
         {queso}},
        {"unpriced seeded", [&] { return _catalog.unpricedBase(); }, {crema}},
        // Last: it deactivates the product.
        {"deactivated by code",
         [&] {
             // This reader looks for inactive products, so the row is switched off just before the
             // call. The expected product is unchanged, because being active is not among its
             // fields.
             db().exec("UPDATE products SET active = 0 WHERE id = 'base-queso'");
             return one(_catalog.findInactiveByCode(QStringLiteral("7501")));
         },
         {queso}},
    };
    for (const Reader &reader : readers) {
        SCOPED_TRACE(reader.name);
        // Compares whole products and their order, so a single field filled from a neighbouring
        // column is enough to fail; the trace tells which reader did it.
        EXPECT_EQ(reader.read(), reader.expected);
    }
}

TEST_F(ProductRow, everyColumnOfProductsIsReadOrLeftOutOnPurpose)
{
    // Kept for searching, ordering and merging saves; a product as the sale sees it has no field for them.
    std::set<std::string> expected{"normalized_description", "active", "updated_at", "source"};
    // Walks the enum by number, so its values must run from 0 without gaps and note must stay the
    // last. A value added after note would not be visited, and its column would then fail the
    // final comparison.
    for (int column = 0; column <= static_cast<int>(ProductColumn::note); ++column) {
        // An insert reports false for a name already in the set. That catches two enum values with
        // the same column name, and a column that is read while also listed as left out.
        EXPECT_TRUE(expected.insert(productColumnName(static_cast<ProductColumn>(column))).second);
    }
    std::set<std::string> columns;
    // Asks the database for its real columns, so a new one fails this test until it is either read
    // or named in the list above.
    SQLite::Statement table(db(), "PRAGMA table_info(products)");
    while (table.executeStep()) {
        columns.insert(table.getColumn("name").getString());
    }
    // Sets ignore order, so this proves only that the names match; that each position is right is
    // left to the test above.
    EXPECT_EQ(columns, expected);
}

} // namespace
