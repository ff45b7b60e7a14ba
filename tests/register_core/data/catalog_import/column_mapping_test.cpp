/*
 * Checks how an imported table's columns are matched to product fields. Titles are first folded to
 * plain letters and digits; detectTemplate then looks for a known program's set of titles, and
 * guessMapping finds the header row and maps its columns, using the template if there is one and
 * general keywords otherwise. The resulting ColumnMapping can be adjusted field by field, and two
 * fields never share a column. Tables are written as nested literals through tableOf.
 */
#include "data/catalog_import/column_mapping.h"

#include <gtest/gtest.h>

namespace {

ImportTable tableOf(std::initializer_list<std::initializer_list<const char *>> rows)
{
    // Cells are decoded as UTF-8, so accented titles can be written directly in the tests. Rows
    // may differ in length, as in a sheet with a title block.
    ImportRows cells;
    for (const auto &row : rows) {
        ImportCells line;
        for (const char *cell : row) {
            line.push_back(QString::fromUtf8(cell));
        }
        cells.push_back(std::move(line));
    }
    return ImportTable(std::move(cells));
}

QString templateIdOf(const ImportTable &table)
{
    const std::optional<MigrationTemplate> found = detectTemplate(table);
    // Gives a printable id even when nothing is detected, so "no template" can be an expected
    // value in a table of cases.
    return found ? found->id : QStringLiteral("(none)");
}

} // namespace

TEST(ColumnMapping, foldsHeadersToPlainLettersAndDigits)
{
    // Case, accents, spaces and punctuation go, and ñ becomes n. Other letters outside the plain
    // alphabet are dropped and not replaced: "Façade 2" gives "faade2", without the c.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"Precio de venta", "preciodeventa"},
        {"P. Costo", "pcosto"},
        {"Inv. Mínimo", "invminimo"},
        {"CÓDIGO", "codigo"},
        {"Año ÑANDÚ", "anonandu"},
        {"Façade 2", "faade2"},
        {"  ", ""},
    };
    for (const auto &[text, normalized] : cases) {
        EXPECT_EQ(normalizeHeader(QString::fromUtf8(text)), QString::fromUtf8(normalized)) << text;
    }
}

TEST(ColumnMapping, findsTheHeaderUnderATitleBlockAndMapsEveryEleventaTitle)
{
    const ImportTable table = tableOf({
        {"Abarrotes Lupita"},
        {"Reporte de inventario", "", "15/03/2024"},
        {""},
        {"Código", "Descripción", "P. Costo", "Precio de venta", "Precio Mayoreo", "Departamento",
         "Existencia", "Inv. Mínimo", "Se vende por"},
        {"7501", "Leche", "18", "25", "24", "Lácteos", "12", "3", "Pieza"},
    });
    const std::optional<MigrationTemplate> detected = detectTemplate(table);
    ASSERT_TRUE(detected);
    EXPECT_EQ(detected->id, QStringLiteral("eleventa"));
    const ColumnMapping mapping = guessMapping(table, detected);
    // Row numbers start at 0 and the blank line counts, so the titles under the three lines above
    // them are in row 3.
    EXPECT_EQ(mapping.headerRow, 3);
    const std::map<ImportField, int> expected = {
        {ImportField::code, 0},  {ImportField::description, 1},    {ImportField::cost, 2},
        {ImportField::price, 3}, {ImportField::wholesalePrice, 4}, {ImportField::department, 5},
        {ImportField::stock, 6}, {ImportField::minStock, 7},       {ImportField::unit, 8},
    };
    EXPECT_EQ(mapping.columns, expected);
    EXPECT_TRUE(mapping.hasRequired());
}

TEST(ColumnMapping, detectsEachTemplateByItsOwnTitles)
{
    struct Case
    {
        ImportTable table;
        const char *expected;
    };
    // Templates share titles such as "Código" and "Descripción", so the combination decides:
    // "Clave" with "Precio Venta" gives sicar, while "Código", "Descripción" and "Precio" give
    // lumaro. The last row is plain data and must match nothing.
    const std::vector<Case> cases = {
        {tableOf({{"Código", "Producto", "Precio Venta", "Cantidad de inventario"}}), "eleventa"},
        {tableOf({{"Clave", "Descripción", "Precio Venta"}}), "sicar"},
        {tableOf({{"articulo", "descripcion", "precio1", "precio2", "linea"}}), "mybusiness"},
        {tableOf({{"Código", "Descripción", "Precio"}}), "lumaro"},
        {tableOf({{"codigo", "descripcion", "precio", "mayoreo", "existencia"}}), "lumaro"},
        // Two recognisable titles are not enough to name the product they came from.
        {tableOf({{"Código", "Nombre", "Importe"}}), "(none)"},
        {tableOf({{"7501", "Leche", "25"}}), "(none)"},
    };
    for (const Case &item : cases) {
        EXPECT_EQ(templateIdOf(item.table), QString::fromUtf8(item.expected)) << item.expected;
    }
}

TEST(ColumnMapping, withoutATemplateTheKeywordsMapTheLeftmostColumn)
{
    struct Case
    {
        const char *name;
        ImportTable table;
        std::map<ImportField, int> expected;
    };
    // A keyword has to equal the whole folded title, so "Precios" is not "Precio". If two columns
    // fit the same field the left one is used and the other stays unmapped: "Precio de venta" in
    // column 0 wins over "Precio" in column 1.
    const std::vector<Case> cases = {
        {"plain titles",
         tableOf({{"Código", "Nombre", "Precio"}}),
         {{ImportField::code, 0}, {ImportField::description, 1}, {ImportField::price, 2}}},
        {"two price titles, the left one wins",
         tableOf({{"Precio de venta", "Precio", "SKU"}}),
         {{ImportField::code, 2}, {ImportField::price, 0}}},
        {"only part of a title is no match", tableOf({{"Código postal", "Precios"}}), {}},
        {"only two fields",
         tableOf({{"Código", "Nombre", "Importe"}}),
         {{ImportField::code, 0}, {ImportField::description, 1}}},
    };
    for (const Case &item : cases) {
        EXPECT_EQ(guessMapping(item.table, std::nullopt).columns, item.expected) << item.name;
    }
}

TEST(ColumnMapping, aTemplateTakesTheFirstOfARepeatedTitleAndLeavesTheRestToKeywords)
{
    // Detection supplies the real template from a small table; the header under test is a
    // different, longer one.
    const std::optional<MigrationTemplate> sicar =
        detectTemplate(tableOf({{"Clave", "Descripción", "Precio Venta"}}));
    ASSERT_TRUE(sicar);
    // "Existencia" twice: stock takes the first; "Categoría" is SICAR's second department title.
    const ImportCells header = {QStringLiteral("Clave"),       QStringLiteral("Existencia"),
                                QStringLiteral("Descripción"), QStringLiteral("Precio Venta"),
                                QStringLiteral("Existencia"),  QStringLiteral("Categoría"),
                                QStringLiteral("Mínimo"),      QStringLiteral("Nombre")};
    // Columns 4 and 7 are left out. The second "Existencia" finds stock already taken by column 1,
    // and "Nombre", which would otherwise mean the description, finds that field in column 2.
    const std::map<ImportField, int> expected = {
        {ImportField::code, 0},       {ImportField::description, 2}, {ImportField::price, 3},
        {ImportField::department, 5}, {ImportField::stock, 1},       {ImportField::minStock, 6},
    };
    EXPECT_EQ(mapHeader(header, sicar), expected);
}

TEST(ColumnMapping, aTableWithoutTitlesMapsNothingFromTheFirstRow)
{
    const ColumnMapping mapping =
        guessMapping(tableOf({{"7501", "Leche", "25"}, {"7502", "Pan", "3"}}), std::nullopt);
    EXPECT_TRUE(mapping.columns.empty());
    // Row 0 is also the answer when no titles are found, so headerRow alone does not tell whether
    // there is a header; the empty columns do.
    EXPECT_EQ(mapping.headerRow, 0);
    EXPECT_FALSE(mapping.hasRequired());
}

TEST(ColumnMapping, movingAFieldOntoATakenColumnFreesTheOtherField)
{
    // The header row is 3 and not 0, so the checks below can tell whether an edit carries it
    // along.
    const ColumnMapping start{
        {{ImportField::code, 0}, {ImportField::description, 1}, {ImportField::price, 2}}, 3};
    ASSERT_TRUE(start.hasRequired());

    // Column 2 belonged to the price. Giving it to the cost unmaps the price, and without a price
    // the mapping no longer has what an import requires.
    const ColumnMapping costOnPrice = start.withColumn(ImportField::cost, 2);
    EXPECT_EQ(costOnPrice.columns,
              (std::map<ImportField, int>{
                  {ImportField::code, 0}, {ImportField::description, 1}, {ImportField::cost, 2}}));
    EXPECT_FALSE(costOnPrice.hasRequired());
    EXPECT_EQ(costOnPrice.headerRow, 3);

    // Each call returns a new mapping and leaves start as it was, which is why the checks can all
    // begin from it.
    const ColumnMapping moved = start.withColumn(ImportField::code, 4);
    EXPECT_EQ(moved.columnOf(ImportField::code), 4);
    // An empty column unmaps the field.
    EXPECT_EQ(start.withColumn(ImportField::price, std::nullopt).columnOf(ImportField::price), std::nullopt);
    // Choosing another header row changes only the row; the columns are not guessed again.
    EXPECT_EQ(start.withHeaderRow(0).columns, start.columns);
    EXPECT_EQ(start.withHeaderRow(0).headerRow, 0);
}

TEST(ColumnMapping, templatesCarryTheirHintsAndNoHelpAddressesYet)
{
    // A fixed count, so adding or removing a template has to be matched here.
    ASSERT_EQ(migrationTemplates().size(), 4U);
    for (const MigrationTemplate &migration : migrationTemplates()) {
        EXPECT_TRUE(migration.helpUrls.isEmpty()) << migration.id.toStdString();
        EXPECT_FALSE(migration.hint.isEmpty());
    }
    EXPECT_TRUE(migrationTemplates().front().hint.contains(QChar(0x279C)));
    EXPECT_EQ(importFieldLabel(ImportField::price), QStringLiteral("Precio de venta"));
    EXPECT_EQ(importFieldLabel(ImportField::minStock), QString::fromUtf8("Mínimo"));
}
