#include "ui/qr_view/qr_view.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Reads a QR code back from a picture with zbarimg, as raw bytes.
std::optional<QByteArray> decodeWithZbar(const QImage &image)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("qr.png"));
    if (!image.save(path)) {
        return std::nullopt;
    }
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"),
               {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sbinary"), path});
    if (!zbar.waitForFinished(20000) || zbar.exitCode() != 0) {
        return std::nullopt;
    }
    QByteArray out = zbar.readAllStandardOutput();
    if (out.endsWith('\n')) {
        out.chop(1);
    }
    return out;
}

bool isDark(const QImage &image, qreal x, qreal y)
{
    return image.pixelColor(int(x), int(y)).lightness() < 60;
}

} // namespace

TEST(QrView, aPictureDecodesBackToTheSameText)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        << "zbarimg (zbar-tools) is installed by scripts/install-deps";
    const char *texts[] = {"A", "https://lumaro.mx/ticket/R1-000123", "Niño Ñandú — café «rico»",
                           "lumaro:factura?folio=A-1&total=1234.56"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        QrView view(QString::fromUtf8(text), 240, QStringLiteral("Código del ticket"));
        const std::optional<QByteArray> decoded = decodeWithZbar(view.grab().toImage());
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, QByteArray(text));
    }
}

TEST(QrView, oneCharacterGivesVersionOneWithATwoModuleQuietZone)
{
    QrView view(QStringLiteral("7"), 250, QStringLiteral("QR"));
    ASSERT_TRUE(view.matrix().has_value());
    EXPECT_EQ(view.matrix()->side, 21);
    EXPECT_DOUBLE_EQ(view.moduleSide(), 10.0);
    const QImage image = view.grab().toImage();
    // The finder pattern's corner module starts two modules in; the quiet zone before it is white.
    EXPECT_TRUE(isDark(image, 20.5, 20.5));
    EXPECT_FALSE(isDark(image, 19, 19));
    EXPECT_FALSE(isDark(image, 5, 5));
    EXPECT_TRUE(isDark(image, 250 - 20.5 - 1, 20.5));
    EXPECT_EQ(view.accessibleName(), QStringLiteral("QR"));
}

TEST(QrView, adjacentDarkModulesLeaveNoGapAtAnySize)
{
    for (const qreal size : {97.0, 120.0, 163.0, 241.0}) {
        SCOPED_TRACE(size);
        QrView view(QStringLiteral("7"), size, QStringLiteral("QR"));
        const QImage image = view.grab().toImage();
        const qreal m = view.moduleSide();
        // The finder pattern's top row is seven dark modules in a line: every pixel across it is dark.
        const qreal y = 2 * m + m / 2;
        // Whole pixels only: the run's two end pixels are partly covered by design.
        for (int x = int(std::ceil(2 * m)); x < int(std::floor(9 * m)); ++x) {
            EXPECT_LT(image.pixelColor(x, int(y)).lightness(), 80) << "x " << x;
        }
    }
}

TEST(QrView, tooLongATextShowsAnEmptyWhiteSquare)
{
    QrView view(QString(8000, QLatin1Char('x')), 120, QStringLiteral("QR"));
    EXPECT_FALSE(view.matrix().has_value());
    const QImage image = view.grab().toImage();
    EXPECT_EQ(image.pixelColor(60, 60), QColor(Qt::white));
}
