/*
 * Checks the text side of the import in its three steps: decodeImportText turns bytes into a
 * QString, detectDelimiter picks the separator from that text, and parseCsv splits it into rows.
 * The helper readText chains them in that order. Most cases are small tables of input and expected
 * result; the last test uses millions of characters to pin down the limit on cells.
 */
#include "data/catalog_import/import_text.h"

#include "register_core/data/catalog_import/crafted_files.h"

#include <gtest/gtest.h>

namespace {

QByteArray bytesOf(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// Decoding has to come first, since the delimiter is looked for among characters: in UTF-16 bytes
// a tab is two bytes long.
ImportRows readText(const QByteArray &bytes)
{
    const QString text = decodeImportText(bytes);
    return parseCsv(text, detectDelimiter(text));
}

} // namespace

TEST(DecodeImportText, choosesUtf8OrWindows1252ByteByByte)
{
    struct Row
    {
        const char *name;
        QByteArray bytes;
        QString expected;
    };
    // Bytes that are not strictly valid UTF-8 are read whole as Windows-1252, one character a
    // byte. C0 AF, an overlong form of "/", therefore becomes "À¯". The five bytes Windows-1252
    // leaves undefined become the code points of the same value.
    const Row rows[] = {
        {"byte-order mark dropped", bytesOf("EFBBBF4A6F73C3A9"), QString::fromUtf8("José")},
        {"lone mark is nothing", bytesOf("EFBBBF"), QString()},
        {"not UTF-8: Windows-1252", bytesOf("4A6F73E9"), QString::fromUtf8("José")},
        {"euro and curly quotes", bytesOf("80919293949697"), QString::fromUtf8("€‘’“”–—")},
        {"undefined bytes keep their value", bytesOf("818D8F909D"),
         QString(QChar(0x81)) + QChar(0x8D) + QChar(0x8F) + QChar(0x90) + QChar(0x9D)},
        {"overlong form is not UTF-8", bytesOf("C0AF"), QString::fromUtf8("À¯")},
        {"encoded surrogate is not UTF-8", bytesOf("EDA080"), QString::fromUtf8("í\u00A0€")},
        {"past U+10FFFF is not UTF-8", bytesOf("F4908080"), QString::fromUtf8("ô\u0090€€")},
        {"four-byte UTF-8 kept", bytesOf("F09F9880"), QString::fromUtf8("😀")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decodeImportText(row.bytes), row.expected);
    }
}

TEST(DecodeImportText, readsUnicodeTextExportsAsUtf16)
{
    const QByteArray utf8 = QString::fromUtf8("Código\tPrecio\n7501\t19.99\nCafé ☕\t1\n").toUtf8();
    const QString text = QString::fromUtf8(utf8);
    QByteArray little = bytesOf("FFFE");
    QByteArray big = bytesOf("FEFF");
    // Writes each UTF-16 unit in both byte orders. The cup, U+2615, becomes 15 26 in little and 26
    // 15 in big.
    for (const QChar unit : text) {
        little.append(static_cast<char>(unit.unicode() & 0xFF))
            .append(static_cast<char>(unit.unicode() >> 8));
        big.append(static_cast<char>(unit.unicode() >> 8)).append(static_cast<char>(unit.unicode() & 0xFF));
    }
    EXPECT_EQ(readText(little), readText(utf8));
    EXPECT_EQ(readText(big), readText(utf8));
    // Checks one literal cell, because the comparisons above would also hold if all readings were
    // wrong alike.
    EXPECT_EQ(readText(little)[2][0], QString::fromUtf8("Café ☕"));
}

TEST(DetectDelimiter, countsTheFirstLineOutsideQuotes)
{
    struct Row
    {
        const char *text;
        char16_t expected;
    };
    // The most frequent separator wins: a;b,c;d has two semicolons against one comma. On a tie the
    // comma beats the semicolon and the semicolon beats the tab, and a line with none gives the
    // comma. A line feed inside quotes does not end the first line.
    const Row rows[] = {
        {"a;b,c;d", u';'},
        {"a,b;c", u','},
        {"\"x;y;z\",b", u','},
        {"a\tb\tc,d;e", u'\t'},
        {"plain", u','},
        {"a,b\nc;d;e;f", u','},
        {"\"multi\nline;;\";a;b,c", u';'},
        {"a\tb;c", u';'},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(detectDelimiter(QString::fromUtf8(row.text)), QChar(row.expected));
    }
}

TEST(ParseCsv, splitsRowsAndCellsAsASpreadsheetWrites)
{
    struct Row
    {
        const char *name;
        const char *text;
        ImportRows expected;
    };
    // A quote may open in the middle of a cell, so ab"c,d"e is the one cell abc,de. A lone
    // carriage return is dropped without ending the row, which joins b and c into "bc". A line of
    // blanks is no row, but a line with a comma is.
    const Row rows[] = {
        {"quotes inside a field", "ab\"c,d\"e", importRows({{"abc,de"}})},
        {"doubled quote", "\"say \"\"hi\"\"\",x", importRows({{"say \"hi\"", "x"}})},
        {"quoted line feed", "\"a\nb\",c\nd,e", importRows({{"a\nb", "c"}, {"d", "e"}})},
        {"carriage returns only: one row", "a,b\rc,d\r", importRows({{"a", "bc", "d"}})},
        {"CR LF like LF", "a,b\r\nc,d\r\n", importRows({{"a", "b"}, {"c", "d"}})},
        {"blank lines dropped", "a\n\n   \nb\n", importRows({{"a"}, {"b"}})},
        {"a lone comma is two cells", ",\n", importRows({{"", ""}})},
        {"no final line feed", "x,y\na,", importRows({{"x", "y"}, {"a", ""}})},
        {"unclosed quote runs to the end", "a,\"b\nc", importRows({{"a", "b\nc"}})},
        {"cells are not trimmed", " a , b ", importRows({{" a ", " b "}})},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parseCsv(QString::fromUtf8(row.text), u','), row.expected);
    }
}

TEST(ParseCsv, holdsATextFileToTheCellsASpreadsheetMayHold)
{
    // Blank lines are never rows, however many there are.
    EXPECT_TRUE(parseCsv(QString(5242880, u'\n'), u',').empty());
    EXPECT_EQ(parseCsv(QStringLiteral("a\n") + QString(1000000, u'\n') + QStringLiteral("b"), u',').size(),
              2U);
    // Lines of empty cells are rows: past two million cells the file is refused.
    const QString semicolons = QStringLiteral(";\n").repeated(2600000);
    try {
        parseCsv(semicolons, u';');
        ADD_FAILURE() << "read";
    } catch (const ImportFileException &error) {
        EXPECT_EQ(error.userMessage(),
                  QString::fromUtf8("El archivo es demasiado grande para importarlo de una vez."));
    }
    EXPECT_EQ(parseCsv(QStringLiteral(";\n").repeated(600000), u';').size(), 600000U);
}
