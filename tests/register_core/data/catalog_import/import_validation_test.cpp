/*
 * Checks how validateImport turns an ImportTable and a ColumnMapping into accepted rows and row
 * errors, and how importCents, importQuantity and importUnit read single cells. Most tests build
 * tables through withHeader and use everyColumn; others start from bytes and let guessMapping find
 * the columns. Row numbers in results count from 1 with the header as row 1, so the first data row
 * is 2. Money is compared in cents throughout.
 */
#include "data/catalog_import/import_validation.h"

#include "data/catalog_import/column_mapping.h"
#include "data/catalog_import/import_file.h"
#include "register_core/data/catalog_import/crafted_files.h"

#include <gtest/gtest.h>

namespace {

// The indexes follow the header order in withHeader, and the final 0 is the header's row. Changing
// one without the other would make cells land in the wrong fields.
const ColumnMapping everyColumn{{{ImportField::code, 0},
                                 {ImportField::description, 1},
                                 {ImportField::price, 2},
                                 {ImportField::cost, 3},
                                 {ImportField::wholesalePrice, 4},
                                 {ImportField::department, 5},
                                 {ImportField::stock, 6},
                                 {ImportField::minStock, 7},
                                 {ImportField::unit, 8}},
                                0};

ImportCells cellsOf(std::initializer_list<const char *> texts)
{
    ImportCells cells;
    for (const char *text : texts) {
        cells.push_back(QString::fromUtf8(text));
    }
    return cells;
}

// Puts the header in front, so the first row passed in becomes row 2 in the results.
ImportTable withHeader(std::vector<ImportCells> data)
{
    ImportRows rows = {cellsOf(
        {"Código", "Descripción", "Precio", "Costo", "Mayoreo", "Depto", "Existencia", "Mínimo", "Unidad"})};
    rows.insert(rows.end(), data.begin(), data.end());
    return ImportTable(std::move(rows));
}

// Codes run upwards from 100000, so no row is refused as a duplicate and the count alone decides
// the outcome. The rows stop after the price; the remaining columns may be missing.
ImportTable rowsOfCount(int dataRows)
{
    std::vector<ImportCells> data;
    data.reserve(static_cast<std::size_t>(dataRows));
    for (int index = 0; index < dataRows; ++index) {
        data.push_back({QString::number(100000 + index), QStringLiteral("Producto"), QStringLiteral("10")});
    }
    return withHeader(std::move(data));
}

} // namespace

TEST(ImportValidation, readsMoneyAsEveryTypedAmount)
{
    // A comma before one or two final digits is a decimal mark, so 12,5 gives 1250; before three
    // it groups thousands, so 1,234 gives 123400, except after a lone zero, where 0,250 gives 25.
    // A point is decimal even before three digits: 1.000 is one peso, 100 cents. Half a cent
    // rounds up, so 0.005 gives 1. With centavos the figure is already in cents, so $1,250
    // centavos gives 1250, not 125000.
    const std::vector<std::pair<const char *, std::optional<qint64>>> cases = {
        {"$12,50", 1250},
        {"12,5", 1250},
        {"1,299.00", 129900},
        {"$ 1,299.00", 129900},
        {"$1,234.50", 123450},
        {"1,234", 123400},
        {"1.000", 100},
        {"$ 99", 9900},
        {"-12.5", -1250},
        {"0.005", 1},
        // Currency words, codes and no-break blanks around the figure are decoration.
        {"$12.50 MXN", 1250},
        {"12 pesos", 1200},
        {"MXN 1,299.00", 129900},
        {"12.50 M.N.", 1250},
        {"$\u00a012.50", 1250},
        {"MXN 12.50", 1250},
        {"$ 12,50", 1250},
        {"MXN$ 10", 1000},
        {"10 MXN$", 1000},
        {"$MXN 10", 1000},
        // Centavos are cents, never pesos.
        {"50 centavos", 50},
        {"50 ctvs.", 50},
        {"$1,250 centavos", 1250},
        // Another currency is never read as pesos, however it is written.
        {"USD 10", std::nullopt},
        {"\u20ac 3,50", std::nullopt},
        {"10 dll", std::nullopt},
        {"10 dollars", std::nullopt},
        {"$10 US", std::nullopt},
        {"US 10", std::nullopt},
        {"10 U$S", std::nullopt},
        // Nor is a figure beside a word that is not money at all.
        {"10 aprox", std::nullopt},
        {"10 pzas", std::nullopt},
        {"0,250 pesos", 25},
        {"12 pesos 50", std::nullopt},
        {"12,3456 MXN", std::nullopt},
        // A decimal comma after thousands points is ambiguous: refused, not read as $1.30.
        {"1.299,00", std::nullopt},
        {"1,2,3", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1.2.3", std::nullopt},
        {"nan", std::nullopt},
        {"1e5", std::nullopt},
        // Beyond what cents can hold: invalid, never an overflowed number.
        {"99999999999999999999", std::nullopt},
    };
    for (const auto &[text, cents] : cases) {
        // The streamed text names the failing case, as the loop would otherwise report the same
        // line for all of them.
        EXPECT_EQ(importCents(QString::fromUtf8(text)), cents) << text;
    }
}

TEST(ImportValidation, anExportWhosePricesCarryTheCurrencyBringsEveryProduct)
{
    // The last price is quoted because its thousands comma would otherwise split the cell. The
    // stock "12 pzas" is accepted as 12, though the same word beside a price makes the price
    // invalid.
    const ImportTable table = readImportFile(QByteArrayLiteral("C\xc3\xb3"
                                                               "digo,Descripci\xc3\xb3n,Precio,Existencia\n"
                                                               "750100,Arroz,\"$12.50 MXN\",12 pzas\n"
                                                               "750101,Frijol,38 pesos,3\n"
                                                               "750102,Aceite,\"$1,299.00 MXN\",\n"));
    // With nullopt in place of a detected template, the columns have to be found from the header
    // texts.
    const ImportValidation validation = validateImport(table, guessMapping(table, std::nullopt));
    // The streamed part is evaluated only when the check fails, that is, when there is an error to
    // show, so front() is not called on an empty list. The same holds further down.
    EXPECT_TRUE(validation.errors.empty()) << validation.errors.front().message.toStdString();
    ASSERT_EQ(validation.rows.size(), 3U);
    EXPECT_EQ(validation.rows[0].price, 1250);
    EXPECT_EQ(validation.rows[0].stock, 12.0);
    EXPECT_EQ(validation.rows[1].price, 3800);
    EXPECT_EQ(validation.rows[2].price, 129900);
}

TEST(ImportValidation, readsQuantitiesAndUnits)
{
    // Commas follow the rules for money: 2,5 is 2.5, 1,500 is 1500 and 0,250 is 0.25. A unit word
    // after the figure is ignored, but a second figure, as in "2 cajas de 12", leaves no single
    // quantity and gives nullopt. Negative stock is a legal value.
    const std::vector<std::pair<const char *, std::optional<double>>> quantities = {
        {"2,5", 2.5},      {"12", 12.0},          {"-3", -3.0},
        {"1,500", 1500.0}, {"abc", std::nullopt}, {" ", std::nullopt},
        {"12 pzas", 12.0}, {"0,250 kg", 0.25},    {"2 cajas de 12", std::nullopt},
    };
    for (const auto &[text, quantity] : quantities) {
        EXPECT_EQ(importQuantity(QString::fromUtf8(text)), quantity) << text;
    }
    // Different spellings fold into a few stored names: KGM and Granel both give "kg", Pieza and
    // H87 both give "unit". The full stop in "Lts." does not matter. An unknown word gives nullopt
    // instead of a default unit.
    const std::vector<std::pair<const char *, std::optional<QString>>> units = {
        {"Pieza", QStringLiteral("unit")}, {"KGM", QStringLiteral("kg")},
        {"Granel", QStringLiteral("kg")},  {"Servicio", QStringLiteral("service")},
        {"Lts.", QStringLiteral("liter")}, {"H87", QStringLiteral("unit")},
        {"docena", std::nullopt},          {"--", std::nullopt},
    };
    for (const auto &[text, unit] : units) {
        EXPECT_EQ(importUnit(QString::fromUtf8(text)), unit) << text;
    }
}

TEST(ImportValidation, givesEachBadRowItsFirstFaultAndKeepsTheGoodOnes)
{
    // The numbers at the line ends are the row numbers the results must carry. From row 8 on, code
    // A3 is reused on purpose: its refused rows must not count as uses of the code, or row 16
    // could not be accepted.
    const ImportTable table = withHeader({
        cellsOf({"", "", "10"}),                                                               // 2
        cellsOf({"A1", " ", "10"}),                                                            // 3
        cellsOf({"A2", "Arroz", "0"}),                                                         // 4
        cellsOf({"A2", "Arroz", "-5"}),                                                        // 5
        cellsOf({" A2 ", "Arroz 1 kg", "$24,50", "", "", " Abarrotes ", "2,5", "", "Granel"}), // 6
        cellsOf({"A2", "Arroz otra vez", "30"}),                                               // 7
        cellsOf({"A3", "Frijol", "30", "x"}),                                                  // 8
        cellsOf({"A3", "Frijol", "30", "", "y"}),                                              // 9
        cellsOf({"A3", "Frijol", "30", "", "", "", "abc"}),                                    // 10
        cellsOf({"A3", "Frijol", "30", "", "", "", "", "?"}),                                  // 11
        cellsOf({"A3", "Frijol", "30", "", "", "", "", "", "docena"}),                         // 12
        cellsOf({"", "", "", ""}),             // 13: blank, passed over
        cellsOf({"A3", "Frijol"}),             // 14: price cell beyond the row's end
        cellsOf({"A3", "Frijol", "1.299,00"}), // 15
        cellsOf({"A3", "Frijol", "30", "-2", "27", "", "-3", "1", "pieza"}), // 16
    });
    const ImportValidation validation = validateImport(table, everyColumn);
    // One error per row, the first fault in a fixed order: row 2 lacks both code and description
    // but reports only the code. Zero and negative prices are both invalid. Row 7 is a duplicate
    // only because row 6 was accepted with A2; the refused rows 4 and 5 did not claim it. The
    // blank row 13 appears neither here nor among the accepted rows.
    const std::vector<ImportRowError> expected = {
        {2, std::nullopt, QStringLiteral("falta el código")},
        {3, QStringLiteral("A1"), QString::fromUtf8("falta la descripción")},
        {4, QStringLiteral("A2"), QString::fromUtf8("precio inválido")},
        {5, QStringLiteral("A2"), QString::fromUtf8("precio inválido")},
        {7, QStringLiteral("A2"), QString::fromUtf8("código repetido dentro del archivo")},
        {8, QStringLiteral("A3"), QString::fromUtf8("costo inválido")},
        {9, QStringLiteral("A3"), QString::fromUtf8("precio de mayoreo inválido")},
        {10, QStringLiteral("A3"), QString::fromUtf8("existencia inválida")},
        {11, QStringLiteral("A3"), QString::fromUtf8("mínimo inválido")},
        {12, QStringLiteral("A3"), QString::fromUtf8("tipo de venta inválido")},
        {14, QStringLiteral("A3"), QString::fromUtf8("precio inválido")},
        {15, QStringLiteral("A3"), QString::fromUtf8("precio inválido")},
    };
    EXPECT_EQ(validation.errors, expected);
    // Counts rows 2 to 16, blank row included: 12 errors, 2 accepted rows and 1 blank make 15.
    EXPECT_EQ(validation.dataRows, 15);
    // Errors in single rows do not reject the file, even when they outnumber the good rows.
    EXPECT_FALSE(validation.rejectedWhole());

    // Fields not set here must keep their defaults, so the comparison also shows that empty cells
    // leave them untouched. The blanks around " A2 " and " Abarrotes " are gone, and $24,50 has
    // become 2450.
    ImportRow rice;
    rice.row = 6;
    rice.code = QStringLiteral("A2");
    rice.description = QStringLiteral("Arroz 1 kg");
    rice.price = 2450;
    rice.department = QStringLiteral("Abarrotes");
    rice.stock = 2.5;
    rice.unit = QStringLiteral("kg");
    // Cost and stock may be negative where the price may not: -2 becomes -200 cents and stock
    // stays -3.
    ImportRow beans;
    beans.row = 16;
    beans.code = QStringLiteral("A3");
    beans.description = QStringLiteral("Frijol");
    beans.price = 3000;
    beans.cost = -200;
    // Set because the cell held a value; the rice row, whose cost cell is empty, leaves it at its
    // default. minStockGiven works the same way for the minimum.
    beans.costGiven = true;
    beans.wholesalePrice = 2700;
    beans.stock = -3;
    beans.minStock = 1;
    beans.minStockGiven = true;
    beans.unit = QStringLiteral("unit");
    // Compares whole rows in order, so accepted rows must keep the order of the table.
    EXPECT_EQ(validation.rows, (std::vector<ImportRow>{rice, beans}));
}

TEST(ImportValidation, refusesAWholeFileOnlyForItsShapeOrSize)
{
    struct Case
    {
        const char *name;
        ImportTable table;
        ColumnMapping mapping;
        std::vector<ImportRowError> errors;
        int dataRows;
        std::size_t validRows;
    };
    // The null column takes the price out of the mapping. everyColumn is const, so the changed
    // mapping is a separate value and the other cases are not affected.
    const ColumnMapping noPrice = everyColumn.withColumn(ImportField::price, std::nullopt);
    // The limit is checked on both sides: 5000 rows are all taken, 5001 give no rows and a single
    // error on row 1. In that case dataRows still holds the real count, 5001, while a missing
    // required column leaves it at 0 although three rows are there. A lone header is neither an
    // error nor a row.
    const std::vector<Case> cases = {
        {"no rows",
         ImportTable(),
         everyColumn,
         {{1, std::nullopt, QString::fromUtf8("el archivo está vacío")}},
         0,
         0},
        {"no price column",
         rowsOfCount(3),
         noPrice,
         {{1, std::nullopt,
           QString::fromUtf8(
               "el archivo debe traer columnas de código, descripción y precio (revisa el encabezado)")}},
         0,
         0},
        {"only the header", rowsOfCount(0), everyColumn, {}, 0, 0},
        {"the most rows taken", rowsOfCount(5000), everyColumn, {}, 5000, 5000},
        {"one row too many",
         rowsOfCount(5001),
         everyColumn,
         {{1, std::nullopt,
           QString::fromUtf8("el archivo trae 5001 renglones; el máximo por importación es 5000")}},
         5001,
         0},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        const ImportValidation validation = validateImport(item.table, item.mapping);
        EXPECT_EQ(validation.errors, item.errors);
        EXPECT_EQ(validation.dataRows, item.dataRows);
        EXPECT_EQ(validation.rows.size(), item.validRows);
        // Holds in this table because each error listed here concerns the whole file; an error in
        // a single row leaves rejectedWhole false.
        EXPECT_EQ(validation.rejectedWhole(), !item.errors.empty());
    }
}

TEST(ImportValidation, anEarlierRefusedRowDoesNotBlockItsCode)
{
    // Row 2 fails on its price and so does not claim B1. Row 3 then takes the code, and row 4 is
    // the duplicate.
    const ImportValidation validation =
        validateImport(withHeader({cellsOf({"B1", "Pan", "gratis"}), cellsOf({"B1", "Pan", "3"}),
                                   cellsOf({"B1", "Pan", "4"})}),
                       everyColumn);
    ASSERT_EQ(validation.rows.size(), 1U);
    EXPECT_EQ(validation.rows.front().row, 3);
    EXPECT_EQ(validation.rows.front().price, 300);
    ASSERT_EQ(validation.errors.size(), 2U);
    EXPECT_EQ(validation.errors[1].row, 4);
    EXPECT_EQ(validation.errors[1].message, QString::fromUtf8("código repetido dentro del archivo"));
}

// Characters nobody sees are not part of a code: a code written with a byte-order mark, a NUL or a
// zero-width space is the code without them, so it meets the same code elsewhere in the file.
TEST(ImportValidation, cleansInvisibleCharactersFromCodes)
{
    // The rows are numbered 2 to 7. The length 5 keeps the NUL in the second code, as fromUtf16
    // would otherwise stop in front of it. The fifth code consists of invisible characters only,
    // and the blank in "75 04" is a visible character that must survive.
    const ImportTable table = withHeader({
        {QStringLiteral("\ufeff7503"), QStringLiteral("Frijol"), QStringLiteral("30")},
        {QString::fromUtf16(u"7501\u0000", 5), QStringLiteral("Leche"), QStringLiteral("25")},
        {QStringLiteral("75\u200b02"), QStringLiteral("Arroz"), QStringLiteral("20")},
        {QStringLiteral("7503"), QStringLiteral("Frijol otra vez"), QStringLiteral("31")},
        {QStringLiteral("\ufeff\u200b"), QStringLiteral("Nada"), QStringLiteral("1")},
        {QStringLiteral("75 04"), QStringLiteral("Sal"), QStringLiteral("9")},
    });
    const ImportValidation validation = validateImport(table, everyColumn);
    std::vector<QString> codes;
    for (const ImportRow &row : validation.rows) {
        codes.push_back(row.code);
    }
    // Accepted codes are stored without the invisible characters, not merely compared without
    // them.
    EXPECT_EQ(codes, (std::vector<QString>{QStringLiteral("7503"), QStringLiteral("7501"),
                                           QStringLiteral("7502"), QStringLiteral("75 04")}));
    // Row 5 meets the cleaned code of row 2, and row 6 has nothing left after cleaning, so it
    // counts as having no code and its error carries none.
    const std::vector<ImportRowError> errors = {
        {5, QStringLiteral("7503"), QString::fromUtf8("código repetido dentro del archivo")},
        {6, std::nullopt, QString::fromUtf8("falta el código")}};
    EXPECT_EQ(validation.errors, errors);
}

// The shop's own currency around a figure is decoration; another currency refuses the row with its
// reason, whichever money column it stands in.
TEST(ImportValidation, refusesAnAmountInAnotherCurrencyWithItsReason)
{
    struct Row
    {
        const char *price;
        const char *cost;
        const char *wholesale;
        std::optional<qint64> costCents;
        // Null means that the row must be accepted with costCents as its cost; otherwise it is the
        // exact message of the one expected error.
        const char *refusal;
    };
    // The message names the column and the currency mark found in the cell; the mark keeps its
    // spelling, as in "dll" and "dólares", though "usd" is shown as USD. A word that is no
    // currency gets another message, which asks for the figure alone. "IVA incluido" after a
    // figure is accepted, while "+ IVA" is refused because the tax is still to be added.
    const Row rows[] = {
        {"20", "USD 10", "", std::nullopt, "costo en otra moneda (USD): captúralo en pesos"},
        {"20", "10 usd", "", std::nullopt, "costo en otra moneda (USD): captúralo en pesos"},
        {"20", "US$ 10", "", std::nullopt, "costo en otra moneda (US$): captúralo en pesos"},
        {"20", "10 dólares", "", std::nullopt, "costo en otra moneda (dólares): captúralo en pesos"},
        {"20", "\u20ac 3,50", "", std::nullopt, "costo en otra moneda (\u20ac): captúralo en pesos"},
        {"EUR 20", "10", "", std::nullopt, "precio en otra moneda (EUR): captúralo en pesos"},
        {"20", "10", "18 CAD", std::nullopt, "precio de mayoreo en otra moneda (CAD): captúralo en pesos"},
        {"20", "MXN 12.50", "", 1250, nullptr},
        {"20", "$ 12,50", "", 1250, nullptr},
        {"20", "12 pesos", "", 1200, nullptr},
        {"20", "12.50 M.N.", "", 1250, nullptr},
        {"20", "MX$ 12", "", 1200, nullptr},
        {"20", "$11.60 IVA incluido", "", 1160, nullptr},
        {"20", "MXN$ 10", "", 1000, nullptr},
        {"20", "50 centavos", "", 50, nullptr},
        {"20", "10 dll", "", std::nullopt, "costo en otra moneda (dll): captúralo en pesos"},
        {"20", "10 dollars", "", std::nullopt, "costo en otra moneda (dollars): captúralo en pesos"},
        {"20", "$10 US", "", std::nullopt, "costo en otra moneda (US): captúralo en pesos"},
        {"20", "US 10", "", std::nullopt, "costo en otra moneda (US): captúralo en pesos"},
        {"20", "10 U$S", "", std::nullopt, "costo en otra moneda (U$S): captúralo en pesos"},
        {"20", "10 aprox", "", std::nullopt, "costo con «aprox»: captura solo la cifra en pesos"},
        {"20", "$10 + IVA", "", std::nullopt, "costo con «IVA»: captura solo la cifra en pesos"},
        {"10 dll", "10", "", std::nullopt, "precio en otra moneda (dll): captúralo en pesos"},
        {"20", "10", "US 18", std::nullopt, "precio de mayoreo en otra moneda (US): captúralo en pesos"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.cost);
        const ImportValidation validation = validateImport(
            withHeader({cellsOf({"A1", "Arroz", row.price, row.cost, row.wholesale})}), everyColumn);
        if (row.refusal != nullptr) {
            // The table has one data row, so the error must be on row 2, and the row must not be
            // accepted as well.
            EXPECT_EQ(validation.errors, (std::vector<ImportRowError>{
                                             {2, QStringLiteral("A1"), QString::fromUtf8(row.refusal)}}));
            EXPECT_TRUE(validation.rows.empty());
        } else {
            EXPECT_TRUE(validation.errors.empty()) << validation.errors.front().message.toStdString();
            ASSERT_EQ(validation.rows.size(), 1U);
            EXPECT_EQ(validation.rows.front().cost, row.costCents);
        }
    }
}

// A sheet's rows keep the numbers they carry, whatever order they come in, and a cell stands where
// its own address puts it: a row numbered below 1 is no row of the sheet, and none lies past the
// sheet's last row, so the table never passes it. No row is lost without a word: a cell the sheet
// gives two values refuses its row with both.
TEST(ImportValidation, readsTheRowsOfASheetByTheirNumbers)
{
    // The cells carry no address, so their place comes from the row's number and their order:
    // code, description, price. The number is pasted in as text, which lets a case use 0 or -1.
    const auto row = [](const char *number, const char *code) {
        return QByteArray("<row r=\"") + number + "\"><c t=\"inlineStr\"><is><t>" + code
               + "</t></is></c><c t=\"inlineStr\"><is><t>Producto</t></is></c><c><v>10</v></c></row>";
    };
    // A row element whose number disagrees with its cells' own addresses.
    const auto addressed = [](const char *number, const char *cellRow, const char *code) {
        // cellRow goes into the addresses of all three cells, A, B and C, so the cells can claim
        // another row than the element around them.
        const QByteArray at(cellRow);
        return QByteArray("<row r=\"") + number + "\"><c r=\"A" + at + "\" t=\"inlineStr\"><is><t>" + code
               + "</t></is></c><c r=\"B" + at + "\" t=\"inlineStr\"><is><t>Producto</t></is></c><c r=\"C" + at
               + "\"><v>10</v></c></row>";
    };
    // These three titles are what guessMapping needs to find the columns, since no template is
    // given.
    const QByteArray header = R"(<row r="1"><c t="inlineStr"><is><t>Código</t></is></c>)"
                              R"(<c t="inlineStr"><is><t>Descripción</t></is></c>)"
                              R"(<c t="inlineStr"><is><t>Precio</t></is></c></row>)";
    struct Case
    {
        const char *name;
        QByteArray sheet;
        std::vector<std::pair<int, QString>> imported;
        std::vector<ImportRowError> errors;
    };
    // Results are expected in row order, so 5 then 3 comes out as 3, 5. Where addresses and row
    // numbers disagree the address wins: an element numbered 9 with cells at A2 to C2 is row 2.
    // Two equal values in one cell are no conflict. For three differing cells, replace() changes
    // description and price too, and the message names A3 and counts the other 2. The error
    // carries the code read first, C3.
    const std::vector<Case> cases = {
        {"5 then 3",
         header + row("5", "C5") + row("3", "C3"),
         {{3, QStringLiteral("C3")}, {5, QStringLiteral("C5")}},
         {}},
        {"3 twice",
         header + row("3", "C3") + row("3", "D3"),
         {},
         {{3, QStringLiteral("C3"),
           QString::fromUtf8("la hoja trae dos valores en la celda A3 («C3» y «D3»)")}}},
        {"3 twice, the same values",
         header + row("3", "C3") + row("3", "C3"),
         {{3, QStringLiteral("C3")}},
         {}},
        {"3 twice, three cells apart",
         header + row("3", "C3") + addressed("3", "3", "D3").replace("Producto", "Otro").replace("10", "12"),
         {},
         {{3, QStringLiteral("C3"),
           QString::fromUtf8(
               "la hoja trae dos valores en la celda A3 («C3» y «D3») y en 2 celdas más de este renglón")}}},
        {"every row numbered 2, cells addressed A2 to A4",
         header + addressed("2", "2", "C2") + addressed("2", "3", "C3") + addressed("2", "4", "C4"),
         {{2, QStringLiteral("C2")}, {3, QStringLiteral("C3")}, {4, QStringLiteral("C4")}},
         {}},
        {"rows numbered backwards, cells addressed forwards",
         header + addressed("9", "2", "C2") + addressed("5", "3", "C3"),
         {{2, QStringLiteral("C2")}, {3, QStringLiteral("C3")}},
         {}},
        {"a row numbered 0 whose cells carry their address",
         header + addressed("0", "2", "C2"),
         {{2, QStringLiteral("C2")}},
         {}},
        {"0", header + row("0", "C0") + row("2", "C2"), {{2, QStringLiteral("C2")}}, {}},
        {"-1", header + row("-1", "C-1") + row("2", "C2"), {{2, QStringLiteral("C2")}}, {}},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        const ImportTable table = readImportFile(xlsxWithSheet(item.sheet));
        const ImportValidation validation = validateImport(table, guessMapping(table, std::nullopt));
        EXPECT_EQ(validation.errors, item.errors);
        // Reduced to row number and code, the two things a misplaced row would get wrong.
        std::vector<std::pair<int, QString>> imported;
        for (const ImportRow &read : validation.rows) {
            imported.emplace_back(read.row, read.code);
        }
        EXPECT_EQ(imported, item.imported);
    }

    // The last row of a sheet, then a row above it: the table holds the sheet's rows and no more.
    const ImportTable full = readImportFile(xlsxWithSheet(header + row("1048576", "Z") + row("2", "C2")));
    EXPECT_EQ(full.rows().size(), 1048576U);
    // Index 1 is row 2, since the table counts from 0.
    EXPECT_EQ(full.rows()[1].front(), QStringLiteral("C2"));
    const ImportValidation validation = validateImport(full, guessMapping(full, std::nullopt));
    // All rows below the header count, empty ones too: 1048576 - 1 = 1048575. That is far above
    // 5000, so the file is refused as a whole although only two rows hold data.
    EXPECT_EQ(validation.dataRows, 1048575);
    EXPECT_TRUE(validation.rejectedWhole());
}
