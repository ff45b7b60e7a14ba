/*
 * Pins down the text and structure that exports are made of before any file is written. Most tests
 * walk a table of inputs with the exact text expected, with SCOPED_TRACE naming the row that
 * fails. They cover the shape of tables and documents, numbers, dates, file name slugs, cells by
 * column kind, the business heading, the conversion of reports and the labels by language.
 */
#include "exports/export_text.h"

#include "data/reports/report_types.h"
#include "domain/base/errors.h"
#include "domain/business/business_settings.h"
#include "exports/export_document.h"
#include "exports/export_labels.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// The width errors below quote this column count, so another column here changes the expected
// messages.
const std::vector<ExportColumn> threeColumns = {{QStringLiteral("Código"), ExportColumnKind::text},
                                                {QStringLiteral("Precio"), ExportColumnKind::money},
                                                {QStringLiteral("Piezas"), ExportColumnKind::integer}};

} // namespace

TEST(ExportTable, refusesRowsAndTotalsOfTheWrongWidth)
{
    // A table may have no rows at all; only rows of the wrong width are refused.
    EXPECT_NO_THROW(ExportTable(QStringLiteral("Vacía"), threeColumns, {}));
    try {
        const ExportTable fourCells(QStringLiteral("Ventas"), threeColumns,
                                    {{QStringLiteral("a"), qint64{1}, qint64{2}},
                                     {QStringLiteral("b"), qint64{1}, qint64{2}, qint64{3}}});
        FAIL() << "a row of four cells was accepted";
    } catch (const ArgumentError &error) {
        // Rows are numbered from zero: the first row fits, and the second, with four cells, is
        // reported as row 1.
        EXPECT_EQ(error.userMessage(), QStringLiteral("El renglón 1 tiene 4 celdas y la tabla 3 columnas"));
    }
    try {
        const ExportTable shortTotals(QStringLiteral("Ventas"), threeColumns, {},
                                      {.totals = ExportRow{qint64{1}}});
        FAIL() << "a totals row of one cell was accepted";
    } catch (const ArgumentError &error) {
        // Totals need a cell for each column, even when only one of them holds a sum.
        EXPECT_EQ(error.userMessage(), QStringLiteral("El renglón de totales no tiene 3 celdas"));
    }
    try {
        const ExportDocument empty(QStringLiteral("Nada"), {});
        FAIL() << "a document without tables was accepted";
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.userMessage(), QStringLiteral("Un documento a exportar necesita al menos una tabla"));
    }
}

TEST(ExportText, formatsNumbersAndDates)
{
    const QDateTime when(QDate(2025, 3, 5), QTime(9, 4, 30));
    struct Row
    {
        const char *name;
        // The calls run while the table is being filled, before the loop starts, so an exception
        // in one of them carries no row name.
        QString actual;
        const char *expected;
    };
    // Pesos are given in cents: -123456 is -$1,234.56, with the sign before the symbol. Quantities
    // keep up to three decimals without trailing zeros, so 2.0004 reads 2, and minus zero loses
    // its sign. formatPercent takes a fraction, where 1 is 100.0 %, while formatPercentPoints
    // takes points, where 7 is 7.0 %. Times drop the seconds.
    const Row rows[] = {
        {"zero pesos", formatPesos(0), "$0.00"},
        {"minus five cents", formatPesos(-5), "-$0.05"},
        {"a million pesos", formatPesos(100000000), "$1,000,000.00"},
        {"grouped negative pesos", formatPesos(-123456), "-$1,234.56"},
        {"integer rounds half away from zero", formatInteger(-1234.5), "-1,235"},
        {"quantity zero", formatQuantity(0), "0"},
        {"quantity minus zero", formatQuantity(-0.0), "0"},
        {"quantity with decimals", formatQuantity(1.25), "1.25"},
        {"quantity below a thousandth", formatQuantity(0.0004), "0"},
        {"quantity near a whole", formatQuantity(2.0004), "2"},
        {"fraction as percent", formatPercent(1), "100.0 %"},
        {"points as percent", formatPercentPoints(7), "7.0 %"},
        {"iso date", isoDate(when), "2025-03-05"},
        {"date", formatDate(when), "05/03/2025"},
        {"date and time", formatDateTime(when), "05/03/2025 09:04"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.actual, QString::fromUtf8(row.expected));
    }
}

TEST(ExportText, slugifiesTitlesForFileNames)
{
    struct Row
    {
        const char *title;
        const char *slug;
    };
    // Accents are dropped, letters lowered, and each run of other characters becomes one hyphen,
    // with none left at the ends: the spaces and emoji between "Pingüino" and "ÜBER" give
    // pinguino-uber. A title with nothing usable falls back to "exportacion", so a file name is
    // never empty.
    const Row rows[] = {{"Ventas del día (Centro)", "ventas-del-dia-centro"},
                        {"Ñandú", "nandu"},
                        {"", "exportacion"},
                        {"¡¿…?!", "exportacion"},
                        {"  Pingüino 😀 ÜBER ", "pinguino-uber"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.title);
        EXPECT_EQ(slugify(QString::fromUtf8(row.title)), QString::fromUtf8(row.slug));
    }
}

TEST(ExportText, formatsCellsByTheirColumnKind)
{
    const QDateTime when(QDate(2025, 3, 5), QTime(14, 7));
    struct Row
    {
        const char *name;
        ExportColumnKind kind;
        ExportCell value;
        const char *expected;
    };
    // A money cell may hold a real number of cents: 1234.5 rounds to 1235 and prints $12.35. Text
    // in a money column and a number in a date column are printed as they are, and an empty cell
    // gives an empty string.
    const Row rows[] = {
        {"money from real cents rounds", ExportColumnKind::money, 1234.5, "$12.35"},
        {"text in a money column stays", ExportColumnKind::money, QStringLiteral("n/d"), "n/d"},
        {"empty cell", ExportColumnKind::integer, std::monostate{}, ""},
        {"date-time", ExportColumnKind::dateTime, when, "05/03/2025 14:07"},
        {"date", ExportColumnKind::date, when, "05/03/2025"},
        {"number in a date column prints as text", ExportColumnKind::date, qint64{42}, "42"},
        {"percent", ExportColumnKind::percent, 0.155, "15.5 %"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(formatCell({QStringLiteral("c"), row.kind}, row.value), QString::fromUtf8(row.expected));
    }
    // A date in a money column is refused, unlike text, which passes through.
    EXPECT_THROW(formatCell({QStringLiteral("Precio"), ExportColumnKind::money}, when), ArgumentError);
}

TEST(ExportBranding, headerLinesComeFromTheFilledProfileFields)
{
    BusinessSettings settings =
        BusinessSettings::defaultsFor(BusinessType::other, QStringLiteral("Abarrotes Lupita"));
    settings.profile.taxId = QStringLiteral("LUPA800101ABC");
    settings.profile.phone = QStringLiteral("555 123 4567");
    ExportBranding branding = brandingFromSettings(settings);
    EXPECT_EQ(branding.businessName, QStringLiteral("Abarrotes Lupita"));
    EXPECT_EQ(branding.headerLines,
              QStringList({QStringLiteral("RFC LUPA800101ABC"), QStringLiteral("Tel. 555 123 4567")}));

    // A cleared field takes its whole line away, so no bare "RFC" or "Tel." label remains.
    settings.profile.taxId.clear();
    settings.profile.phone.clear();
    EXPECT_TRUE(brandingFromSettings(settings).headerLines.isEmpty());
    // Without any settings, the product name takes the place of the business name.
    EXPECT_EQ(brandingFor(std::nullopt).businessName, QStringLiteral("Lumaro"));
}

TEST(ExportReports, aDateColumnTakesTheTimeOfDayWhenAnyValueHasOne)
{
    const QDate day(2025, 3, 5);
    // The first row is always at midnight, so the column kind depends on the second row alone.
    const auto tableWith = [&](const QTime &second) {
        ReportTable report{QStringLiteral("ventas-diarias"),
                           QStringLiteral("Ventas por día"),
                           {{QStringLiteral("dia"), QStringLiteral("Día"), ColumnKind::date},
                            {QStringLiteral("avance"), QStringLiteral("Avance"), ColumnKind::percent}},
                           {{QDateTime(day, QTime(0, 0)), 12.5}, {QDateTime(day.addDays(1), second), 3.0}}};
        return exportTableFromReport(report);
    };
    const ExportTable midnight = tableWith(QTime(0, 0));
    EXPECT_EQ(midnight.columns()[0].kind, ExportColumnKind::date);
    // Report percentages are already points, 12.5 meaning 12.5 %, so they must not become the
    // fraction kind, which would multiply them by a hundred.
    EXPECT_EQ(midnight.columns()[1].kind, ExportColumnKind::percentPoints);
    EXPECT_EQ(midnight.fileName(), QStringLiteral("ventas-diarias"));
    // A single second past midnight in one row is enough to turn the whole column into date and
    // time.
    EXPECT_EQ(tableWith(QTime(0, 0, 1)).columns()[0].kind, ExportColumnKind::dateTime);

    // With several reports in one document, the file name comes from the document's title and not
    // from a report.
    const ExportDocument panorama = exportDocumentFromReports(QStringLiteral("Panorama"), {ReportTable{}});
    EXPECT_EQ(panorama.fileName(), QStringLiteral("panorama"));
}

TEST(ExportLabels, followTheLanguageCode)
{
    // Case and region are ignored, so EN_us is English. An empty or unknown code falls back to
    // Spanish.
    EXPECT_EQ(ExportLabels::forLanguage(QStringLiteral("EN_us")).page(2, 5), QStringLiteral("Page 2 of 5"));
    EXPECT_EQ(ExportLabels::forLanguage(QString()).page(2, 5), QStringLiteral("Página 2 de 5"));
    EXPECT_EQ(ExportLabels::forLanguage(QStringLiteral("fr")).failed(QStringLiteral("x")),
              QStringLiteral("No se pudo exportar: x"));
    EXPECT_EQ(ExportLabels::english().noRows(), QStringLiteral("No rows"));
}
