/*
 * Paints EAN-13 symbols into an image in memory and checks them from two sides: zbarimg must read
 * back the digits that were painted, and sampled pixels must show white margins before the first
 * black bar. Both tests draw through one helper, which needs a code with a correct check digit
 * because it dereferences the encoder's result unchecked. The second test also asks the widget
 * what it makes of a wrong digit.
 */
#include "ui/labels/ean13_barcode.h"

#include "ticket/shelf_label.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The symbol at `module` pixels per module, quiet zones included, on white.
QImage rendered(const QString &code, int module)
{
    // An EAN-13 symbol is 95 modules wide; 9 quiet ones on each side make 113, so 3 pixels per
    // module give 339 by 180.
    QImage image(113 * module, 60 * module, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintEan13(painter, *ean13Modules(code), QRectF(0, 0, image.width(), image.height()), Qt::black);
    return image;
}

} // namespace

TEST(Ean13Barcode, aScannerReadsThePaintedSymbol)
{
    QTemporaryDir dir;
    for (const char *code : {"2900000000018", "7501055300846", "0036000291452"}) {
        SCOPED_TRACE(code);
        const QString path = dir.filePath(QStringLiteral("codigo.png"));
        ASSERT_TRUE(rendered(QString::fromLatin1(code), 3).save(path));
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), path});
        ASSERT_TRUE(zbar.waitForFinished(30000));
        const QString read = QString::fromLatin1(zbar.readAllStandardOutput()).trimmed();
        // A code with a leading 0 is a UPC-A symbol; zbar names it as an EAN-13 with that 0.
        EXPECT_EQ(read, QStringLiteral("EAN-13:") + QString::fromLatin1(code));
    }
}

TEST(Ean13Barcode, paintsBarsOnlyInsideTheQuietZones)
{
    const QImage image = rendered(QStringLiteral("2900000000018"), 3);
    for (int x = 0; x < 9 * 3; ++x) {
        EXPECT_EQ(image.pixelColor(x, 10), QColor(Qt::white)) << x;
        EXPECT_EQ(image.pixelColor(image.width() - 1 - x, 10), QColor(Qt::white)) << x;
    }
    EXPECT_EQ(image.pixelColor(9 * 3 + 1, 10), QColor(Qt::black)) << "the start guard's first bar";

    Ean13Barcode bars(QStringLiteral("2900000000018"), 56, Qt::black);
    EXPECT_EQ(bars.sizeHint(), QSize(90, 56));
    EXPECT_TRUE(bars.hasBars());
    // The digits 290000000001 call for check digit 8, so a 7 gets no bars, yet the widget keeps
    // its height.
    Ean13Barcode none(QStringLiteral("2900000000017"), 56, Qt::black);
    EXPECT_FALSE(none.hasBars());
    EXPECT_EQ(none.sizeHint().height(), 56);
}
