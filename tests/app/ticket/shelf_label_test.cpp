#include "ticket/shelf_label.h"

#include "app/ticket/sample_ticket.h"
#include "domain/cash/currency_catalog.h"

#include <gtest/gtest.h>

namespace {

QByteArray labelHexFixture(const char *name)
{
    QByteArray hex;
    for (const QByteArray &line : fixtureBytes(name).split('\n')) {
        if (!line.startsWith('#')) {
            hex += line;
        }
    }
    return QByteArray::fromHex(hex);
}

const QString validCode = QStringLiteral("7501055300846");

ShelfLabel milk(const QString &code = validCode,
                const QString &business = QStringLiteral("Abarrotes Doña Lupe"))
{
    return {QStringLiteral("Leche entera 1 L"), 2890, code, QStringLiteral("unit"), business};
}

const QByteArray nativeStart("\x1d\x6b\x43\x0c", 4);
const QByteArray rasterStart("\x1d\x76\x30\x00\x1d\x00\x50\x00", 8);

} // namespace

class ShelfLabelTest : public ::testing::Test
{
protected:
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
    const QByteArray image = printed.mid(start + rasterStart.size(), rowBytes * rows);
    const QByteArray row = image.left(rowBytes);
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
    EXPECT_EQ(labelText(label, 32, currencies), QStringLiteral("             $28.90             \n"
                                                               "              Pan               \n"
                                                               "         7501055300846"));
    label.unit = QStringLiteral("kg");
    EXPECT_EQ(label.priceText(currencies), QStringLiteral("$28.90 /kg"));
}
