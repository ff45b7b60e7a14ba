#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The XML parts of a ZIP archive, found through its central directory and inflated only when
// asked for. Every byte inflated counts against one bound for the whole archive, whatever sizes
// the directory declares. No checksum is verified.
class ZipDirectory final
{
public:
    static constexpr std::int64_t maxUnpackedBytes = 62914560;

    // Throws ImportFileException when the directory cannot be read.
    explicit ZipDirectory(const QByteArray &archive);

    bool contains(const std::string &name) const { return _entries.contains(name); }
    // Entry names in plain character order.
    std::vector<std::string> names() const;
    // The entry's bytes. Throws ImportFileException for a damaged entry or past the bound.
    std::string read(const std::string &name);
    // The entry's bytes handed over piece by piece as they are inflated, so a large part is never
    // held whole. Throws as read() does, possibly after some pieces were handed over.
    void readInPieces(const std::string &name, const std::function<void(std::string_view)> &take);

private:
    struct Entry
    {
        std::uint16_t method = 0;
        std::uint32_t compressedSize = 0;
        std::uint32_t uncompressedSize = 0;
        std::uint32_t localOffset = 0;
    };

    void inflateRaw(const char *data, std::uint32_t size, const std::function<void(std::string_view)> &take);

    const QByteArray &_archive;
    std::map<std::string, Entry> _entries;
    std::int64_t _unpacked = 0;
};

QString invalidXlsxMessage();
