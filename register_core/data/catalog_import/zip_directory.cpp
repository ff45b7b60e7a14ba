/*
 * Finds the XML parts of an .xlsx archive through its central directory and unpacks them on
 * request. The constructor searches backwards for the end record, walks the entries it points to
 * and fills _entries. readInPieces then looks a name up, moves to the entry's local header and
 * passes the data on, directly when stored or through inflateRaw when deflated. Header fields are
 * read through ZipBytes, which throws instead of reading out of range. _unpacked grows over the
 * object's whole life, and the archive is held by reference, so it must outlive the object.
 */
#include "zip_directory.h"

#include "data/catalog_import/import_table.h"
#include "data/catalog_import/sheet_grid.h"

#include <array>
#include <zlib.h>

QString invalidXlsxMessage()
{
    return QString::fromUtf8("El archivo no es un Excel válido (.xlsx).");
}

namespace {

constexpr std::int64_t endRecordSize = 22;
constexpr std::int64_t longestComment = 65535;

[[noreturn]] void refuseZip()
{
    throw ImportFileException(invalidXlsxMessage());
}

// Little-endian reads that refuse the file instead of reading past its end.
class ZipBytes final
{
public:
    explicit ZipBytes(const QByteArray &bytes)
        : _data(reinterpret_cast<const unsigned char *>(bytes.constData()))
        , _size(bytes.size())
    {
    }

    std::int64_t size() const { return _size; }
    void require(std::int64_t offset, std::int64_t length) const
    {
        // Comparing with _size - offset avoids a sum that could overflow. With 100 bytes, offset
        // 98 and length 4, 4 > 2 refuses the file.
        if (offset < 0 || length < 0 || offset > _size || length > _size - offset) {
            refuseZip();
        }
    }
    std::uint16_t u16(std::int64_t offset) const
    {
        require(offset, 2);
        return static_cast<std::uint16_t>(_data[offset] | (_data[offset + 1] << 8));
    }
    std::uint32_t u32(std::int64_t offset) const
    {
        return u16(offset) | (static_cast<std::uint32_t>(u16(offset + 2)) << 16);
    }
    bool hasSignature(std::int64_t offset, std::uint32_t signature) const
    {
        // Out-of-range offsets give false here instead of throwing, so the caller decides what a
        // failed match means.
        return offset >= 0 && offset <= _size - 4 && u32(offset) == signature;
    }
    // Does no bounds check: call require() for the whole range first.
    const char *at(std::int64_t offset) const { return reinterpret_cast<const char *>(_data + offset); }

private:
    const unsigned char *_data;
    std::int64_t _size;
};

class RawInflater final
{
public:
    RawInflater()
    {
        // Negative window bits: raw deflate, without a zlib header.
        if (inflateInit2(&_stream, -MAX_WBITS) != Z_OK) {
            // Throwing from the constructor means the destructor does not run, so inflateEnd is
            // called only on a stream that was set up.
            refuseZip();
        }
    }
    ~RawInflater() { inflateEnd(&_stream); }
    RawInflater(const RawInflater &) = delete;
    RawInflater &operator=(const RawInflater &) = delete;

    z_stream &stream() { return _stream; }

private:
    z_stream _stream{};
};

// The match is case-sensitive. Parts that fail it are not kept in _entries, so contains() is false
// for them and reading them yields nothing.
bool isXmlPart(const std::string &name)
{
    return name.ends_with(".xml") || name.ends_with(".rels");
}

} // namespace

ZipDirectory::ZipDirectory(const QByteArray &archive)
    : _archive(archive)
{
    const ZipBytes bytes(archive);
    if (bytes.size() < endRecordSize) {
        refuseZip();
    }
    std::int64_t end = -1;
    // The end record is followed by a comment of up to 65535 bytes, so the search starts at the
    // last place the record fits and moves back. An archive of exactly 22 bytes is tried at offset
    // 0 only.
    for (std::int64_t at = bytes.size() - endRecordSize;
         at >= 0 && at >= bytes.size() - endRecordSize - longestComment; --at) {
        if (bytes.hasSignature(at, 0x06054b50)) {
            end = at;
            break;
        }
    }
    if (end < 0) {
        refuseZip();
    }
    const std::uint16_t count = bytes.u16(end + 10);
    std::int64_t at = bytes.u32(end + 16);
    for (std::uint32_t index = 0; index < count; ++index) {
        if (!bytes.hasSignature(at, 0x02014b50)) {
            refuseZip();
        }
        const std::uint16_t nameLength = bytes.u16(at + 28);
        bytes.require(at + 46, nameLength);
        std::string name(bytes.at(at + 46), nameLength);
        const std::uint16_t method = bytes.u16(at + 10);
        // Checked for every entry, also those never read: an archive that stores a part in a way
        // spreadsheet programs never write is not one of their workbooks.
        if (method != 0 && method != 8) {
            refuseZip();
        }
        if (isXmlPart(name)) {
            // A repeated name overwrites the earlier entry, so the last one in the directory is
            // used.
            _entries[std::move(name)] =
                Entry{method, bytes.u32(at + 20), bytes.u32(at + 24), bytes.u32(at + 42)};
        }
        // Skips the 46 fixed bytes, the name, the extra field and the comment. A 19-byte name with
        // neither of the others advances by 65. nameLength is used because the name may already
        // have been moved away.
        at += 46 + nameLength + bytes.u16(at + 30) + bytes.u16(at + 32);
    }
}

std::vector<std::string> ZipDirectory::names() const
{
    std::vector<std::string> names;
    for (const auto &entry : _entries) {
        names.push_back(entry.first);
    }
    return names;
}

std::string ZipDirectory::read(const std::string &name)
{
    std::string bytes;
    readInPieces(name, [&bytes](std::string_view piece) { bytes.append(piece); });
    return bytes;
}

void ZipDirectory::readInPieces(const std::string &name, const std::function<void(std::string_view)> &take)
{
    const auto found = _entries.find(name);
    // An unknown name hands over nothing, so read() returns an empty string; contains() tells a
    // missing part from an empty one.
    if (found == _entries.end()) {
        return;
    }
    const Entry entry = found->second;
    // Turns away a part by its declared size before any work; the checks on _unpacked still apply
    // to the real bytes.
    if (entry.uncompressedSize > maxUnpackedBytes) {
        throw ImportFileException(spreadsheetTooLargeMessage());
    }
    const ZipBytes bytes(_archive);
    const std::int64_t local = entry.localOffset;
    if (!bytes.hasSignature(local, 0x04034b50)) {
        refuseZip();
    }
    // The name and extra lengths come from the local header, because its extra field may differ in
    // length from the directory's copy.
    const std::int64_t dataStart = local + 30 + bytes.u16(local + 26) + bytes.u16(local + 28);
    bytes.require(dataStart, entry.compressedSize);
    if (entry.method == 0) {
        // _unpacked never exceeds the bound, so the subtraction cannot go negative. Reading the
        // same part twice counts it twice.
        if (entry.compressedSize > maxUnpackedBytes - _unpacked) {
            throw ImportFileException(spreadsheetTooLargeMessage());
        }
        _unpacked += entry.compressedSize;
        take({bytes.at(dataStart), entry.compressedSize});
        return;
    }
    if (entry.method != 8) {
        refuseZip();
    }
    inflateRaw(bytes.at(dataStart), entry.compressedSize, take);
}

void ZipDirectory::inflateRaw(const char *data, std::uint32_t size,
                              const std::function<void(std::string_view)> &take)
{
    RawInflater inflater;
    z_stream &stream = inflater.stream();
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    stream.avail_in = size;
    std::array<unsigned char, std::size_t{64} * 1024> chunk{};
    while (true) {
        // The buffer is reused each round, so a piece is valid only during the call to take. An
        // output of 150000 bytes arrives as 65536, 65536 and 18928.
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        const int result = inflate(&stream, Z_NO_FLUSH);
        // Z_BUF_ERROR only says that no progress was possible; the check at the end of the loop
        // decides whether that means truncated data.
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            refuseZip();
        }
        const auto produced = static_cast<std::int64_t>(chunk.size() - stream.avail_out);
        // The bound counts what really comes out, not what the directory declares.
        if (produced > maxUnpackedBytes - _unpacked) {
            throw ImportFileException(spreadsheetTooLargeMessage());
        }
        _unpacked += produced;
        take({reinterpret_cast<const char *>(chunk.data()), static_cast<std::size_t>(produced)});
        if (result == Z_STREAM_END) {
            return;
        }
        if (produced == 0 && (result == Z_BUF_ERROR || stream.avail_in == 0)) {
            // The data ends before the deflate stream does.
            refuseZip();
        }
    }
}
