#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// A product photo ready to store and send: at most 61,440 bytes of WebP (JPEG as a fallback)
// showing the product centred on a white square of at most 512 px. Its digest is the photo's
// identity everywhere else.
struct EncodedProductImage
{
    QByteArray bytes;
    QString digest;      // SHA-256 of the bytes, 64 lower-case hexadecimal digits
    QString contentType; // "image/webp" or "image/jpeg"
};

constexpr qsizetype maxEncodedPhotoBytes = 61440;

// Turns any picked image file into the stored photo: upright, trimmed to its content, centred on
// white, compressed step by step until it fits. None when the bytes do not decode or nothing
// fits. Pure: it may run on any thread, and never throws.
std::optional<EncodedProductImage> encodeProductImage(const QByteArray &bytes, bool preferJpeg = false);

// Encodes the square with a format ("webp" or "jpeg") and a quality; the steps are tried with it.
using SquareEncoder = std::function<QByteArray(const QImage &square, const char *format, int quality)>;
std::optional<EncodedProductImage> encodeProductImageWith(const QByteArray &bytes, bool preferJpeg,
                                                          const SquareEncoder &encoder);

// The encoding on a short-lived worker thread, so the screens never wait for it.
QCoro::Task<std::optional<EncodedProductImage>> encodeProductImageOnWorker(QByteArray bytes);

// The trimmed content centred on a white square (three channels) of at most 512 px, filling at
// most 88 % of its side.
QImage mountOnWhiteSquare(const QImage &image);
// The rectangle of the image's content (neither transparent nor near-white), or none.
std::optional<QRect> contentBounds(const QImage &image);

QString sha256OfBytes(const QByteArray &bytes);
// Starts like a JPEG or a WebP file.
bool looksLikeSupportedImage(const QByteArray &bytes);
