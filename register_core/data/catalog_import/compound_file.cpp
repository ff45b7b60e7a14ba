/*
 * Parses an OLE compound file held in memory and hands out its named streams. The constructor
 * reads the sector sizes, then the allocation table, then the directory; that order matters,
 * because the directory is itself gathered by following the table. Lookups then pick between two
 * tables by size: small streams sit in the mini stream, the others in the file's own sectors. The
 * object keeps only a reference to the file's bytes, so they must outlive it.
 */
#include "compound_file.h"

#include "data/catalog_import/import_table.h"
#include "data/catalog_import/sheet_grid.h"

#include <algorithm>

QString invalidXlsMessage()
{
    return QString::fromUtf8("El archivo no es un Excel 97-2003 (.xls) válido.");
}

void refuseXls()
{
    throw ImportFileException(invalidXlsMessage());
}

namespace {

constexpr std::uint32_t lastRegularSector = 0xFFFFFFFA;
constexpr int maxDifatSectors = 10000;
constexpr std::int64_t headerFatEntries = 109;
constexpr std::int64_t directoryEntrySize = 128;

std::uint32_t u32At(const QByteArray &bytes, std::int64_t offset)
{
    if (offset < 0 || offset + 4 > bytes.size()) {
        refuseXls();
    }
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData() + offset);
    // The top byte is widened to unsigned before its shift; as an int, a byte of 0x80 or more
    // would run into the sign bit.
    return data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
}

std::uint16_t u16At(const QByteArray &bytes, std::int64_t offset)
{
    if (offset < 0 || offset + 2 > bytes.size()) {
        refuseXls();
    }
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData() + offset);
    return static_cast<std::uint16_t>(data[0] | (data[1] << 8));
}

std::vector<std::uint32_t> entriesOf(const QByteArray &bytes)
{
    std::vector<std::uint32_t> entries;
    for (std::int64_t at = 0; at + 4 <= bytes.size(); at += 4) {
        entries.push_back(u32At(bytes, at));
    }
    return entries;
}

} // namespace

CompoundFile::CompoundFile(const QByteArray &file)
    : _file(file)
{
    // Only shifts 9 and 12 are accepted, giving sectors of 512 or 4096 bytes, so later divisions
    // by the sector size never meet zero.
    const std::uint16_t sectorShift = u16At(file, 30);
    if (sectorShift != 9 && sectorShift != 12) {
        refuseXls();
    }
    _sectorSize = std::int64_t{1} << sectorShift;
    // The cap keeps the shift within 64 bits whatever the header holds; an oversized block then
    // fails the bounds check in chain.
    _miniSectorSize = std::int64_t{1} << std::min<std::uint16_t>(u16At(file, 32), 30);
    _miniCutoff = u32At(file, 56);
    readAllocationTable();
    readDirectory();
}

void CompoundFile::readAllocationTable()
{
    // A table entry for a sector past the end of the file could only name a sector the chain
    // walk refuses, so the table stops where the file does.
    const std::int64_t sectorsInFile = _file.size() / _sectorSize;
    const std::int64_t entriesPerSector = _sectorSize / 4;
    // One table sector describes entriesPerSector sectors: with 512-byte sectors that is 128, so a
    // file of 1000 sectors needs 1000 / 128 + 1 = 8.
    const std::int64_t fatSectorsNeeded = sectorsInFile / entriesPerSector + 1;
    std::vector<std::uint32_t> fatSectors;
    const auto keep = [&fatSectors, fatSectorsNeeded](std::uint32_t sector) {
        if (sector < lastRegularSector && static_cast<std::int64_t>(fatSectors.size()) < fatSectorsNeeded) {
            fatSectors.push_back(sector);
        }
    };
    for (std::int64_t index = 0; index < headerFatEntries; ++index) {
        keep(u32At(_file, 76 + 4 * index));
    }
    // Table sectors that do not fit in the header are listed in a chain of further sectors; the
    // walk limit ends a chain that loops back on itself.
    std::uint32_t difat = u32At(_file, 68);
    for (int walked = 0; difat < lastRegularSector && walked < maxDifatSectors
                         && static_cast<std::int64_t>(fatSectors.size()) < fatSectorsNeeded;
         ++walked) {
        // The header takes the place of one sector, so sector 0 starts at one sector size and
        // sector n at (n + 1) sizes.
        const std::int64_t offset = (std::int64_t{difat} + 1) * _sectorSize;
        if (offset + _sectorSize > _file.size()) {
            refuseXls();
        }
        // The last slot is not a table sector but the link to the next list sector, hence one
        // entry fewer.
        for (std::int64_t index = 0; index < entriesPerSector - 1; ++index) {
            keep(u32At(_file, offset + 4 * index));
        }
        difat = u32At(_file, offset + 4 * (entriesPerSector - 1));
    }
    // Appended in listed order, so that an index into _fat is the sector number it describes.
    for (const std::uint32_t sector : fatSectors) {
        const std::int64_t offset = (std::int64_t{sector} + 1) * _sectorSize;
        if (offset + _sectorSize > _file.size()) {
            refuseXls();
        }
        for (std::int64_t index = 0; index < entriesPerSector; ++index) {
            _fat.push_back(u32At(_file, offset + 4 * index));
        }
    }
}

void CompoundFile::readDirectory()
{
    const QByteArray entries = chain(u32At(_file, 48), _fat, _sectorSize, _file, _sectorSize);
    for (std::int64_t at = 0; at + directoryEntrySize <= entries.size(); at += directoryEntrySize) {
        const std::uint16_t nameLength = u16At(entries, at + 64);
        const auto type = static_cast<std::uint8_t>(entries[at + 66]);
        // Unused entries are skipped, as are name lengths that would not fit the 64-byte name
        // field.
        if (type == 0 || nameLength < 2 || nameLength > 64) {
            continue;
        }
        QString name;
        // The length counts bytes and includes the closing null: 18 gives 18 / 2 - 1 = 8
        // characters.
        for (int unit = 0; unit < nameLength / 2 - 1; ++unit) {
            name.append(QChar(u16At(entries, at + 2 * unit)));
        }
        _directory.push_back({name, type, u32At(entries, at + 116), u32At(entries, at + 120)});
    }
    // The root entry's chain is the mini stream that holds the small streams' blocks; without a
    // root, both mini tables stay empty.
    const auto root = std::find_if(_directory.begin(), _directory.end(),
                                   [](const DirectoryEntry &entry) { return entry.type == 5; });
    if (root != _directory.end()) {
        _miniStream = chain(root->start, _fat, _sectorSize, _file, _sectorSize);
        _miniFat = entriesOf(chain(u32At(_file, 60), _fat, _sectorSize, _file, _sectorSize));
    }
}

QByteArray CompoundFile::chain(std::uint32_t start, const std::vector<std::uint32_t> &table,
                               std::int64_t blockSize, const QByteArray &source,
                               std::int64_t firstBlockOffset) const
{
    QByteArray gathered;
    std::vector<bool> visited(table.size(), false);
    // Each table entry names the next block, and values from lastRegularSector up end the chain. A
    // start in that range gives empty bytes.
    for (std::uint32_t block = start; block < lastRegularSector; block = table[block]) {
        if (block >= table.size() || visited[block]) {
            refuseXls();
        }
        visited[block] = true;
        const std::int64_t offset = firstBlockOffset + std::int64_t{block} * blockSize;
        if (offset + blockSize > source.size()) {
            refuseXls();
        }
        if (gathered.size() + blockSize > maxStreamBytes) {
            throw ImportFileException(spreadsheetTooLargeMessage());
        }
        gathered.append(source.constData() + offset, static_cast<qsizetype>(blockSize));
    }
    return gathered;
}

std::optional<QByteArray> CompoundFile::stream(const QString &name) const
{
    const auto found =
        std::find_if(_directory.begin(), _directory.end(), [&name](const DirectoryEntry &entry) {
            return entry.type == 2 && entry.name.compare(name, Qt::CaseInsensitive) == 0;
        });
    if (found == _directory.end()) {
        return std::nullopt;
    }
    if (found->size > maxStreamBytes) {
        throw ImportFileException(spreadsheetTooLargeMessage());
    }
    const QByteArray bytes = found->size < _miniCutoff
                                 ? chain(found->start, _miniFat, _miniSectorSize, _miniStream, 0)
                                 : chain(found->start, _fat, _sectorSize, _file, _sectorSize);
    // A chain shorter than the declared size is refused; a longer one is trimmed of padding, as
    // 5000 bytes fill ten 512-byte sectors, 5120 bytes.
    if (bytes.size() < found->size) {
        refuseXls();
    }
    return bytes.left(found->size);
}
