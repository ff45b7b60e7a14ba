/*
 * Checks the bytes sent to an ESC/POS receipt printer: whole receipts, the test page, text
 * encoding and logo rasters. A sample ticket goes through the builder with options for 58 mm
 * paper, and the result is compared with a fixture or searched for single commands. The helpers at
 * the top make those options, turn bytes into readable hex and encode images as PNG. Where a
 * layout matters, the bytes are read back into lines of text.
 */
#include "app/ticket/sample_ticket.h"
#include "domain/cash/currency_catalog.h"
#include "support/escpos_text.h"
#include "ticket/escpos_builder.h"
#include "ticket/escpos_documents.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// The fixture's hex bytes, comments ("#" to the end of a line) left out.
QByteArray hexFixture(const char *name)
{
    // `fromHex` skips characters that are not hex digits, so the fixture may be spaced freely. A
    // comment there has to begin its line with "#" to be dropped.
    QByteArray hex;
    for (const QByteArray &line : fixtureBytes(name).split('\n')) {
        if (!line.startsWith('#')) {
            hex += line;
        }
    }
    return QByteArray::fromHex(hex);
}

// Comparing spaced hex instead of raw bytes lets a failed check show which byte differs.
QString spaced(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ')).toUpper();
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Cut and drawer are on unless a test turns them off; the code page is cp850, so expected text in
// these tests must be encoded with it too.
EscPosOptions options58(bool cut = true, bool drawer = true)
{
    return EscPosOptions{EscPosCodePage::cp850, cut, PrinterSettings::defaultFooter(), drawer,
                         PaperWidth::mm58};
}

QByteArray ticketBytes(const Ticket &ticket, const EscPosOptions &options)
{
    const CurrencyCatalog currencies;
    return escPosTicket(ticket, options, currencies);
}

} // namespace

TEST(EscPosTicket, encodesTheSampleReceiptByteForByte)
{
    const QByteArray expected = hexFixture("receipt_58mm_cp850.hex");
    // An empty fixture stops the test here instead of ending in a long, misleading difference.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(spaced(ticketBytes(sampleTicket(), options58())), spaced(expected));
}

TEST(EncodeForPrinter, mapsEachCharacterThroughTheCodePage)
{
    struct Row
    {
        const char *text;
        EscPosCodePage page;
        QByteArray expected;
    };
    // The euro has its own byte in cp858 and Windows-1252 but not in cp850, where it is spelled
    // EUR. Curly quotes, the long dash and the ellipsis fall back to plain ASCII, while other
    // characters without a byte become one "?", even the emoji that takes two UTF-16 units.
    // Carriage returns and control characters are dropped, but line feeds and tabs stay.
    const Row rows[] = {
        {"ñ á ¿", EscPosCodePage::cp850, QByteArray::fromHex("a420a020a8")},
        {"€", EscPosCodePage::cp850, QByteArray("EUR")},
        {"€", EscPosCodePage::cp858, QByteArray::fromHex("d5")},
        {"€", EscPosCodePage::wpc1252, QByteArray::fromHex("80")},
        {"π", EscPosCodePage::cp437, QByteArray::fromHex("e3")},
        {"π", EscPosCodePage::cp850, QByteArray("?")},
        {"中", EscPosCodePage::wpc1252, QByteArray("?")},
        {"😀", EscPosCodePage::cp850, QByteArray("?")},
        {"a\r\nb\tc\x01", EscPosCodePage::cp850, QByteArray("a\nb\tc")},
        {"Ā “sí” — …", EscPosCodePage::cp437, QByteArray("? \"s\xA1\" - ...")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(spaced(encodeForPrinter(QString::fromUtf8(row.text), row.page)), spaced(row.expected));
    }
}

TEST(EscPosTicket, printsOnlyTheTotalLineInBold)
{
    const QByteArray bytes = ticketBytes(sampleTicket(), options58());
    const QByteArray boldOn("\x1b\x45\x01", 3);
    EXPECT_EQ(bytes.count(boldOn), 2); // the name, then TOTAL
    const qsizetype total = bytes.indexOf("TOTAL");
    // The search is case-sensitive, so "Subtotal" does not match. The last bold-on command must
    // end right where TOTAL begins, three bytes before it.
    EXPECT_EQ(bytes.lastIndexOf(boldOn), total - 3);
    EXPECT_NE(bytes.mid(bytes.indexOf("Subtotal") - 3, 3), boldOn);
}

TEST(EscPosTicket, printsTheSettingsFooterOnlyWithoutAFooterOfTheProfile)
{
    const QByteArray settingsFooter =
        encodeForPrinter(PrinterSettings::defaultFooter(), EscPosCodePage::cp850);
    Ticket withFooter = sampleTicket();
    BusinessProfile profile;
    profile.ticketFooter = QStringLiteral("Vuelva pronto");
    withFooter.profile = profile;
    const QByteArray own = ticketBytes(withFooter, options58());
    EXPECT_EQ(own.count("Vuelva pronto"), 1);
    EXPECT_FALSE(own.contains(settingsFooter));

    // Turning the footer off in the profile must silence both texts; the settings footer does not
    // step in for it.
    Ticket switchedOff = withFooter;
    switchedOff.profile->receipt.showFooter = false;
    const QByteArray none = ticketBytes(switchedOff, options58());
    EXPECT_FALSE(none.contains("Vuelva pronto"));
    EXPECT_FALSE(none.contains(settingsFooter));

    EXPECT_EQ(ticketBytes(sampleTicket(), options58()).count(settingsFooter), 1);
}

TEST(EscPosTicket, endsWithFeedInsteadOfCutAndWithoutDrawerWhenNotAsked)
{
    const QByteArray bytes = ticketBytes(sampleTicket(), options58(false, false));
    // ESC d 3 feeds three lines and must be the very last command, so nothing may follow it. ESC
    // p, checked next, is the pulse that opens the drawer.
    EXPECT_TRUE(bytes.endsWith(QByteArray("\x1b\x64\x03", 3)));
    EXPECT_FALSE(bytes.contains(QByteArray("\x1b\x70", 2)));
}

TEST(EscPosTicket, theShopNamePrintsWholeInDoubleWidthWhenItFitsElseInNormalWidth)
{
    // GS ! 0x11 doubles the height as well as the width.
    const QByteArray doubleWidth("\x1d\x21\x11", 3);
    struct Row
    {
        const char *name;
        bool doubled;
        QStringList lines;
    };
    // The paper holds 32 normal columns, or 16 at double width. "Abarrotes Lupita" has exactly 16
    // characters and still fits; "Abarrotes La Esquina" has 20 and does not. The long name breaks
    // between words: its first line takes 31 columns, and " de" would make it 34.
    const Row rows[] = {{"Abarrotes Lupita", true, {"Abarrotes Lupita"}},
                        {"Abarrotes La Esquina", false, {"Abarrotes La Esquina"}},
                        {"Abarrotes y Cremería La Esquina de Don Pedro",
                         false,
                         {"Abarrotes y Cremería La Esquina", "de Don Pedro"}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Ticket ticket = sampleTicket();
        ticket.businessName = QString::fromUtf8(row.name);
        const QByteArray bytes = ticketBytes(ticket, options58());
        EXPECT_EQ(bytes.contains(doubleWidth), row.doubled);
        const QStringList printed = EscPosText::read(bytes).lines;
        // Finding the first line and comparing the ones right after it proves that a wrapped name
        // stays together and in order.
        const qsizetype first = printed.indexOf(row.lines.front());
        ASSERT_GE(first, 0) << printed.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(printed.mid(first, row.lines.size()), row.lines);
    }
}

TEST(EscPosTestPage, showsAccentsRulerAndCodePage)
{
    // A name of blanks counts as no name, so the page shows a built-in one.
    const QByteArray bytes = escPosTestPage(
        QStringLiteral("  "), EscPosOptions{EscPosCodePage::wpc1252, false, {}, false, PaperWidth::mm80});
    // In order: ESC @ resets the printer, ESC t 16 picks Windows-1252, ESC R 0 picks the US
    // character set and ESC 2 restores the default line spacing. The reset has to lead, since it
    // would undo the others.
    EXPECT_TRUE(bytes.startsWith(QByteArray::fromHex("1b401b74101b52001b32")));
    EXPECT_TRUE(bytes.contains("Lumaro\n"));
    EXPECT_TRUE(bytes.contains(
        encodeForPrinter(QStringLiteral("Eñe: ñ Ñ  Diéresis: ü Ü\n"), EscPosCodePage::wpc1252)));
    // The ruler has 48 digits, one for each column of 80 mm paper, and the check further down
    // expects the code page name right below it.
    EXPECT_TRUE(bytes.contains("123456789012345678901234567890123456789012345678\n"));
    EXPECT_TRUE(
        bytes.contains(encodeForPrinter(QStringLiteral("80 mm · 48 columnas\n"), EscPosCodePage::wpc1252)));
    EXPECT_TRUE(bytes.contains(
        encodeForPrinter(QStringLiteral("8\nWindows-1252 · Latin-1\n"), EscPosCodePage::wpc1252)));
    EXPECT_TRUE(bytes.endsWith(QByteArray("\x1b\x64\x03", 3)));
}

TEST(RasterFromPng, scalesDownToThePaperAndNeverUp)
{
    struct Row
    {
        int width, height, dots;
        int expectedWidthBytes, expectedHeight;
    };
    // 1000 dots shrink to 384, which is 48 bytes, and the height of 153.6 is cut to 153. An image
    // of 200 dots keeps its size on wider paper. The tall one is held back by its height: 400
    // comes down to 160, so its 100 dots become 40, or 5 bytes.
    const Row rows[] = {{1000, 400, 384, 48, 153}, {200, 100, 384, 25, 100}, {100, 400, 576, 5, 160}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.width);
        QImage image(row.width, row.height, QImage::Format_RGB32);
        image.fill(Qt::black);
        const std::optional<EscPosRaster> raster = rasterFromPng(png(image), row.dots);
        ASSERT_TRUE(raster);
        EXPECT_EQ(raster->widthBytes, row.expectedWidthBytes);
        EXPECT_EQ(raster->height, row.expectedHeight);
    }
}

TEST(RasterFromPng, printsDarkDotsAndLeavesTransparentOnesWhite)
{
    QImage image(10, 1, QImage::Format_ARGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgba(0, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 0, 0, 0));
    image.setPixel(9, 0, qRgba(40, 40, 40, 255));
    const std::optional<EscPosRaster> raster = rasterFromPng(png(image), 384);
    ASSERT_TRUE(raster);
    // Eight dots make a byte, leftmost in the highest bit. Dot 0 gives 80; dot 1 is black but
    // fully transparent and stays white. Dot 9 is the second dot of the second byte, giving 40,
    // and its dark grey counts as black.
    EXPECT_EQ(spaced(raster->data), QStringLiteral("80 40"));
    EXPECT_FALSE(rasterFromPng(QByteArray("not a png"), 384));
}

TEST(EscPosTicket, printsTheLogoAndCarriesOnWithoutOneThatCannotBeRead)
{
    QImage image(16, 2, QImage::Format_RGB32);
    image.fill(Qt::black);
    Ticket ticket = sampleTicket();
    BusinessProfile profile;
    profile.logoPng = png(image);
    ticket.profile = profile;
    LogoRasters logos;
    const CurrencyCatalog currencies;
    // ESC a 1 centres, then GS v 0 prints the raster: 2 bytes wide and 2 rows high, both sizes low
    // byte first, followed by four bytes of black.
    EXPECT_TRUE(escPosTicket(ticket, options58(), currencies, &logos)
                    .contains(QByteArray::fromHex("1b6101"
                                                  "1d7630000200 0200 ffffffff")));
    ticket.profile->logoPng = QByteArray("broken");
    // The same `logos` is passed again, so a raster kept from the first logo must not turn up for
    // the new bytes.
    const QByteArray bytes = escPosTicket(ticket, options58(), currencies, &logos);
    EXPECT_FALSE(bytes.contains(QByteArray("\x1d\x76\x30", 3)));
    EXPECT_TRUE(bytes.contains("TOTAL"));
}
