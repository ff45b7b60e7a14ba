/*
 * Encodes tables as PDF and reads them back with poppler's tools, so the checks see the text and
 * page size that a reader would get. In the fixture, write() saves the encoded document and
 * returns its path, which text(), info() and pages() hand to pdftotext or pdfinfo. The last two
 * tests need no tools: they call the character replacement and the column width rule directly.
 */
#include "exports/pdf_table_writer.h"

#include "exports/export_labels.h"
#include "exports/pdf_text.h"
#include "readers.h"
#include "support/fake_clock.h"
#include "support/local_zone.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

class PdfTableWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both tools are needed, so the lack of either one skips the test before anything is
        // encoded.
        if (!readers::installed(QStringLiteral("pdftotext"))
            || !readers::installed(QStringLiteral("pdfinfo"))) {
            GTEST_SKIP()
                << "pdftotext/pdfinfo no están instalados: scripts/install-deps instala poppler-utils";
        }
    }

    QString write(const ExportDocument &document, const ExportBranding &branding = {},
                  const ExportLabels &labels = ExportLabels::spanish())
    {
        const QByteArray bytes = PdfTableWriter(labels, clock).encodeDocument(document, branding);
        // Kept for a look by eye when asked for.
        if (const QString sheets = qEnvironmentVariable("LUMARO_SHEETS_DIR"); !sheets.isEmpty()) {
            // The copy is named after the running test, so several write() calls in one test share
            // that name.
            const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
            readers::write(QDir(sheets), QString::fromUtf8(test->name()) + QStringLiteral(".pdf"), bytes);
        }
        // The file name is the same on each call, so a test must finish reading one document
        // before it writes the next.
        return readers::write(QDir(dir.path()), QStringLiteral("reporte.pdf"), bytes);
    }

    static QString text(const QString &path)
    {
        // -layout keeps the cells of a row on one line, and the final "-" sends the text to
        // standard output. A failed run gives an empty string, on which the checks for expected
        // text fail.
        return readers::run(QStringLiteral("pdftotext"),
                            {QStringLiteral("-layout"), path, QStringLiteral("-")})
            .value_or(QString());
    }

    static QString info(const QString &path)
    {
        return readers::run(QStringLiteral("pdfinfo"), {path}).value_or(QString());
    }

    static int pages(const QString &path)
    {
        const QRegularExpressionMatch found =
            QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info(path));
        // -1 stands for a missing page count, so it cannot be mistaken for a real number of pages.
        return found.hasMatch() ? found.captured(1).toInt() : -1;
    }

    // The generation time in the heading, 07/03/2025 12:04, is the fake clock's default moment
    // read in this zone; changing either one changes that text.
    LocalZone zone{"America/Mexico_City"};
    FakeClock clock;
    QTemporaryDir dir;
};

// Needs at least three columns: the three headings are always there, and a smaller count would cut
// the rows below that width, which ExportTable refuses.
ExportTable productsTable(int rows, std::size_t columns = 3)
{
    std::vector<ExportColumn> kinds = {{QStringLiteral("Descripción"), ExportColumnKind::text},
                                       {QStringLiteral("Precio"), ExportColumnKind::money},
                                       {QStringLiteral("Existencia"), ExportColumnKind::quantity}};
    while (kinds.size() < columns) {
        kinds.push_back({QStringLiteral("Col") + QString::number(kinds.size()), ExportColumnKind::integer});
    }
    std::vector<ExportRow> data;
    for (int row = 0; row < rows; ++row) {
        // Prices are in cents and rise by one per row, so the first product costs 1050, printed as
        // $10.50.
        ExportRow cells = {QStringLiteral("Producto %1").arg(row + 1), qint64{1050 + row}, 1.5};
        // Columns beyond the third are whole numbers that repeat the row index, matching the
        // integer headings added above.
        cells.resize(columns, qint64{row});
        data.push_back(std::move(cells));
    }
    return ExportTable(QStringLiteral("Productos"), kinds, std::move(data));
}

} // namespace

TEST_F(PdfTableWriterTest, aLongTableRunsOverPagesWithItsHeadingAndFooters)
{
    const QString path = write(ExportDocument(QStringLiteral("Catálogo – marzo…"), {productsTable(500)},
                                              QStringLiteral("Sucursal Centro")));
    const int count = pages(path);
    // Must stop the test when it fails, because the second page is indexed further down.
    ASSERT_GT(count, 5);
    const QString all = text(path);
    // pdftotext ends each page with a form feed, so the piece after the last one is empty and has
    // to be skipped for the count to match.
    const QStringList sheets = all.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(sheets.size(), count);
    // The dash and the ellipsis of the title arrive in their plain forms, as toPdfText replaces
    // them.
    EXPECT_TRUE(sheets.first().contains(QStringLiteral("Catálogo - marzo...")));
    EXPECT_TRUE(sheets.first().contains(QStringLiteral("Generado el 07/03/2025 12:04")));
    EXPECT_TRUE(sheets.first().contains(QStringLiteral("Sucursal Centro")));
    for (int page = 0; page < count; ++page) {
        SCOPED_TRACE(page + 1);
        EXPECT_TRUE(
            sheets[page].contains(QStringLiteral("Lumaro · Página %1 de %2").arg(page + 1).arg(count)));
        // The column headings are repeated on each page, not just on the first.
        EXPECT_TRUE(sheets[page].contains(QStringLiteral("Descripción")));
    }
    // Later pages carry a short running title in place of the full heading with its generation
    // date.
    EXPECT_TRUE(sheets[1].contains(QStringLiteral("Lumaro · Catálogo - marzo...")));
    EXPECT_FALSE(sheets[1].contains(QStringLiteral("Generado el")));
    EXPECT_TRUE(all.contains(QStringLiteral("Producto 500")));
    EXPECT_TRUE(all.contains(QStringLiteral("$10.50")));
    // Letter size in points, upright: 8.5 by 11 inches at 72 points each.
    EXPECT_TRUE(info(path).contains(QStringLiteral("612 x 792")));
}

TEST_F(PdfTableWriterTest, sectionsEmptyTablesAndLandscape)
{
    ExportTable empty(
        QStringLiteral("Devoluciones"), {{QStringLiteral("Folio"), ExportColumnKind::text}}, {},
        {.subtitle = QStringLiteral("Ninguna en el periodo"), .notes = {QStringLiteral("Revisado")}});
    // Seven columns make the page turn on its side, hence 792 x 612 below, and the one-column
    // table shares that document.
    const QString path = write(ExportDocument(QStringLiteral("Corte"), {productsTable(3, 7), empty}));
    const QString all = text(path);
    EXPECT_TRUE(all.contains(QStringLiteral("Productos")));
    EXPECT_TRUE(all.contains(QStringLiteral("Ninguna en el periodo")));
    EXPECT_TRUE(all.contains(QStringLiteral("Sin renglones")));
    EXPECT_TRUE(all.contains(QStringLiteral("Revisado")));
    EXPECT_TRUE(info(path).contains(QStringLiteral("792 x 612")));

    // One table: the document's heading stands for the table's own title and subtitle.
    ExportTable alone(QStringLiteral("Título propio"), {{QStringLiteral("Folio"), ExportColumnKind::text}},
                      {}, {.subtitle = QStringLiteral("Subtítulo propio")});
    const QString single =
        text(write(ExportDocument(QStringLiteral("Documento"), {alone}), {}, ExportLabels::english()));
    // The subtitle must be absent here, while in the document with two tables above it is printed.
    EXPECT_FALSE(single.contains(QStringLiteral("Subtítulo propio")));
    EXPECT_TRUE(single.contains(QStringLiteral("No rows")));
    EXPECT_TRUE(single.contains(QStringLiteral("Page 1 of 1")));
}

TEST_F(PdfTableWriterTest, aBrokenLogoGivesADocumentWithoutIt)
{
    ExportBranding branding;
    branding.businessName = QStringLiteral("Abarrotes Lupita");
    // The 8 bytes of a PNG signature, 7 characters of junk and the closing null byte make 16. The
    // data therefore starts like a PNG but cannot be decoded.
    branding.logoPng = QByteArray("\x89PNG\r\n\x1a\n broken", 16);
    branding.headerLines = {QStringLiteral("RFC LUPA800101ABC")};
    const QString all = text(write(ExportDocument::single(productsTable(2)), branding));
    EXPECT_TRUE(all.contains(QStringLiteral("Abarrotes Lupita")));
    EXPECT_TRUE(all.contains(QStringLiteral("RFC LUPA800101ABC")));
}

TEST(PdfText, keepsLatinOneAndReplacesTheRest)
{
    struct Row
    {
        const char *name;
        const char *input;
        const char *expected;
    };
    const Row rows[] = {
        {"dashes and ellipsis", "a – b — c…", "a - b - c..."}, {"quotes", "‘uno’ “dos”", "'uno' \"dos\""},
        {"accents and ñ stay", "Ñandú café", "Ñandú café"},    {"euro, arrow, bullet", "€ → •", "EUR -> ·"},
        {"line feed and carriage return", "a\nb\rc", "a b?c"}, {"chinese and emoji", "中😀", "??"},
        {"no-break spaces", "1\u00A02\u202F3", "1 2 3"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(toPdfText(QString::fromUtf8(row.input)), QString::fromUtf8(row.expected));
    }
}

TEST(PdfAutoFlex, keepsColumnsBetweenFourAndForty)
{
    const ExportTable table(
        QStringLiteral("t"),
        {{QStringLiteral("Id"), ExportColumnKind::integer}, {QStringLiteral("Nota"), ExportColumnKind::text}},
        {{qint64{7}, QString(100, QLatin1Char('x'))}});
    // The widest text in the first column is its two-letter heading, which is raised to the
    // minimum of 4.
    EXPECT_EQ(autoFlex(table, 0), 4);
    // The 100 characters of the note are capped at 40, so one long text cannot squeeze out the
    // other columns.
    EXPECT_EQ(autoFlex(table, 1), 40);
}
