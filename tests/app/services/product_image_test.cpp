#include "services/product_image.h"

#include "support/qt_printers.h"
#include "support/wait_for_task.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QByteArray encoded(const QImage &image, const char *format, int quality = 90,
                   QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setTransformation(transformation);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

QImage decoded(const QByteArray &bytes)
{
    return QImage::fromData(bytes);
}

// A product photographed on a white table: a textured shape over most of the frame.
QImage productPhoto(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(200, 30, 40));
    gradient.setColorAt(1, QColor(20, 60, 180));
    painter.setBrush(gradient);
    painter.setPen(Qt::NoPen);
    painter.drawRect(width / 20, height / 20, width * 9 / 10, height * 9 / 10);
    QRandomGenerator random(42);
    for (int i = 0; i < 400; ++i) {
        painter.setBrush(QColor::fromRgb(random.bounded(256), random.bounded(256), random.bounded(256)));
        painter.drawEllipse(QPoint(width / 20 + random.bounded(width * 9 / 10),
                                   height / 20 + random.bounded(height * 9 / 10)),
                            width / 60, width / 60);
    }
    return image;
}

QImage filled(int width, int height, QColor color, QImage::Format format = QImage::Format_ARGB32)
{
    QImage image(width, height, format);
    image.fill(color);
    return image;
}

} // namespace

TEST(ProductImage, aLargePhotoBecomesASmallWebPSquare)
{
    const QByteArray photo = encoded(productPhoto(4000, 3000), "jpeg", 92);
    const std::optional<EncodedProductImage> result = encodeProductImage(photo);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->contentType, QStringLiteral("image/webp"));
    EXPECT_LE(result->bytes.size(), maxEncodedPhotoBytes);
    EXPECT_TRUE(looksLikeSupportedImage(result->bytes));
    EXPECT_EQ(result->digest, sha256OfBytes(result->bytes));
    const QImage back = decoded(result->bytes);
    EXPECT_EQ(back.width(), back.height());
    EXPECT_LE(back.width(), 512);
}

TEST(ProductImage, trimsTheContentAndCentresItOnWhite)
{
    // Reduced to 1600 x 1200 first; the content (a 90 % rectangle) then fills 451 px of 512.
    QImage big = filled(4000, 3000, QColor(30, 90, 160), QImage::Format_RGB32);
    const QImage mounted = mountOnWhiteSquare(big);
    EXPECT_EQ(mounted.size(), QSize(512, 512));
    EXPECT_EQ(mounted.format(), QImage::Format_RGB888);
    const std::optional<QRect> placed = contentBounds(mounted);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->width(), 451);
    EXPECT_NEAR(placed->height(), 338, 1);
    EXPECT_EQ(placed->left(), (512 - 451) / 2);

    const QImage small = mountOnWhiteSquare(filled(100, 100, Qt::black));
    EXPECT_EQ(small.size(), QSize(114, 114));
    EXPECT_EQ(contentBounds(small), QRect(7, 7, 100, 100));
    EXPECT_EQ(small.pixelColor(0, 0), QColor(Qt::white));
}

TEST(ProductImage, aBlankImageIsCentredWhole)
{
    EXPECT_EQ(contentBounds(filled(100, 100, Qt::white)), std::nullopt);
    EXPECT_EQ(contentBounds(filled(100, 100, Qt::transparent)), std::nullopt);
    const QImage square = mountOnWhiteSquare(filled(100, 50, Qt::white));
    EXPECT_EQ(square.size(), QSize(114, 114));
    EXPECT_EQ(contentBounds(square), std::nullopt);
}

TEST(ProductImage, findsContentIgnoringStrayPixelsAndNearWhite)
{
    QImage image = filled(400, 300, QColor(250, 250, 250));
    QPainter painter(&image);
    painter.fillRect(100, 50, 200, 100, QColor(10, 10, 10));
    painter.fillRect(100, 200, 200, 10, QColor(10, 10, 10, 10)); // almost transparent
    painter.end();
    image.setPixelColor(5, 5, Qt::black); // one stray pixel is no row of content
    EXPECT_EQ(contentBounds(image), QRect(100, 50, 200, 100));
}

TEST(ProductImage, aTransparentBackgroundTurnsWhite)
{
    QImage image = filled(200, 200, Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(50, 50, 100, 100, Qt::red);
    painter.end();
    const std::optional<EncodedProductImage> result = encodeProductImage(encoded(image, "png"));
    ASSERT_TRUE(result);
    const QImage back = decoded(result->bytes);
    const QColor corner = back.pixelColor(1, 1);
    EXPECT_GE(corner.red(), 245);
    EXPECT_GE(corner.green(), 245);
    EXPECT_GE(corner.blue(), 245);
}

TEST(ProductImage, aTurnedCameraPhotoStandsUpright)
{
    // Stored lying on its side with the tag that says "turn a quarter clockwise to view".
    QImage lying = filled(300, 100, Qt::blue, QImage::Format_RGB32);
    QPainter painter(&lying);
    painter.fillRect(0, 0, 150, 100, Qt::red);
    painter.end();
    const QByteArray photo = encoded(lying, "jpeg", 95, QImageIOHandler::TransformationRotate90);
    const std::optional<EncodedProductImage> result = encodeProductImage(photo);
    ASSERT_TRUE(result);
    const QImage back = decoded(result->bytes);
    const std::optional<QRect> content = contentBounds(back);
    ASSERT_TRUE(content);
    EXPECT_GT(content->height(), content->width());
    // The left (red) half of the stored picture is now on top.
    const QColor top = back.pixelColor(content->center().x(), content->top() + 5);
    EXPECT_GT(top.red(), 180);
    EXPECT_LT(top.blue(), 80);
}

TEST(ProductImage, triesTheStepsInOrderThenJpegThenGivesUp)
{
    const QByteArray photo = encoded(productPhoto(800, 600), "png");
    struct Row
    {
        const char *name;
        qsizetype webpSize;
        qsizetype jpegSize;
        std::optional<QString> contentType;
        std::size_t attempts;
    };
    const Row rows[] = {{"webp fits at once", 100, 100, QStringLiteral("image/webp"), 1},
                        {"webp too big, jpeg fits", 70000, 61440, QStringLiteral("image/jpeg"), 9},
                        {"nothing fits", 70000, 61441, std::nullopt, 16}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::tuple<std::string, int, int>> attempts;
        const auto encoder = [&](const QImage &square, const char *format, int quality) {
            attempts.emplace_back(format, quality, square.width());
            return QByteArray(std::string_view(format) == "webp" ? row.webpSize : row.jpegSize, 'x');
        };
        const std::optional<EncodedProductImage> result = encodeProductImageWith(photo, false, encoder);
        EXPECT_EQ(result ? std::optional(result->contentType) : std::nullopt, row.contentType);
        EXPECT_EQ(attempts.size(), row.attempts);
    }

    std::vector<std::tuple<std::string, int, int>> attempts;
    encodeProductImageWith(photo, true, [&](const QImage &square, const char *format, int quality) {
        attempts.emplace_back(format, quality, square.width());
        return QByteArray(70000, 'x');
    });
    const std::vector<std::tuple<std::string, int, int>> expected = {
        {"jpeg", 85, 512}, {"jpeg", 72, 512}, {"jpeg", 60, 512}, {"jpeg", 48, 512},
        {"jpeg", 60, 384}, {"jpeg", 45, 384}, {"jpeg", 60, 256}, {"jpeg", 40, 256}};
    EXPECT_EQ(attempts, expected);

    // A small square is never enlarged.
    attempts.clear();
    encodeProductImageWith(encoded(filled(100, 100, Qt::black), "png"), true,
                           [&](const QImage &square, const char *format, int quality) {
                               attempts.emplace_back(format, quality, square.width());
                               return QByteArray(70000, 'x');
                           });
    EXPECT_EQ(std::get<2>(attempts.back()), 114);
}

TEST(ProductImage, undecodableBytesGiveNone)
{
    EXPECT_EQ(encodeProductImage(QByteArray("not a picture at all")), std::nullopt);
    EXPECT_EQ(encodeProductImage(QByteArray()), std::nullopt);
}

TEST(ProductImage, encodesOnAWorkerThread)
{
    const QByteArray photo = encoded(productPhoto(400, 300), "png");
    const std::optional<EncodedProductImage> result = waitForTask(encodeProductImageOnWorker(photo));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->bytes, encodeProductImage(photo)->bytes);
}

TEST(ProductImage, recognisesJpegAndWebPStarts)
{
    struct Row
    {
        const char *name;
        QByteArray bytes;
        bool expected;
    };
    const Row rows[] = {{"11 jpeg bytes", QByteArray("\xFF\xD8\xFF", 3) + QByteArray(8, '\0'), false},
                        {"12 jpeg bytes", QByteArray("\xFF\xD8\xFF", 3) + QByteArray(9, '\0'), true},
                        {"webp", QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), true},
                        {"riff but wave", QByteArray("RIFF\x10\x00\x00\x00WAVEfmt ", 16), false},
                        {"png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16), false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(looksLikeSupportedImage(row.bytes), row.expected);
    }
    EXPECT_EQ(sha256OfBytes({}),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(sha256OfBytes("abc"),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}
