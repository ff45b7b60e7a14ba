/*
 * Turns a picked picture into a small square product photo. The bytes are decoded upright, shrunk
 * to a working size, trimmed to their content and centred on white; the square is then encoded
 * step by step until the result fits in maxEncodedPhotoBytes. When no WebP step fits, the same
 * function runs again with JPEG. The encoder is passed in, and encodeProductImageOnWorker does the
 * whole work on Qt's thread pool.
 */
#include "product_image.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

#include <cmath>
#include <cstddef>

namespace {

constexpr int maxWorkingSide = 1600;
constexpr int maxSquareSide = 512;
// The share of the square's side that the content may fill, the rest being white margin: 512 *
// 0.88 is 450.56, so at most 451 pixels.
constexpr double contentShare = 0.88;

struct Step
{
    int quality;
    int side;
};

// Tried in order, so the best photo that fits wins: quality falls first at full size, then the
// side shrinks and quality starts higher again, from 48 at 512 to 60 at 384.
constexpr Step steps[] = {{85, 512}, {72, 512}, {60, 512}, {48, 512},
                          {60, 384}, {45, 384}, {60, 256}, {40, 256}};

// Empty bytes mean that the writer failed, for instance in a Qt without the WebP plugin; the
// caller then passes over the step.
QByteArray encodeWithQt(const QImage &square, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(square)) {
        return {};
    }
    return bytes;
}

std::optional<QImage> decodeUpright(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true); // the camera's orientation tag
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

int roundHalfAway(double value)
{
    return static_cast<int>(std::round(value));
}

} // namespace

QString sha256OfBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

bool looksLikeSupportedImage(const QByteArray &bytes)
{
    // Twelve bytes cover the start of a WebP file: RIFF, a four-byte size, then WEBP.
    if (bytes.size() < 12) {
        return false;
    }
    const auto byte = [&bytes](int i) { return static_cast<unsigned char>(bytes.at(i)); };
    if (byte(0) == 0xFF && byte(1) == 0xD8 && byte(2) == 0xFF) {
        return true;
    }
    return bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP";
}

// Counts the content pixels of each row and column, then spans from the first to the last that has
// enough of them; empty rows or columns in between stay inside.
std::optional<QRect> contentBounds(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    const int width = image.width();
    const int height = image.height();
    std::vector<int> rows(static_cast<size_t>(height), 0);
    std::vector<int> columns(static_cast<size_t>(width), 0);
    for (int y = 0; y < height; ++y) {
        const uchar *line = image.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            const uchar *pixel = line + std::ptrdiff_t{4} * x;
            // All three channels must reach 240 to pass for white: 250, 250, 200 is a pale yellow
            // and counts as content.
            const bool nearWhite = pixel[0] >= 240 && pixel[1] >= 240 && pixel[2] >= 240;
            if (pixel[3] >= 16 && !nearWhite) {
                ++rows[static_cast<size_t>(y)];
                ++columns[static_cast<size_t>(x)];
            }
        }
    }
    // A few stray pixels (dust, a shadow's edge) do not make a row or column of content.
    const int rowNeed = static_cast<int>(std::ceil(width * 0.005));
    // A row is measured against the width and a column against the height: a picture 900 wide and
    // 300 high needs 5 pixels in a row and 2 in a column.
    const int columnNeed = static_cast<int>(std::ceil(height * 0.005));
    int top = -1;
    int bottom = -1;
    int left = -1;
    int right = -1;
    for (int y = 0; y < height; ++y) {
        if (rows[static_cast<size_t>(y)] >= rowNeed && rows[static_cast<size_t>(y)] > 0) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    }
    for (int x = 0; x < width; ++x) {
        if (columns[static_cast<size_t>(x)] >= columnNeed && columns[static_cast<size_t>(x)] > 0) {
            left = left < 0 ? x : left;
            right = x;
        }
    }
    if (top < 0 || bottom < 0 || left < 0 || right < 0) {
        return std::nullopt;
    }
    // Both edges belong to the content, hence the + 1: columns 10 to 19 are 10 wide.
    return QRect(left, top, right - left + 1, bottom - top + 1);
}

QImage mountOnWhiteSquare(const QImage &source)
{
    QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    const int longest = std::max(image.width(), image.height());
    if (longest > maxWorkingSide) {
        // Keeps the proportions: 4000 by 3000 becomes 1600 by 1200. The product is taken in 64
        // bits so that it cannot overflow an int.
        image = image.scaled(static_cast<int>(static_cast<qint64>(image.width()) * maxWorkingSide / longest),
                             static_cast<int>(static_cast<qint64>(image.height()) * maxWorkingSide / longest),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // A picture that is all white or transparent has no bounds and is mounted whole.
    const QRect content = contentBounds(image).value_or(image.rect());
    QImage crop = image.copy(content);

    const int cropLongest = std::max(crop.width(), crop.height());
    // Content 300 long gives 300 / 0.88, rounded up to a side of 341 with room for 300, so it is
    // not scaled. Content 1000 long stops at a side of 512 with room for 451 and shrinks by 0.451.
    const int side = std::clamp(static_cast<int>(std::ceil(cropLongest / contentShare)), 1, maxSquareSide);
    const int room = roundHalfAway(side * contentShare);
    if (room < cropLongest) {
        const double factor = static_cast<double>(room) / cropLongest;
        // The lower bound keeps a thin crop alive: 1000 by 1 at 0.451 would round to a height of
        // 0.
        crop = crop.scaled(std::clamp(roundHalfAway(crop.width() * factor), 1, side),
                           std::clamp(roundHalfAway(crop.height() * factor), 1, side), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
    }

    QImage square(side, side, QImage::Format_RGB32);
    square.fill(Qt::white);
    {
        // Drawing over the white fill turns transparent parts white. The inner block ends the
        // painter before the square is converted.
        QPainter painter(&square);
        painter.drawImage((side - crop.width()) / 2, (side - crop.height()) / 2,
                          crop.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    return square.convertToFormat(QImage::Format_RGB888);
}

std::optional<EncodedProductImage> encodeProductImageWith(const QByteArray &bytes, bool preferJpeg,
                                                          const SquareEncoder &encoder)
{
    try {
        const std::optional<QImage> decoded = decodeUpright(bytes);
        if (!decoded) {
            return std::nullopt;
        }
        const QImage square = mountOnWhiteSquare(*decoded);
        const int side = square.width();
        for (const Step &step : steps) {
            const int target = std::min(step.side, side); // never enlarged
            // Each step scales from the full square, so losses do not add up. A square of 300
            // keeps its size in the 512 and 384 steps and shrinks only for 256.
            const QImage sized = target == side ? square
                                                : square.scaled(target, target, Qt::IgnoreAspectRatio,
                                                                Qt::SmoothTransformation);
            const QByteArray encoded = encoder(sized, preferJpeg ? "jpeg" : "webp", step.quality);
            if (!encoded.isEmpty() && encoded.size() <= maxEncodedPhotoBytes) {
                return EncodedProductImage{encoded, sha256OfBytes(encoded),
                                           preferJpeg ? QStringLiteral("image/jpeg")
                                                      : QStringLiteral("image/webp")};
            }
        }
        if (!preferJpeg) {
            // Goes one level deep at most, since the second call has preferJpeg set.
            return encodeProductImageWith(bytes, true, encoder);
        }
    } catch (...) {
        // Out of memory on a huge picture: treated as an image that cannot be read.
    }
    return std::nullopt;
}

std::optional<EncodedProductImage> encodeProductImage(const QByteArray &bytes, bool preferJpeg)
{
    return encodeProductImageWith(bytes, preferJpeg, encodeWithQt);
}

namespace {

std::optional<EncodedProductImage> encodeOnWorker(const QByteArray &bytes)
{
    return encodeProductImage(bytes, false);
}

} // namespace

// Taken by value, so the bytes outlive the caller's own copy while the worker runs.
QCoro::Task<std::optional<EncodedProductImage>> encodeProductImageOnWorker(QByteArray bytes)
{
    // The future is a named value: a temporary inside the awaited expression is not safe with
    // this compiler's coroutines.
    QFuture<std::optional<EncodedProductImage>> future = QtConcurrent::run(encodeOnWorker, bytes);
    std::optional<EncodedProductImage> result = co_await future;
    co_return result;
}
