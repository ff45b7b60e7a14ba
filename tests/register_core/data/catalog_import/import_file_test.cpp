/*
 * Checks how readImportFile turns raw bytes into an ImportTable, whether they hold an XLSX, an XLS
 * or delimited text. One workbook saved in three formats must give equal cells, the kind of file
 * is told from its content, and empty or oversized input is refused with a message for the user.
 * Fixtures come from disk, while the edge cases are built in memory.
 */
#include "data/catalog_import/import_file.h"

#include "register_core/data/catalog_import/crafted_files.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

namespace {

// Turns the outcome into a text that can be compared: the exception's user message, or "(read)"
// when nothing was thrown. Other exception types pass through and fail the test.
QString refusal(const QByteArray &bytes)
{
    try {
        readImportFile(bytes);
    } catch (const ImportFileException &error) {
        return error.userMessage();
    }
    return QStringLiteral("(read)");
}

QByteArray fixture(const char *name)
{
    return testFileBytes(QStringLiteral("register_core/data/catalog_import/fixtures/")
                         + QString::fromUtf8(name));
}

// Cell for cell, a missing cell reading as the empty text.
void expectSameCells(const ImportTable &actual, const ImportTable &expected)
{
    const std::size_t rows = std::max(actual.rows().size(), expected.rows().size());
    const auto columns = static_cast<std::size_t>(std::max(actual.columnCount(), expected.columnCount()));
    for (std::size_t row = 0; row < rows; ++row) {
        for (std::size_t column = 0; column < columns; ++column) {
            EXPECT_EQ(actual.cell(row, column), expected.cell(row, column))
                << "row " << row << " column " << column;
        }
    }
}

} // namespace

TEST(ReadImportFile, readsTheSpreadsheetExportsOfOneWorkbookAlike)
{
    const ImportTable source = readImportFile(fixture("catalogo.csv"));
    ASSERT_EQ(source.rows().size(), 8U);
    EXPECT_EQ(source.cell(3, 1), QString::fromUtf8("Descripción"));
    EXPECT_EQ(source.cell(5, 2), QStringLiteral("30"));
    EXPECT_EQ(source.cell(5, 3), QStringLiteral("42.5"));
    EXPECT_EQ(source.cell(5, 4), QStringLiteral("12"));
    for (const char *name : {"catalogo.xlsx", "catalogo.xls"}) {
        SCOPED_TRACE(name);
        const ImportTable workbook = readImportFile(fixture(name));
        expectSameCells(workbook, source);
        EXPECT_EQ(workbook.cell(4, 3), QStringLiteral("19.99"));
    }
}

TEST(ReadImportFile, choosesTheReaderByTheFirstBytesAlone)
{
    struct Row
    {
        const char *name;
        QByteArray bytes;
        QString firstCell;
    };
    // The signatures alone do not select a binary reader. D0 CF is not valid UTF-8, so those eight
    // bytes come back as Windows-1252 text.
    const Row rows[] = {
        {"an XLSX named .csv", xlsxWithSheet("<row><c t=\"inlineStr\"><is><t>hoja</t></is></c></row>"),
         "hoja"},
        {"a bare ZIP signature is text", QByteArray("PK\x03\x04", 4), QString::fromLatin1("PK\x03\x04", 4)},
        {"a short compound-file signature is text", QByteArray::fromHex("D0CF11E041424344"),
         QString::fromUtf8("ÐÏ\x11"
                           "àABCD")},
        {"semicolon text", "a;b,c;d\n", "a"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(readImportFile(row.bytes).cell(0, 0), row.firstCell);
    }
}

TEST(ReadImportFile, refusesEmptyAndOversizedFiles)
{
    EXPECT_EQ(refusal({}), QString::fromUtf8("El archivo está vacío."));
    // Sits on the limit: exactly maxImportFileBytes is read, one byte more is refused. The comma
    // at index 1 gives the two columns that show it was parsed.
    QByteArray largest(maxImportFileBytes, 'a');
    largest[1] = ',';
    EXPECT_EQ(readImportFile(largest).columnCount(), 2);
    largest.append('a');
    EXPECT_EQ(refusal(largest),
              QString::fromUtf8("El archivo pesa más de 5 MB. Divídelo en partes más chicas."));
}
