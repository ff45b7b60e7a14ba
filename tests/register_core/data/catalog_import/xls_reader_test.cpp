/*
 * Checks the reader of Excel 97-2003 files against workbooks assembled byte by byte, so each case
 * states exactly which records it holds. Small builders turn a value into a cell record, the
 * records are joined into a workbook stream, and that stream is wrapped in a compound file and
 * read. Successful reads are compared as whole tables of text. Refused files are compared by the
 * message a user would see, so a change of wording in the reader breaks these cases too.
 */
#include "data/catalog_import/xls_reader.h"

#include "data/catalog_import/biff_workbook.h"
#include "data/catalog_import/number_text.h"
#include "register_core/data/catalog_import/crafted_files.h"
#include "support/test_files.h"

#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Returns the user message of a refused file, or "(read)" when reading succeeds, so a file wrongly
// accepted shows up as a plain text mismatch. Other exception types are not caught and fail the
// test that called it.
QString xlsError(const QByteArray &bytes)
{
    try {
        readXls(bytes);
    } catch (const ImportFileException &error) {
        return error.userMessage();
    }
    return QStringLiteral("(read)");
}

const QString invalidXls = QString::fromUtf8("El archivo no es un Excel 97-2003 (.xls) válido.");

// Gives the low width bytes of value, lowest byte first, as BIFF stores its numbers: le(40, 2) is
// the bytes 28 00 in hexadecimal.
QByteArray le(std::uint64_t value, int width)
{
    QByteArray bytes;
    appendLe(bytes, value, width);
    return bytes;
}

QByteArray numberCell(std::uint16_t row, std::uint16_t column, double value)
{
    return biffRecord(0x0203, biffCell(row, column, le(std::bit_cast<std::uint64_t>(value), 8)));
}

QByteArray rkCell(std::uint16_t row, std::uint16_t column, std::uint32_t rk)
{
    return biffRecord(0x027E, biffCell(row, column, le(rk, 4)));
}

// The text is a two-byte character count, a zero flag byte for 8-bit characters, then one byte per
// character. The caller must therefore pass Latin-1, not UTF-8: "Caf\xE9" counts four characters.
QByteArray labelCell(std::uint16_t row, std::uint16_t column, const QByteArray &latin1)
{
    return biffRecord(0x0204, biffCell(row, column, le(latin1.size(), 2) + '\0' + latin1));
}

// Globals carry what belongs to the whole workbook, such as the shared string table, while cells
// are the records of its single sheet.
ImportRows readStream(const QByteArray &globals, const QByteArray &cells)
{
    return readXls(compoundFile(biffWorkbook(globals, cells)));
}

} // namespace

// The expected texts fix where plain notation ends: 1e21 and 1.5e-7 keep an exponent, 1/3 stops
// after fifteen digits, and values that are not finite become empty text.
TEST(XlsNumber, writesFifteenSignificantDigitsWithoutTrailingZeros)
{
    struct Row
    {
        double value;
        const char *expected;
    };
    const Row rows[] = {{42, "42"},
                        {10.5, "10.5"},
                        {2.0625, "2.0625"},
                        {1.0 / 3, "0.333333333333333"},
                        {19.99, "19.99"},
                        {-0.1, "-0.1"},
                        {1e21, "1e+21"},
                        {1.5e-7, "1.5e-7"},
                        {std::numeric_limits<double>::quiet_NaN(), ""},
                        {INFINITY, ""}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(xlsNumberText(row.value), QString::fromUtf8(row.expected));
    }
}

TEST(XlsNumber, decodesRkValues)
{
    // The two low bits of an RK value say how to read the other thirty: bit 1 marks an integer and
    // bit 0 a division by 100. So 12345 with both bits set is 123.45.
    EXPECT_EQ(rkValue((42U << 2) | 2U), 42);
    EXPECT_EQ(xlsNumberText(rkValue((12345U << 2) | 3U)), QStringLiteral("123.45"));
    // With both low bits clear, the value is the upper half of a double. This works for 1.5
    // because its lower 32 bits are zero.
    EXPECT_EQ(rkValue(static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(1.5) >> 32)), 1.5);
    // The shift back must keep the sign: -28 with bit 1 set has to give -7, not a large positive
    // number.
    EXPECT_EQ(rkValue(static_cast<std::uint32_t>(-7 * 4) | 2U), -7);
}

TEST(XlsReader, readsEveryKindOfCellRecord)
{
    QByteArray cells = labelCell(0, 0, "Caf\xE9") + numberCell(0, 2, 19.99) + rkCell(1, 1, (1999U << 2) | 3U);
    // MULRK: three values from column 1 of row 2.
    cells += biffRecord(0x00BD, le(2, 2) + le(1, 2) + le(0, 2) + le((1U << 2) | 2U, 4) + le(0, 2)
                                    + le((2U << 2) | 2U, 4) + le(0, 2) + le((3U << 2) | 2U, 4) + le(3, 2));
    // The first byte is the value and the second tells an error code from a boolean, so 07 01 is
    // an error, which reads as empty text.
    cells += biffRecord(0x0205, biffCell(3, 0, QByteArray::fromHex("0100"))); // TRUE
    cells += biffRecord(0x0205, biffCell(3, 1, QByteArray::fromHex("0000"))); // FALSE
    cells += biffRecord(0x0205, biffCell(3, 2, QByteArray::fromHex("0701"))); // #DIV/0!
    // A formula result ending in FFFF is not a number; its first byte gives the type. Type 0 is
    // text, which arrives in the STRING record that follows, so the reader has to remember this
    // cell until then.
    cells +=
        biffRecord(0x0006, biffCell(4, 0, QByteArray::fromHex("000000000000FFFF") + QByteArray(6, '\0')));
    cells += biffRecord(0x0207, le(2, 2) + '\x01' + le(u'ñ', 2) + le(u'o', 2));
    // Type 1 is a boolean whose value sits in the third byte, here 1 for VERDADERO. The next
    // record has type 2, an error, and leaves its cell empty.
    cells +=
        biffRecord(0x0006, biffCell(4, 1, QByteArray::fromHex("010001000000FFFF") + QByteArray(6, '\0')));
    cells +=
        biffRecord(0x0006, biffCell(4, 2, QByteArray::fromHex("020007000000FFFF") + QByteArray(6, '\0')));
    // The top two bytes of 2.5 are not FFFF, so the eight bytes are taken as an ordinary double.
    cells +=
        biffRecord(0x0006, biffCell(4, 3, le(std::bit_cast<std::uint64_t>(2.5), 8) + QByteArray(6, '\0')));
    cells += biffRecord(0x0207, le(1, 2) + '\0' + "x"); // no formula waiting: passed over
    cells += biffRecord(0x0201, biffCell(7, 0, {}));    // BLANK rows at the end are trimmed
    const ImportRows expected = {{QString::fromUtf8("Café"), "", "19.99"},
                                 {"", "19.99"},
                                 {"", "1", "2", "3"},
                                 {"VERDADERO", "FALSO", ""},
                                 {QString::fromUtf8("ño"), "VERDADERO", "", "2.5"}};
    EXPECT_EQ(readStream({}, cells), expected);
}

TEST(XlsReader, readsSharedStringsAcrossContinueRecords)
{
    // The second string starts in 8-bit characters and goes on in 16-bit ones after the break.
    const QByteArray sst = le(3, 4) + le(3, 4) + le(3, 2) + '\0' + "uno" + le(4, 2) + '\0' + "ca";
    // A CONTINUE record that splits a text begins with a new flag byte, here 1 for 16-bit
    // characters. The third text has flag 8 for rich text: a run count of 1 precedes its
    // characters, and the four bytes of that run follow them and must be skipped.
    const QByteArray continuation = '\x01' + le(u'f', 2) + le(u'é', 2) + le(5, 2) + '\x08' + le(1, 2) + "rico"
                                    + QByteArray("s") + QByteArray(4, '\0');
    const QByteArray globals = biffRecord(0x00FC, sst) + biffRecord(0x003C, continuation);
    const QByteArray cells =
        biffRecord(0x00FD, biffCell(0, 0, le(0, 4))) + biffRecord(0x00FD, biffCell(0, 1, le(1, 4)))
        + biffRecord(0x00FD, biffCell(0, 2, le(2, 4))) + biffRecord(0x00FD, biffCell(0, 3, le(9, 4)));
    const ImportRows expected = {{"uno", QString::fromUtf8("café"), "ricos", ""}};
    EXPECT_EQ(readStream(globals, cells), expected);
}

TEST(XlsReader, refusesDamagedAndProtectedWorkbooksWithTheirMessages)
{
    const QByteArray good = compoundFile(biffWorkbook({}, labelCell(0, 0, "a")));
    QByteArray badSector = good;
    // Byte 30 of the header holds the sector size as a power of two, so 10 announces 1024-byte
    // sectors where the file has 512-byte ones.
    badSector[30] = 10;
    QByteArray circular = good;
    // The directory sector's FAT entry points back at itself.
    circular.replace(512 + 4, 4, le(1, 4));
    QByteArray farStream = good;
    // Entry 2 of the sector table now leads to sector 4000, far beyond the few the file has.
    farStream.replace(512 + 8, 4, le(4000, 4));
    struct Row
    {
        const char *name;
        QByteArray bytes;
        QString expected;
    };
    // The record past the stream announces 255 bytes and has none; the label announces 40
    // characters and holds two. A password and a missing sheet have their own messages because the
    // user can act on them.
    const Row rows[] = {
        {"bad sector size", badSector, invalidXls},
        {"circular directory chain", circular, invalidXls},
        {"chain past the table", farStream, invalidXls},
        {"cut short", good.left(good.size() - 512), invalidXls},
        {"no workbook stream", compoundFile(biffWorkbook({}, {}), QStringLiteral("Other")), invalidXls},
        {"record past the stream", compoundFile(biffWorkbook({}, QByteArray::fromHex("0402FF00"))),
         invalidXls},
        {"label past its record",
         compoundFile(biffWorkbook({}, biffRecord(0x0204, biffCell(0, 0, le(40, 2) + '\0' + "ab")))),
         invalidXls},
        {"password", compoundFile(biffWorkbook(biffRecord(0x002F, QByteArray(6, '\0')), {})),
         QString::fromUtf8(
             "El Excel está protegido con contraseña. Quítasela en Excel y vuelve a escogerlo.")},
        {"no worksheet", compoundFile(biffRecord(0x0809, QByteArray(16, '\0')) + biffRecord(0x000A, {})),
         QString::fromUtf8("El Excel no trae ninguna hoja con datos.")},
        {"LibreOffice workbook with an open password",
         testFileBytes("register_core/data/catalog_import/fixtures/catalogo-con-clave.xls"),
         QString::fromUtf8(
             "El Excel está protegido con contraseña. Quítasela en Excel y vuelve a escogerlo.")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(xlsError(row.bytes), row.expected);
    }
}

// The stream name is given in capitals and still found, while the name "Other" is refused in the
// table above.
TEST(XlsReader, readsABookStreamWhenThereIsNoWorkbookStream)
{
    const ImportRows expected = {{"a"}};
    EXPECT_EQ(readXls(compoundFile(biffWorkbook({}, labelCell(0, 0, "a")), QStringLiteral("BOOK"))),
              expected);
}

TEST(XlsReader, ignoresFarCellsAndRefusesPaddingPastTheBudget)
{
    const QByteArray far =
        numberCell(0, 0, 1) + biffRecord(0x027E, QByteArray::fromHex("FFFFFFFF0000") + le(6, 4));
    const ImportRows expected = {{"1"}};
    EXPECT_EQ(readStream({}, far), expected);
    // The last column has the zero-based index 16,383: one further is outside the sheet.
    EXPECT_EQ(readStream({}, numberCell(0, 0, 1) + rkCell(1, 16384, (1U << 2) | 2U)), expected);
    // The last column in every row: a cell each, yet billions of padded ones if nothing bounded them.
    QByteArray wide;
    // Padding these rows to the last column takes 300 x 16,384 = 4,915,200 cells, which must be
    // refused although the file has only 300 records.
    for (std::uint16_t row = 0; row < 300; ++row) {
        wide += rkCell(row, 16383, (1U << 2) | 2U);
    }
    EXPECT_EQ(xlsError(compoundFile(biffWorkbook({}, wide))),
              QString::fromUtf8("El Excel es demasiado grande para importarlo de una vez."));
}
