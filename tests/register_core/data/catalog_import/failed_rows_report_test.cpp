/*
 * Checks the CSV report that hands refused import rows back to the user with their row number and
 * reason added. Some tests feed failedRowsCsv a table built in memory, a ColumnMapping and a list
 * of ImportRowError. Others cover the report's path and, inside a QTemporaryDir, the writing
 * itself. The last test runs the whole chain, from raw bytes through readImportFile, guessMapping
 * and validateImport to the written file, then reads that file back with readImportFile and, where
 * python3 is installed, with Python's csv module.
 */
#include "data/catalog_import/failed_rows_report.h"

#include "data/catalog_import/import_file.h"
#include "domain/base/user_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A file that cannot be opened gives "(missing)", so a failed comparison tells an absent file from
// an empty one.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// What python3's csv module reads from the file, one line per row, cells joined by " | ".
std::optional<QString> readByPython(const QString &path)
{
    // An absent interpreter gives nullopt rather than empty text, which lets the caller skip its
    // last check instead of failing it.
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) {
        return std::nullopt;
    }
    QProcess python;
    // The utf-8-sig codec drops the byte-order mark, which would otherwise stick to the first
    // header cell, and newline='' leaves line ends inside quoted cells to the csv module. The path
    // travels as its own argument, so it needs no quoting.
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv,sys\n"
                                 "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                 "    for row in csv.reader(f): sys.stdout.write(' | '.join(row) + '\\n')\n"),
                  path});
    // Reading before the process ends could return only part of the output, so the wait comes
    // first.
    python.waitForFinished();
    return QString::fromUtf8(python.readAllStandardOutput());
}

ImportTable table(std::vector<ImportCells> rows)
{
    return ImportTable(std::move(rows));
}

} // namespace

TEST(FailedRowsReport, writesEachRefusedRowWithItsNumberAndReason)
{
    // The rows differ in width on purpose. The widest has four cells, so the report gives the
    // header an empty fourth cell and fills the two-cell row of code 3 up to four, which keeps the
    // two added columns aligned.
    const ImportTable source = table({
        {QStringLiteral("Código"), QStringLiteral("Descripción"), QStringLiteral("Precio")},
        {QStringLiteral("1"), QStringLiteral("Uno"), QStringLiteral("1")},
        {QStringLiteral("2"), QStringLiteral("Dos, grande"), QStringLiteral("2")},
        {QStringLiteral("3"), QStringLiteral("Tres \"chico\"")},
        {QStringLiteral("4"), QStringLiteral("línea\nnueva"), QStringLiteral("x"), QStringLiteral("sobra")},
    });
    // Column 3 has no field, yet its cell "sobra" is expected in the report: cells are copied from
    // the table whether or not they are mapped.
    const ColumnMapping mapping{
        {{ImportField::code, 0}, {ImportField::description, 1}, {ImportField::price, 2}}, 0};
    // Row numbers count from 1 and include the header, so error 3 points at index 2 of the table,
    // the row of code 2. The row of code 1 has no error and must not appear.
    const std::vector<ImportRowError> errors = {
        {3, QStringLiteral("2"), QStringLiteral("no se pudo guardar: disco lleno, reintenta")},
        {4, QStringLiteral("3"), QString::fromUtf8("precio inválido")},
        {5, QStringLiteral("4"), QString::fromUtf8("precio inválido")},
        // A whole-file error, and a number beyond the table: empty cells.
        {1, std::nullopt, QString::fromUtf8("el archivo está vacío")},
        {9, std::nullopt, QStringLiteral("fuera")},
    };
    // Quotes are expected only around cells holding a comma, a quote or a line feed, with inner
    // quotes doubled: Tres "chico" becomes "Tres ""chico""". The report's rows follow the order of
    // the errors, so number 1 comes after 5.
    EXPECT_EQ(failedRowsCsv(source, mapping, errors),
              QString::fromUtf8("Código,Descripción,Precio,,Renglón,Motivo\n"
                                "2,\"Dos, grande\",2,,3,\"no se pudo guardar: disco lleno, reintenta\"\n"
                                "3,\"Tres \"\"chico\"\"\",,,4,precio inválido\n"
                                "4,\"línea\nnueva\",x,sobra,5,precio inválido\n"
                                ",,,,1,el archivo está vacío\n"
                                ",,,,9,fuera\n"));
}

TEST(FailedRowsReport, cellsThatASpreadsheetWouldRunAsFormulasStayTexts)
{
    // Both sides of the rule are here: texts that begin with =, +, - or @ and are not plain
    // numbers, and the signed numbers -12.50 and +5, which begin with the same characters.
    const ImportTable source = table({
        {QStringLiteral("Código"), QStringLiteral("Descripción"), QStringLiteral("Precio"),
         QStringLiteral("Costo")},
        {QStringLiteral("=1+1"), QStringLiteral("+cmd|' /C calc'!A0"), QStringLiteral("-2+3"),
         QStringLiteral("@SUM(A1:A2)")},
        {QStringLiteral("7"), QStringLiteral("=HYPERLINK(\"http://x\",\"a, b\")"), QStringLiteral("-12.50"),
         QStringLiteral("+5")},
    });
    const ColumnMapping mapping{
        {{ImportField::code, 0}, {ImportField::description, 1}, {ImportField::price, 2}}, 0};
    const std::vector<ImportRowError> errors = {
        {2, QStringLiteral("=1+1"), QString::fromUtf8("precio inválido")},
        {3, QStringLiteral("7"), QString::fromUtf8("precio inválido")},
    };
    // An apostrophe goes in front of formula-like texts, and inside the quotes when the cell also
    // needs quoting. So -2+3 becomes '-2+3, while -12.50 and +5 stay bare and remain usable as
    // numbers.
    EXPECT_EQ(
        failedRowsCsv(source, mapping, errors),
        QString::fromUtf8("Código,Descripción,Precio,Costo,Renglón,Motivo\n"
                          "'=1+1,'+cmd|' /C calc'!A0,'-2+3,'@SUM(A1:A2),2,precio inválido\n"
                          "7,\"'=HYPERLINK(\"\"http://x\"\",\"\"a, b\"\")\",-12.50,+5,3,precio inválido\n"));
}

TEST(FailedRowsReport, takesTheHeaderFromItsRowUnderATitleBlock)
{
    const ImportTable source = table({
        {QStringLiteral("Inventario")},
        {QStringLiteral("Clave"), QStringLiteral("Nombre")},
        {QStringLiteral("a"), QStringLiteral("b")},
        {QStringLiteral("c"), QStringLiteral("d")},
        {QStringLiteral("e"), QStringLiteral("f")},
        {QStringLiteral("g"), QStringLiteral("h")},
        {QStringLiteral("i"), QStringLiteral("j")},
    });
    // headerRow counts from 0, so 1 selects the "Clave" row and the title above it is left out.
    // Error numbers count from 1 over the whole table, title included, so 7 is index 6, the row
    // "i", "j".
    const ColumnMapping mapping{{}, 1};
    EXPECT_EQ(failedRowsCsv(source, mapping, {{7, QStringLiteral("i"), QStringLiteral("m")}}),
              QString::fromUtf8("Clave,Nombre,Renglón,Motivo\ni,j,7,m\n"));
}

TEST(FailedRowsReport, liesBesideTheSourceUnderItsName)
{
    // Only the last extension is cut off before the suffix is added: catalogo.2024.xlsx keeps its
    // ".2024". A name without an extension just gains the suffix and .csv.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"/home/ana/productos.csv", "/home/ana/productos-renglones-con-error.csv"},
        {"/home/ana/catalogo.2024.xlsx", "/home/ana/catalogo.2024-renglones-con-error.csv"},
        {"/home/ana/lista", "/home/ana/lista-renglones-con-error.csv"},
        // A Windows path on Linux is one file name in the working folder.
        {"C:\\Users\\ana\\x.csv", "./C:\\Users\\ana\\x-renglones-con-error.csv"},
    };
    for (const auto &[source, report] : cases) {
        EXPECT_EQ(failedRowsReportPath(QString::fromUtf8(source)), QString::fromUtf8(report)) << source;
    }
}

TEST(FailedRowsReport, neverReplacesAFileUnasked)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("productos-renglones-con-error.csv"));

    // The three writes build on each other: the first creates the file, the second must report
    // exists and leave the bytes alone, and the third replaces them because its last argument is
    // true.
    EXPECT_EQ(writeFailedRowsReport(path, QStringLiteral("a\n"), false), ReportWrite::written);
    // The literal is split after the mark because a hex escape takes in every hex digit that
    // follows, and "a" is one.
    EXPECT_EQ(readBytes(path), QByteArray("\xEF\xBB\xBF"
                                          "a\n"));
    // Other accounts must be able to read the report, which a file created with owner-only
    // permissions would not allow.
    EXPECT_TRUE(QFileInfo(path).permissions().testFlag(QFileDevice::ReadOther));

    EXPECT_EQ(writeFailedRowsReport(path, QStringLiteral("b\n"), false), ReportWrite::exists);
    EXPECT_EQ(readBytes(path), QByteArray("\xEF\xBB\xBF"
                                          "a\n"));

    EXPECT_EQ(writeFailedRowsReport(path, QStringLiteral("c\n"), true), ReportWrite::written);
    EXPECT_EQ(readBytes(path), QByteArray("\xEF\xBB\xBF"
                                          "c\n"));
    // Only the report is left: no temporary file beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("productos-renglones-con-error.csv")});
}

TEST(FailedRowsReport, aFolderThatCannotTakeItGivesAMessage)
{
    QTemporaryDir dir;
    // The subfolder is never created, so the write has nowhere to go.
    const QString missing = dir.filePath(QStringLiteral("no-existe/productos-renglones-con-error.csv"));
    try {
        writeFailedRowsReport(missing, QStringLiteral("a\n"), false);
        // Reached only if no exception was thrown; without it a silent success would pass the
        // test.
        FAIL() << "written into a missing folder";
    } catch (const UserError &error) {
        EXPECT_TRUE(error.userMessage().startsWith(QString::fromUtf8("No se pudo guardar «")))
            << error.what();
    }
}

// A Windows-1252 export of another point of sale, read, mapped, validated and its refused row
// written back as a file that an independent CSV reader takes.
TEST(FailedRowsReport, aWindowsExportGoesFromItsBytesToTheReport)
{
    // In Windows-1252 a lone F3 is "ó", and the literal breaks after it because the next letter,
    // "d", is a hex digit. Semicolons separate the cells, so $12,50 and 1,299.00 can carry commas
    // without quotes.
    const QByteArray bytes = "C\xF3"
                             "digo;Descripci\xF3n;Precio;Existencia\r\n"
                             "7501000111206;Jab\xF3n de tocador;$12,50;2,5\r\n"
                             "7501000111213;Caf\xE9 soluble;1,299.00;\r\n"
                             "7501000111206;Jab\xF3n repetido;10;\r\n";
    const ImportTable source = readImportFile(bytes);
    ASSERT_EQ(source.rows().size(), 4U);
    EXPECT_EQ(source.cell(0, 0), QString::fromUtf8("Código"));

    const ColumnMapping mapping = guessMapping(source, detectTemplate(source));
    EXPECT_EQ(mapping.headerRow, 0);
    const ImportValidation validation = validateImport(source, mapping);
    // An assertion rather than an expectation, because the lines below index both rows.
    ASSERT_EQ(validation.rows.size(), 2U);
    EXPECT_EQ(validation.rows[0].row, 2);
    EXPECT_EQ(validation.rows[0].description, QString::fromUtf8("Jabón de tocador"));
    // Prices are held in cents: the comma in $12,50 is a decimal mark, giving 1250, while the one
    // in 1,299.00 groups thousands, giving 129900.
    EXPECT_EQ(validation.rows[0].price, 1250);
    EXPECT_EQ(validation.rows[0].stock, 2.5);
    EXPECT_EQ(validation.rows[1].row, 3);
    EXPECT_EQ(validation.rows[1].price, 129900);
    // An empty stock cell reads as 0 and does not refuse the row.
    EXPECT_EQ(validation.rows[1].stock, 0);
    // Row 4 repeats the code already accepted from row 2, so only the later row is refused.
    const std::vector<ImportRowError> expected = {
        {4, QStringLiteral("7501000111206"), QString::fromUtf8("código repetido dentro del archivo")}};
    EXPECT_EQ(validation.errors, expected);

    QTemporaryDir dir;
    const QString path = failedRowsReportPath(dir.filePath(QStringLiteral("productos.csv")));
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("productos-renglones-con-error.csv"));
    ASSERT_EQ(writeFailedRowsReport(path, failedRowsCsv(source, mapping, validation.errors), false),
              ReportWrite::written);
    const QByteArray written = readBytes(path);
    EXPECT_TRUE(written.startsWith("\xEF\xBB\xBF"));

    // Our own reader takes the report back as the same cells.
    const ImportTable again = readImportFile(written);
    // One header and one refused row remain. The report is separated by commas though its source
    // used semicolons, so the delimiter is detected afresh here.
    ASSERT_EQ(again.rows().size(), 2U);
    EXPECT_EQ(again.rows()[0], (ImportCells{QString::fromUtf8("Código"), QString::fromUtf8("Descripción"),
                                            QStringLiteral("Precio"), QStringLiteral("Existencia"),
                                            QString::fromUtf8("Renglón"), QStringLiteral("Motivo")}));
    EXPECT_EQ(again.rows()[1],
              (ImportCells{QStringLiteral("7501000111206"), QString::fromUtf8("Jabón repetido"),
                           QStringLiteral("10"), QString(), QStringLiteral("4"),
                           QString::fromUtf8("código repetido dentro del archivo")}));

    const std::optional<QString> python = readByPython(path);
    // The skip stands after the other checks, so they still run on a machine without python3.
    if (!python) {
        GTEST_SKIP() << "python3 is not installed";
    }
    // The empty stock cell shows as two blanks between bars, proof that the column was kept.
    EXPECT_EQ(*python,
              QString::fromUtf8("Código | Descripción | Precio | Existencia | Renglón | Motivo\n"
                                "7501000111206 | Jabón repetido | 10 |  | 4 | código repetido dentro "
                                "del archivo\n"));
}
