/*
 * Decompresses gzip bytes in memory with zlib, one 64 KiB buffer at a time, and gives up with none
 * at the first error.
 */
#include "gzip_reader.h"

#include <zlib.h>

std::optional<QByteArray> gunzip(const QByteArray &compressed, qint64 limit)
{
    // A gzip stream starts with the bytes 1f 8b; the size is tested first because they are read by
    // index.
    if (compressed.size() < 2 || static_cast<unsigned char>(compressed[0]) != 0x1f
        || static_cast<unsigned char>(compressed[1]) != 0x8b) {
        return std::nullopt;
    }
    // Zeroed, so that zlib uses its own allocation functions.
    z_stream stream{};
    // 16 + the window size: the gzip wrapper only, no bare zlib streams.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        return std::nullopt;
    }
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    QByteArray output;
    char buffer[64 * 1024];
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof(buffer);
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            inflateEnd(&stream);
            return std::nullopt;
        }
        const qsizetype produced = static_cast<qsizetype>(sizeof(buffer) - stream.avail_out);
        // Tested before appending, so the output never passes the limit: with a limit of 100,000,
        // a first full buffer of 65,536 is kept and a second, making 131,072, is refused.
        if (output.size() + produced > limit) {
            inflateEnd(&stream);
            return std::nullopt;
        }
        output.append(buffer, produced);
        if (status == Z_OK && stream.avail_in == 0 && produced == 0) {
            inflateEnd(&stream); // cut short
            return std::nullopt;
        }
    }
    inflateEnd(&stream);
    return output;
}
