/*
 * Encodes export documents with XlsxWriter and checks the workbook through programs that share
 * none of its code. XlsxWriterTest turns a document into bytes, saves them in a temporary
 * directory, runs a python script on the file and hands the script's JSON to the tests, which look
 * up sheets and cells in it. One test converts a workbook with LibreOffice instead and searches
 * the result as text. The serial, number and column-letter helpers are called directly, without a
 * workbook. Expected values depend on the fixture's fixed clock and time zone, and on the row
 * layout above each table.
 */
#include "exports/xlsx_writer.h"

#include "exports/export_labels.h"
#include "exports/xlsx_xml.h"
#include "readers.h"
#include "support/fake_clock.h"
#include "support/local_zone.h"
#include "support/test_files.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Prints one JSON object for the workbook path it is given; the keys used in these tests, such as
// entries, sheets and cells, are the ones it writes.
const QString readerScript = testFilePath(QStringLiteral("app/exports/xlsx_reader.py"));

// Builds a real PNG in memory, so the logo test needs no image file. The size is the caller's
// choice because the rows reserved for a logo are part of what that test checks.
QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    // The buffer writes straight into this array and keeps a pointer to it, so the array is
    // declared first and outlives the buffer.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Each test gets a new fixture, and so its own directory, clock and zone. The members are built in
// the order they are declared, which puts the zone in place before the clock. Within one test
// readBack may run several times: it overwrites the same file, but the earlier result has already
// been parsed into a separate object.
class XlsxWriterTest : public ::testing::Test
{
protected:
    // The workbook as python's zipfile and XML parser read it.
    QJsonObject readBack(const ExportDocument &document, const ExportBranding &branding = {})
    {
        // Encoding gives bytes only; the file exists because the script takes a path.
        const QByteArray bytes =
            XlsxWriter(ExportLabels::spanish(), clock).encodeDocument(document, branding);
        const QString path = readers::write(QDir(dir.path()), QStringLiteral("libro.xlsx"), bytes);
        const std::optional<QString> json = readers::run(readers::python(), {readerScript, path});
        // A fatal GoogleTest assertion needs a function returning void, so this records a plain
        // failure and returns an empty object. The test goes on after it, and its later checks may
        // fail for the same cause.
        if (!json) {
            ADD_FAILURE() << "python could not read the workbook";
            return {};
        }
        return QJsonDocument::fromJson(json->toUtf8()).object();
    }

    static QJsonObject sheet(const QJsonObject &book, int index)
    {
        return book[QStringLiteral("sheets")].toArray()[index].toObject();
    }

    // Gives a pair of strings: the cell's style, then its stored value. In these tests style 5 is
    // money, 6 is quantity and 12 is money in the totals row. A reference that the reader did not
    // report gives an empty array, which is how a blank cell is checked.
    static QJsonArray cell(const QJsonObject &sheetObject, const char *reference)
    {
        return sheetObject[QStringLiteral("cells")].toObject()[QString::fromLatin1(reference)].toArray();
    }

    // The generation line prints local time, so without a fixed zone its expected text would
    // change with the machine.
    LocalZone zone{"America/Mexico_City"};
    FakeClock clock; // 2025-03-07 12:04 in Mexico City
    // Removed with its contents when the fixture is destroyed, including the LibreOffice profile
    // made in the last test.
    QTemporaryDir dir;
};

// The columns argument must be at least 3: the three named kinds are not cut down to a smaller
// number, while the rows would be. A larger number pads the table; with 5, two integer columns
// follow, holding 7 in the first row and nothing in the second.
ExportTable salesTable(const QString &title, std::size_t columns = 3)
{
    std::vector<ExportColumn> kinds = {{QStringLiteral("Producto"), ExportColumnKind::text},
                                       {QStringLiteral("Importe"), ExportColumnKind::money},
                                       {QStringLiteral("Cantidad"), ExportColumnKind::quantity}};
    while (kinds.size() < columns) {
        kinds.push_back({QStringLiteral("Extra"), ExportColumnKind::integer});
    }
    // Money is given in cents, as an integer here and as a real in the next row, so both forms
    // pass through the writer: -5 becomes -0.05 and 123456.0 becomes 1234.56.
    ExportRow first = {QStringLiteral("Café"), qint64{-5}, 2.5};
    ExportRow second = {QStringLiteral("Pan"), 123456.0, 3.0};
    first.resize(columns, qint64{7});
    second.resize(columns, std::monostate{});
    // Starts with a blank in each column and fills in only the money total, 123456 - 5 = 123451
    // cents. The totals row must be as wide as the table.
    ExportRow totals(columns, std::monostate{});
    totals[1] = qint64{123451};
    return ExportTable(title, kinds, {first, second},
                       {.totals = totals, .notes = {QStringLiteral("Nota final")}});
}

} // namespace

// With no logo and no header lines the layout is at its shortest: heading on row 5, data on 6 and
// 7, totals on 8, a blank row 9 and the note on row 10. Every reference below follows from that
// count.
TEST_F(XlsxWriterTest, writesTypedCellsUnderAFrozenFilteredHeading)
{
    const QJsonObject book = readBack(ExportDocument::single(salesTable(QStringLiteral("Ventas"))));
    // Compared as an ordered list, so a part that is added, lost or moved fails the test. No logo
    // was given, hence no media or drawing part.
    const QJsonArray expectedEntries = {
        QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
        QStringLiteral("docProps/core.xml"),   QStringLiteral("xl/_rels/workbook.xml.rels"),
        QStringLiteral("xl/styles.xml"),       QStringLiteral("xl/worksheets/sheet1.xml"),
        QStringLiteral("xl/workbook.xml")};
    EXPECT_EQ(book[QStringLiteral("entries")].toArray(), expectedEntries);
    const QJsonObject first = sheet(book, 0);
    // Name, title, generation line, a blank row, then the heading on row 5.
    EXPECT_EQ(cell(first, "A1"), QJsonArray({QStringLiteral("1"), QStringLiteral("Lumaro")}));
    EXPECT_EQ(cell(first, "A2"), QJsonArray({QStringLiteral("2"), QStringLiteral("Ventas")}));
    EXPECT_EQ(cell(first, "A3"),
              QJsonArray({QStringLiteral("3"), QStringLiteral("Generado el 07/03/2025 12:04")}));
    // Five rows stay in place and A6 is the first cell that scrolls, so the heading remains
    // visible above the data.
    EXPECT_EQ(first[QStringLiteral("pane")].toArray(),
              QJsonArray({QStringLiteral("5"), QStringLiteral("A6"), QStringLiteral("frozen")}));
    EXPECT_EQ(cell(first, "B5"), QJsonArray({QStringLiteral("4"), QStringLiteral("Importe")}));
    EXPECT_EQ(cell(first, "B6"), QJsonArray({QStringLiteral("5"), QStringLiteral("-0.05")}));
    EXPECT_EQ(cell(first, "C6"), QJsonArray({QStringLiteral("6"), QStringLiteral("2.5")}));
    EXPECT_EQ(cell(first, "B7"), QJsonArray({QStringLiteral("5"), QStringLiteral("1234.56")}));
    EXPECT_EQ(cell(first, "C7"), QJsonArray({QStringLiteral("6"), QStringLiteral("3")}));
    // The totals row is bold and outside the filter; the note follows a blank row.
    EXPECT_EQ(cell(first, "B8"), QJsonArray({QStringLiteral("12"), QStringLiteral("1234.51")}));
    // The totals row has no value in its first column, and a blank value must not turn into a zero
    // or an empty text.
    EXPECT_TRUE(cell(first, "A8").isEmpty());
    EXPECT_EQ(cell(first, "A10"), QJsonArray({QStringLiteral("0"), QStringLiteral("Nota final")}));
    // Covers the heading and the two data rows only. If it reached row 8, sorting or filtering
    // would treat the totals as one more sale.
    EXPECT_EQ(first[QStringLiteral("autoFilter")].toString(), QStringLiteral("A5:C7"));
    EXPECT_EQ(first[QStringLiteral("dimension")].toString(), QStringLiteral("A1:C10"));
    // The filter range appears again as a defined name, with the sheet name quoted and the
    // references absolute; the two must stay in step.
    EXPECT_EQ(book[QStringLiteral("definedNames")].toArray(),
              QJsonArray({QStringLiteral("'Ventas'!$A$5:$C$7")}));
    EXPECT_EQ(first[QStringLiteral("orientation")].toString(), QStringLiteral("portrait"));
}

TEST_F(XlsxWriterTest, namesSheetsUniquelyWithinTheSpreadsheetRules)
{
    // It has 41 characters, more than the 31 a sheet name may have, and is used twice so that the
    // shortened names collide as well.
    const QString forty = QStringLiteral("Inventario de la sucursal centro de marzo");
    std::vector<ExportTable> tables = {salesTable(QStringLiteral("Ventas: d'hoy")),
                                       salesTable(QStringLiteral("Ventas")),
                                       salesTable(QStringLiteral("VENTAS")),
                                       salesTable(forty),
                                       salesTable(forty),
                                       salesTable(QStringLiteral("???"))};
    const QJsonObject book = readBack(ExportDocument(QStringLiteral("Cierre"), tables));
    // The colon and the apostrophe each become a space, which gives two spaces after the first
    // word. VENTAS gets a number because sheet names are compared without regard to case. The long
    // name is cut to 31 characters, and its repeat is cut to 27 so that the four characters of "
    // (2)" still fit. A title with nothing usable left falls back to its position, the sixth
    // sheet.
    const char *expected[] = {"Ventas  d hoy",
                              "Ventas",
                              "VENTAS (2)",
                              "Inventario de la sucursal centr",
                              "Inventario de la sucursal c (2)",
                              "Hoja6"};
    for (int index = 0; index < 6; ++index) {
        EXPECT_EQ(sheet(book, index)[QStringLiteral("name")].toString(), QString::fromUtf8(expected[index]));
    }
    // With several tables each sheet's title names the document too.
    EXPECT_EQ(cell(sheet(book, 1), "A2")[1].toString(), QStringLiteral("Cierre · Ventas"));
}

// Two sheets share one stored image, yet each has a drawing part of its own, so the package should
// hold image1 once and reach drawing2. The second table has no rows, which also tests the ranges
// of an empty table.
TEST_F(XlsxWriterTest, aLogoMovesTheHeadingDownAndEverySheetDrawsTheOneImage)
{
    ExportBranding branding;
    branding.logoPng = pngOf(144, 72);
    branding.headerLines = {QStringLiteral("RFC XAXX010101000")};
    const QJsonObject book =
        readBack(ExportDocument(QStringLiteral("Dos"),
                                {salesTable(QStringLiteral("Uno")),
                                 ExportTable(QStringLiteral("Sin filas"),
                                             {{QStringLiteral("A"), ExportColumnKind::text}}, {})}),
                 branding);
    const QJsonArray entries = book[QStringLiteral("entries")].toArray();
    EXPECT_TRUE(entries.contains(QStringLiteral("xl/media/image1.png")));
    EXPECT_TRUE(entries.contains(QStringLiteral("xl/drawings/drawing2.xml")));
    const QJsonObject second = sheet(book, 1);
    EXPECT_TRUE(second[QStringLiteral("drawing")].toBool());
    // Three logo rows, name, one detail line, title, generation line, gap: the heading is row 9.
    EXPECT_EQ(second[QStringLiteral("pane")].toArray()[0].toString(), QStringLiteral("9"));
    // Without data rows the range shrinks to the heading cell alone instead of ending above its
    // own start.
    EXPECT_EQ(second[QStringLiteral("autoFilter")].toString(), QStringLiteral("A9:A9"));
    EXPECT_EQ(second[QStringLiteral("dimension")].toString(), QStringLiteral("A1:A9"));

    // A logo that is not a PNG is left out, and the export still succeeds: no image part, no
    // drawing, and a workbook python can read.
    branding.logoPng = QByteArray("\xFF\xD8\xFF\xE0 not a png at all, a jpeg header");
    const QJsonObject plain = readBack(ExportDocument::single(salesTable(QStringLiteral("Uno"))), branding);
    EXPECT_FALSE(plain[QStringLiteral("entries")].toArray().contains(QStringLiteral("xl/media/image1.png")));
    EXPECT_FALSE(sheet(plain, 0)[QStringLiteral("drawing")].toBool());
}

// Column 0 holds 100 characters and is held at the upper limit of 60. Column 1 has a one-letter
// heading over an empty value and gets the lower limit of 8. The date-time column gets 18, and
// this seven-column sheet turns to landscape.
TEST_F(XlsxWriterTest, widthsAndOrientationFollowTheContent)
{
    const QString hundred(100, QLatin1Char('x'));
    ExportTable wide(QStringLiteral("Ancha"),
                     {{QStringLiteral("Texto"), ExportColumnKind::text},
                      {QStringLiteral("B"), ExportColumnKind::text},
                      {QStringLiteral("C"), ExportColumnKind::text},
                      {QStringLiteral("D"), ExportColumnKind::text},
                      {QStringLiteral("E"), ExportColumnKind::text},
                      {QStringLiteral("F"), ExportColumnKind::text},
                      {QStringLiteral("Fecha"), ExportColumnKind::dateTime}},
                     {{hundred, QString(), QString(), QString(), QString(), QString(),
                       QDateTime(QDate(1900, 1, 1), QTime(12, 0))}});
    const QJsonObject book = readBack(ExportDocument::single(wide));
    const QJsonObject first = sheet(book, 0);
    EXPECT_EQ(first[QStringLiteral("orientation")].toString(), QStringLiteral("landscape"));
    EXPECT_EQ(first[QStringLiteral("widths")].toArray()[0].toString(), QStringLiteral("60.0"));
    EXPECT_EQ(first[QStringLiteral("widths")].toArray()[1].toString(), QStringLiteral("8.0"));
    EXPECT_EQ(first[QStringLiteral("widths")].toArray()[6].toString(), QStringLiteral("18.0"));
    // Serials count days from 1899-12-30, so 1 January 1900 is 2 and noon adds 0.5.
    EXPECT_EQ(cell(first, "G6"), QJsonArray({QStringLiteral("8"), QStringLiteral("2.50000000")}));
}

TEST_F(XlsxWriterTest, textWithCharactersXmlForbidsStillOpens)
{
    // Holds two control characters, a surrogate without its partner and a noncharacter, all
    // outside what XML 1.0 allows. The literal is split after \x01 because a following b would be
    // read as another hexadecimal digit.
    const QString hostile = QStringLiteral("a\x01"
                                           "b\u000B"
                                           "c")
                            + QChar(0xD800) + QStringLiteral("d") + QChar(0xFFFE)
                            + QStringLiteral("<&\"'>\t😀");
    const QJsonObject book = readBack(ExportDocument::single(
        ExportTable(hostile, {{QStringLiteral("T"), ExportColumnKind::text}}, {{hostile}})));
    // Forbidden characters disappear one by one while the rest survives: markup characters come
    // back unescaped, and the tab and the emoji, a proper surrogate pair, are kept. The same text
    // is the table's title, so the sheet name and title row had to be readable too.
    EXPECT_EQ(cell(sheet(book, 0), "A6")[1].toString(), QStringLiteral("abcd<&\"'>\t😀"));
}

TEST(XlsxXml, serialsAndNumbers)
{
    struct Row
    {
        const char *name;
        QString actual;
        const char *expected;
    };
    // A day's serial ignores the hour, so 23:00 still gives 2. The 999 milliseconds would show as
    // 2.00001156 if they were kept. Column letters have no zero digit: 26 single letters and 676
    // pairs end at 702, so 703 starts the triples. Not-a-number is written as 0 because a cell
    // cannot store it as a number.
    const Row rows[] = {
        {"date-time at noon", serialDateTime(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), "2.50000000"},
        {"date before the epoch day", serialDateTime(QDateTime(QDate(1899, 12, 31), QTime(6, 0))),
         "1.25000000"},
        {"milliseconds dropped", serialDateTime(QDateTime(QDate(1900, 1, 1), QTime(0, 0, 0, 999))),
         "2.00000000"},
        {"date", QString::number(serialDay(QDateTime(QDate(1900, 1, 1), QTime(23, 0)))), "2"},
        {"whole real", numberText(3.0), "3"},
        {"shortest real", numberText(0.1), "0.1"},
        {"not a number", numberText(std::nan("")), "0"},
        {"column 27", columnLetters(27), "AA"},
        {"column 702", columnLetters(702), "ZZ"},
        {"column 703", columnLetters(703), "AAA"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.actual, QString::fromUtf8(row.expected));
    }
}

// A second reader, a real spreadsheet program, confirms that the number formats are understood and
// not merely present in the XML.
TEST_F(XlsxWriterTest, libreOfficeReadsTheValuesAndFormats)
{
    if (!readers::installed(QStringLiteral("soffice"))) {
        GTEST_SKIP()
            << "LibreOffice (soffice) no está instalado: scripts/install-deps instala libreoffice-calc-nogui";
    }
    // The two percent kinds differ in scale: percent holds a fraction, 0.155 for 15.5 %, while
    // percentPoints holds 15.5 itself. Neither value may be rescaled on the way, so both are
    // searched for below.
    ExportTable dated(QStringLiteral("Fechas"),
                      {{QStringLiteral("Día"), ExportColumnKind::date},
                       {QStringLiteral("Avance"), ExportColumnKind::percent}},
                      {{QDateTime(QDate(2025, 3, 5), QTime(0, 0)), 0.155}});
    ExportTable points(QStringLiteral("Puntos"),
                       {{QStringLiteral("Margen"), ExportColumnKind::percentPoints}}, {{15.5}});
    const ExportDocument document(QStringLiteral("Tres"),
                                  {salesTable(QStringLiteral("Ventas")), dated, points});
    const QString path =
        readers::write(QDir(dir.path()), QStringLiteral("tres.xlsx"),
                       XlsxWriter(ExportLabels::spanish(), clock).encodeDocument(document, {}));
    // Converted to flat OpenDocument, LibreOffice writes the values and the formats it read.
    const QString profile =
        QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("perfil"));
    // A profile inside the temporary directory keeps the run apart from a LibreOffice that is
    // already open and from the user's settings. The result takes the input's base name, so
    // tres.xlsx becomes tres.fods.
    ASSERT_TRUE(readers::run(QStringLiteral("soffice"),
                             {profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                              QStringLiteral("fods"), QStringLiteral("--outdir"), dir.path(), path}));
    QFile converted(dir.filePath(QStringLiteral("tres.fods")));
    ASSERT_TRUE(converted.open(QIODevice::ReadOnly));
    const QString flat = QString::fromUtf8(converted.readAll());
    for (const char *expected :
         {R"(office:value="-0.05")", R"(office:value="1234.56")", R"(office:date-value="2025-03-05")",
          R"(office:value="0.155")", R"(office:value="15.5")", "Ventas", "Fechas", "Puntos"}) {
        EXPECT_TRUE(flat.contains(QString::fromUtf8(expected))) << expected;
    }
    // LibreOffice without a window writes no view settings, so the frozen heading row is checked in
    // the package's own sheet view (the zip-reading test above), not here.
    EXPECT_TRUE(flat.contains(QStringLiteral("number:percentage-style")));
    EXPECT_TRUE(flat.contains(QStringLiteral("<number:text>$</number:text>")));
}
