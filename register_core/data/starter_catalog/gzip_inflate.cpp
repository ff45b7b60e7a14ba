/*
 * Inflates a gzip file held in memory, one 64 KiB chunk at a time, into a growing byte array. A
 * loop feeds input, runs zlib and checks the size limit before each append, and it starts over on
 * the same zlib state when another member follows. Output is returned only once a member has ended
 * and no input is left; every failure leaves as a BaseCatalogFormatError with a message for the
 * user.
 */
#include "gzip_inflate.h"

#include "data/starter_catalog/base_catalog_types.h"

#include <array>
#include <zlib.h>

namespace {

const QString notGzip = QString::fromUtf8("El catálogo inicial está dañado: no es un archivo gzip válido.");
const QString truncated = QString::fromUtf8("El catálogo inicial está incompleto; vuelve a descargarlo.");
const QString tooLarge = QString::fromUtf8("El catálogo inicial es demasiado grande para abrirlo.");

class Inflater final
{
public:
    Inflater()
    {
        // 16 + MAX_WBITS: a gzip header and trailer, nothing else.
        if (inflateInit2(&_stream, 16 + MAX_WBITS) != Z_OK) {
            throw BaseCatalogFormatError(notGzip);
        }
    }
    // Runs on each way out of inflateGzip, the throws included, so the zlib state is released
    // once; copying is deleted to keep it that way.
    ~Inflater() { inflateEnd(&_stream); }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    z_stream &stream() { return _stream; }

private:
    z_stream _stream{};
};

} // namespace

QByteArray inflateGzip(const QByteArray &compressed, qsizetype maxBytes)
{
    // Catches empty and one-byte input too, which zlib would only report as lacking data and so as
    // a truncated file.
    if (compressed.size() < 2 || static_cast<unsigned char>(compressed[0]) != 0x1f
        || static_cast<unsigned char>(compressed[1]) != 0x8b) {
        throw BaseCatalogFormatError(notGzip);
    }
    Inflater inflater;
    z_stream &stream = inflater.stream();
    // zlib counts input in 32-bit units; the file is fed in slices of at most that size.
    qsizetype consumed = 0;
    QByteArray output;
    std::array<unsigned char, std::size_t{64} * 1024> chunk{};
    bool inStream = true;
    while (true) {
        // Refilling comes before the end-of-member test, so avail_in == 0 there means the whole
        // file is used up and not just one slice. A file of 2.5 GiB goes in as slices of 1, 1 and
        // 0.5 GiB.
        if (stream.avail_in == 0 && consumed < compressed.size()) {
            const qsizetype slice = std::min<qsizetype>(compressed.size() - consumed, 1 << 30);
            stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData() + consumed));
            stream.avail_in = static_cast<uInt>(slice);
            consumed += slice;
        }
        if (!inStream) {
            if (stream.avail_in == 0) {
                return output;
            }
            // Another gzip member follows the one just ended.
            if (inflateReset(&stream) != Z_OK) {
                throw BaseCatalogFormatError(notGzip);
            }
            inStream = true;
        }
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        const int result = inflate(&stream, Z_NO_FLUSH);
        const qsizetype produced = static_cast<qsizetype>(chunk.size() - stream.avail_out);
        if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_STREAM_ERROR
            || result == Z_MEM_ERROR) {
            throw BaseCatalogFormatError(notGzip);
        }
        // Compared by subtraction so the sum cannot overflow. With maxBytes 100000 and 65536 bytes
        // held, a chunk of 40000 exceeds the remaining 34464 and throws before it is appended.
        if (produced > maxBytes - output.size()) {
            throw BaseCatalogFormatError(tooLarge);
        }
        output.append(reinterpret_cast<const char *>(chunk.data()), produced);
        if (result == Z_STREAM_END) {
            inStream = false;
            // Skips the check for lack of progress, since running out of input is normal once a
            // member has ended.
            continue;
        }
        if (result == Z_BUF_ERROR || (produced == 0 && stream.avail_in == 0)) {
            // No progress is possible: the input ran out before the stream ended.
            if (stream.avail_in == 0 && consumed >= compressed.size()) {
                throw BaseCatalogFormatError(truncated);
            }
        }
    }
}
