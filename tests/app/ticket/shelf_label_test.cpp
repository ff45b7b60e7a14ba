/*
 * Checks shelf labels on three levels: the printer bytes of a whole label, the bar pattern of an
 * EAN-13 code, and the plain text lines. The byte tests go through one fixture helper that fixes
 * code page and paper, then compare with a hex file or search the output for the opening bytes of
 * each barcode kind. The pattern tests write modules as 1 and 0. Prices are in centavos: 2890
 * prints as $28.90.
 */
#include "ticket/shelf_label.h"

#include "app/ticket/sample_ticket.h"
#include "domain/cash/currency_catalog.h"

#include <gtest/gtest.h>

namespace {

QByteArray labelHexFixture(const char *name)
{
    QByteArray hex;
    for (const QByteArray &line : fixtureBytes(name).split('\n')) {
        // Lines starting with # are notes and must go before decoding: fromHex skips characters
        // that are not hex digits, but the letters a to f in a note would be taken as data.
        if (!line.startsWith('#')) {
            hex += line;
        }
    }
    return QByteArray::fromHex(hex);
}

// The check digit is right: 7+0+0+5+0+8 = 20, plus three times 5+1+5+3+0+4 = 18, makes 74, and 6
// brings it to 80. The same code ending in 7, used in a row below, is invalid.
const QString validCode = QStringLiteral("7501055300846");

ShelfLabel milk(const QString &code = validCode,
                const QString &business = QStringLiteral("Abarrotes Doña Lupe"))
{
    // Filled by position, so the order of ShelfLabel's fields matters: description, price, code,
    // unit, business name.
    return {QStringLiteral("Leche entera 1 L"), 2890, code, QStringLiteral("unit"), business};
}

// The last byte, 0x0c, is the digit count: twelve, the code without its check digit.
const QByteArray nativeStart("\x1d\x6b\x43\x0c", 4);
// The length is passed because the text holds zero bytes, at which a plain C string would end. The
// two sizes at the end are low byte first: 0x1d is 29 bytes a row, 0x50 is 80 rows.
const QByteArray rasterStart("\x1d\x76\x30\x00\x1d\x00\x50\x00", 8);

} // namespace

class ShelfLabelTest : public ::testing::Test
{
protected:
    // Fixes everything but label and mode, so two outputs differ through these alone.
    QByteArray bytes(const ShelfLabel &label, LabelBarcodeMode mode) const
    {
        return escPosLabel(label, mode, EscPosCodePage::cp850, false, PaperWidth::mm58, currencies);
    }

    CurrencyCatalog currencies;
};

TEST_F(ShelfLabelTest, printsTheNativeBarcodeWithTwelveDigits)
{
    EXPECT_EQ(bytes(milk(), LabelBarcodeMode::native), labelHexFixture("label_58mm_native.hex"));
}

// A mode that draws bars gives way to plain digits when the code fails the check: neither opening
// sequence appears, and the code is printed as text. A raster image comes with the digits too.
TEST_F(ShelfLabelTest, drawsBarsOnlyForAValidCodeOutsideDigitsMode)
{
    struct Row
    {
        const char *name;
        QString code;
        LabelBarcodeMode mode;
        bool native;
        bool raster;
    };
    const Row rows[] = {
        {"native", validCode, LabelBarcodeMode::native, true, false},
        {"raster", validCode, LabelBarcodeMode::raster, false, true},
        {"digits", validCode, LabelBarcodeMode::digits, false, false},
        {"wrong check digit, native", QStringLiteral("7501055300847"), LabelBarcodeMode::native, false,
         false},
        {"short code, raster", QStringLiteral("12345"), LabelBarcodeMode::raster, false, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray printed = bytes(milk(row.code), row.mode);
        EXPECT_EQ(printed.contains(nativeStart), row.native);
        EXPECT_EQ(printed.contains(rasterStart), row.raster);
        // In native mode the text line is not looked for; the fixture test above fixes those
        // bytes.
        if (!row.native) {
            EXPECT_TRUE(printed.contains(row.code.toLatin1() + '\n'));
        }
    }
}

TEST_F(ShelfLabelTest, aRasterBarcodeIsTwentyNineBytesWideAndEightyRowsTall)
{
    const QByteArray printed = bytes(milk(), LabelBarcodeMode::raster);
    const qsizetype start = printed.indexOf(rasterStart);
    ASSERT_GE(start, 0);
    constexpr qsizetype rowBytes = 29;
    constexpr qsizetype rows = 80;
    // 95 modules of two dots are 190 dots; with the 18 white ones in front they use 208 of the 232
    // dots in a 29-byte row.
    const QByteArray image = printed.mid(start + rasterStart.size(), rowBytes * rows);
    const QByteArray row = image.left(rowBytes);
    // Bars are vertical, so each row repeats the first. An image cut short fails here as well,
    // because mid then returns fewer bytes.
    for (qsizetype line = 1; line < rows; ++line) {
        ASSERT_EQ(image.mid(line * rowBytes, rowBytes), row);
    }
    // 18 white dots, then the start guard 101 as two dots a module: 11 00 11.
    EXPECT_EQ(static_cast<quint8>(row[0]), 0x00);
    EXPECT_EQ(static_cast<quint8>(row[1]), 0x00);
    EXPECT_EQ(static_cast<quint8>(row[2]), 0x33);
    EXPECT_EQ(printed.mid(start + rasterStart.size() + rowBytes * rows, 14), validCode.toLatin1() + '\n');
}

TEST_F(ShelfLabelTest, ean13ModulesFollowTheSymbology)
{
    // 4006381333931: the leading 4 gives the parity ABAABB.
    const auto modules = ean13Modules(QStringLiteral("4006381333931"));
    ASSERT_TRUE(modules.has_value());
    QString pattern;
    for (const bool bar : *modules) {
        pattern.append(bar ? QLatin1Char('1') : QLatin1Char('0'));
    }
    // 95 modules: 3, six times 7, 5, six times 7, and 3. The leading 4 has no bars of its own and
    // shows in the choice of sets: the two zeros after it are 0001101 from set A and 0100111 from
    // set B.
    EXPECT_EQ(pattern, QStringLiteral("101"
                                      "0001101"
                                      "0100111"
                                      "0101111"
                                      "0111101"
                                      "0001001"
                                      "0110011"
                                      "01010"
                                      "1000010"
                                      "1000010"
                                      "1000010"
                                      "1110100"
                                      "1000010"
                                      "1100110"
                                      "101"));
    EXPECT_FALSE(ean13Modules(QStringLiteral("400638133393X")).has_value());
}

TEST_F(ShelfLabelTest, leavesOutDescriptionLinesThatRepeatTheCodeOrTheBusiness)
{
    ShelfLabel label = milk(validCode, QStringLiteral("Tienda"));
    label.description = QStringLiteral("Tienda");
    const QByteArray printed = bytes(label, LabelBarcodeMode::digits);
    EXPECT_EQ(printed.count("Tienda\n"), 1);

    label.businessName = QStringLiteral("  ");
    label.description = QStringLiteral("Pan");
    // A blank business gives no line. Six characters in 32 leave 13 blanks on each side, three
    // leave 14 and 15, and the last line keeps its left blanks but not its right ones.
    EXPECT_EQ(labelText(label, 32, currencies), QStringLiteral("             $28.90             \n"
                                                               "              Pan               \n"
                                                               "         7501055300846"));
    label.unit = QStringLiteral("kg");
    EXPECT_EQ(label.priceText(currencies), QStringLiteral("$28.90 /kg"));
}

TEST_F(ShelfLabelTest, ean13ModulesOfInternalAndUpcCodes)
{
    // The return type is spelled out because nullopt and QString would not deduce to one type.
    const auto pattern = [](const char *code) -> std::optional<QString> {
        const auto modules = ean13Modules(QString::fromLatin1(code));
        if (!modules) {
            return std::nullopt;
        }
        QString text;
        for (const bool bar : *modules) {
            text.append(bar ? QLatin1Char('1') : QLatin1Char('0'));
        }
        return text;
    };
    // Leading 2: parity AABBAB.
    EXPECT_EQ(pattern("2900000000018"), QStringLiteral("101"
                                                       "0001011"
                                                       "0001101"
                                                       "0100111"
                                                       "0100111"
                                                       "0001101"
                                                       "0100111"
                                                       "01010"
                                                       "1110010"
                                                       "1110010"
                                                       "1110010"
                                                       "1110010"
                                                       "1100110"
                                                       "1001000"
                                                       "101"));
    // Leading 0: all six left digits from set A, the bars of the UPC-A symbol 036000291452.
    EXPECT_EQ(pattern("0036000291452"), QStringLiteral("101"
                                                       "0001101"
                                                       "0111101"
                                                       "0101111"
                                                       "0001101"
                                                       "0001101"
                                                       "0001101"
                                                       "01010"
                                                       "1101100"
                                                       "1110100"
                                                       "1100110"
                                                       "1011100"
                                                       "1001110"
                                                       "1101100"
                                                       "101"));
    // A wrong check digit (2 plus three times 9+1 is 32, which asks for 8, not 7), then twelve and
    // fourteen digits.
    for (const char *invalid : {"2900000000017", "290000000001", "29000000000180"}) {
        EXPECT_EQ(pattern(invalid), std::nullopt) << invalid;
    }
    // The centre guard starts at 45, after the start guard and six left digits (3 + 42), whatever
    // the parity.
    for (const char *valid : {"2900000000018", "7501055300846", "4006381333931"}) {
        EXPECT_EQ(pattern(valid)->mid(45, 5), QStringLiteral("01010")) << valid;
    }
}

TEST_F(ShelfLabelTest, labelTextCentresEveryLine)
{
    const auto blanks = [](int count) { return QString(count, QLatin1Char(' ')); };
    const ShelfLabel cheese{QStringLiteral("Queso Oaxaca"), 1250, QStringLiteral("2900000000018"),
                            QStringLiteral("kg"), QStringLiteral("Abarrotes El Sol")};
    const ShelfLabel milkWords{QStringLiteral("Leche Blanca Deslactosada light uno"), 1250,
                               QStringLiteral("2900000000018"), QStringLiteral("unit"),
                               QStringLiteral("   ")};
    struct Row
    {
        const char *name;
        ShelfLabel label;
        int width;
        QString expected;
    };
    // The price line has ten characters, so 11 blanks on each side of 32. At width 10 the
    // description stops after two lines: Leche and Blanca do not fit together, and the rest is
    // dropped. A code or price longer than the line is cut, so 2900000000018 ends as 2900000000.
    const Row rows[] = {
        {"a full label", cheese, 32,
         blanks(11) + QStringLiteral("$12.50 /kg") + blanks(11) + QLatin1Char('\n') + blanks(10)
             + QStringLiteral("Queso Oaxaca") + blanks(10) + QLatin1Char('\n') + blanks(9)
             + QStringLiteral("2900000000018") + blanks(10) + QLatin1Char('\n') + blanks(8)
             + QStringLiteral("Abarrotes El Sol")},
        {"words of 5, 6 and 12 letters, a blank business", milkWords, 10,
         blanks(2) + QStringLiteral("$12.50") + blanks(2) + QLatin1Char('\n') + blanks(2)
             + QStringLiteral("Leche") + blanks(3) + QLatin1Char('\n') + blanks(2) + QStringLiteral("Blanca")
             + blanks(2) + QLatin1Char('\n') + QStringLiteral("2900000000")},
        {"a price longer than the line", cheese, 5, QStringLiteral("$12.5\nQueso\nOaxac\n29000\nAbarr")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(labelText(row.label, row.width, currencies), row.expected);
    }
}
