#pragma once

#include <QByteArray>

#include <stdexcept>
#include <zlib.h>

// Deflates bytes in one go; the window bits choose the wrapping (16 + MAX_WBITS gzip, -MAX_WBITS raw).
inline QByteArray deflateBytes(const QByteArray &plain, int windowBits)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(plain.size()))) + 64,
                   '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        throw std::runtime_error("deflate");
    }
    out.resize(static_cast<qsizetype>(stream.total_out));
    return out;
}

// Gzip-compresses bytes as one member, the way a published file would be.
inline QByteArray gzipBytes(const QByteArray &plain)
{
    return deflateBytes(plain, 16 + MAX_WBITS);
}
