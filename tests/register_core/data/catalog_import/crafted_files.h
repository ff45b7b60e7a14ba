/*
 * Builds spreadsheet files byte by byte, so tests can give the import readers contents that an
 * ordinary program would not write. For xlsx, the sheet XML is wrapped in the parts a workbook
 * needs and packed by zipArchive; for xls, biffCell and biffRecord make the records, biffWorkbook
 * joins them into a stream and compoundFile puts that stream in an OLE container. Both paths write
 * their numbers through appendLe, since the two formats are little-endian.
 */
#pragma once

#include "data/catalog_import/import_table.h"
#include "support/gzip_bytes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Builders of small hostile or hand-made spreadsheet files: a ZIP archive entry by entry, an OLE
// compound file around one workbook stream, and BIFF8 records.

inline void appendLe(QByteArray &bytes, std::uint64_t value, int width)
{
    // Lowest byte first: 0x0809 with width 2 gives 09 08. Bytes above the width are dropped
    // without notice, and the width may not exceed 8, the size of the value.
    for (int index = 0; index < width; ++index) {
        bytes.append(static_cast<char>((value >> (8 * index)) & 0xFF));
    }
}

inline QByteArray rawDeflate(const QByteArray &plain)
{
    // Negative window bits ask zlib for a bare deflate stream without header or checksum, which is
    // the form a ZIP entry holds.
    return deflateBytes(plain, -MAX_WBITS);
}

// Rows of cell texts written as nested lists of UTF-8 literals.
inline ImportRows importRows(std::initializer_list<std::initializer_list<const char *>> rows)
{
    ImportRows result;
    for (const auto &row : rows) {
        ImportCells cells;
        for (const char *cell : row) {
            cells.push_back(QString::fromUtf8(cell));
        }
        result.push_back(cells);
    }
    return result;
}

// One file of the archive, given uncompressed. Method 0 stores the bytes as they are and 8 is
// deflate.
struct ZipEntry
{
    ZipEntry(std::string entryName, QByteArray bytes, std::uint16_t compression = 8,
             std::optional<std::uint32_t> claimedSize = std::nullopt)
        : name(std::move(entryName))
        , plain(std::move(bytes))
        , method(compression)
        , declaredSize(claimedSize)
    {
    }

    std::string name;
    QByteArray plain;
    std::uint16_t method = 8;
    // What the central directory claims, when it should lie.
    std::optional<std::uint32_t> declaredSize;
};

inline QByteArray zipArchive(const std::vector<ZipEntry> &entries)
{
    QByteArray file;
    QByteArray directory;
    for (const ZipEntry &entry : entries) {
        // Any method but 0 is deflated, so an entry can carry another method number over deflated
        // bytes.
        const QByteArray data = entry.method == 0 ? entry.plain : rawDeflate(entry.plain);
        // The claimed size goes into the local header as well as the directory. The compressed
        // size is the real one in both, so the reader still finds the data.
        const auto size = static_cast<std::uint32_t>(entry.declaredSize.value_or(entry.plain.size()));
        // Taken before the local header is written, because the directory entry has to point at
        // its start.
        const auto offset = static_cast<std::uint32_t>(file.size());
        appendLe(file, 0x04034b50, 4);
        appendLe(file, 20, 2);
        appendLe(file, 0, 2);
        appendLe(file, entry.method, 2);
        appendLe(file, 0, 4);
        // The checksum is left at zero, here and in the directory, so these archives suit only a
        // reader that does not compare it.
        appendLe(file, 0, 4);
        appendLe(file, static_cast<std::uint32_t>(data.size()), 4);
        appendLe(file, size, 4);
        appendLe(file, entry.name.size(), 2);
        appendLe(file, 0, 2);
        file.append(entry.name.data(), static_cast<qsizetype>(entry.name.size()));
        file.append(data);
        // The directory entry is built alongside the local one and repeats its method, sizes and
        // name; the two have to agree for a reader to accept the entry.
        appendLe(directory, 0x02014b50, 4);
        appendLe(directory, 20, 2);
        appendLe(directory, 20, 2);
        appendLe(directory, 0, 2);
        appendLe(directory, entry.method, 2);
        appendLe(directory, 0, 4);
        appendLe(directory, 0, 4);
        appendLe(directory, static_cast<std::uint32_t>(data.size()), 4);
        appendLe(directory, size, 4);
        appendLe(directory, entry.name.size(), 2);
        // Four two-byte fields in one go: extra length, comment length, disk number and internal
        // attributes.
        appendLe(directory, 0, 2 * 4);
        appendLe(directory, 0, 4);
        appendLe(directory, offset, 4);
        directory.append(entry.name.data(), static_cast<qsizetype>(entry.name.size()));
    }
    // Has to be read before the directory is appended, as the closing record points to where the
    // directory begins.
    const auto directoryOffset = static_cast<std::uint32_t>(file.size());
    file.append(directory);
    appendLe(file, 0x06054b50, 4);
    appendLe(file, 0, 4);
    // The count is written twice: entries on this disk and entries in total, equal in an archive
    // of one part.
    appendLe(file, entries.size(), 2);
    appendLe(file, entries.size(), 2);
    appendLe(file, static_cast<std::uint32_t>(directory.size()), 4);
    appendLe(file, directoryOffset, 4);
    appendLe(file, 0, 2);
    return file;
}

// A workbook of one sheet whose XML is given; shared strings when given.
inline QByteArray xlsxWithSheet(const QByteArray &sheetData, const QByteArray &sharedStrings = {})
{
    // A reader goes from the sheet's r:id in the workbook to the same Id in the relationships and
    // from there to the sheet, so rId1 and the target path must stay in step across the three
    // parts.
    std::vector<ZipEntry> entries = {
        {"xl/workbook.xml",
         R"(<workbook><sheets><sheet name="Hoja1" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"},
        {"xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>"}};
    // Without shared strings the part is left out altogether, not written empty.
    if (!sharedStrings.isEmpty()) {
        entries.push_back({"xl/sharedStrings.xml", "<sst>" + sharedStrings + "</sst>"});
    }
    return zipArchive(entries);
}

// A row that reaches the sheet's last column, then the same row number opened again and again
// without being closed, the way a crafted file of a few kilobytes holds a reader for minutes when
// each opening takes the whole row back.
inline QByteArray reopenedWideRowXlsx(int reopenings)
{
    QByteArray sheet = R"(<row r="1">)";
    // 16384 is the number of columns in an xlsx sheet. The cells carry no reference, so their
    // position follows from their order, and each points to shared string 0, "Producto".
    for (int column = 0; column < 16384; ++column) {
        sheet += R"(<c t="s"><v>0</v></c>)";
    }
    // The first row is closed properly; the repeated openings are not, so the XML is malformed
    // from there on.
    sheet += "</row>" + QByteArray(R"(<row r="1">)").repeated(reopenings);
    return xlsxWithSheet(sheet, "<si><t>Producto</t></si>");
}

inline QByteArray biffRecord(std::uint16_t type, const QByteArray &body)
{
    // A record is its type, its body length and the body, so an end record with no body is 0A 00
    // 00 00. The length has 16 bits, and a body above 65535 bytes would be given a wrong one.
    QByteArray record;
    appendLe(record, type, 2);
    appendLe(record, static_cast<std::uint64_t>(body.size()), 2);
    return record + body;
}

inline QByteArray biffCell(std::uint16_t row, std::uint16_t column, const QByteArray &rest)
{
    // The start shared by cell records: row, column and a format index of 0. It returns only the
    // body, so the caller still wraps it in biffRecord with the type that suits the rest.
    QByteArray body;
    appendLe(body, row, 2);
    appendLe(body, column, 2);
    appendLe(body, 0, 2);
    return body + rest;
}

// A workbook stream: globals (with the given extra records), one worksheet holding the cells.
inline QByteArray biffWorkbook(const QByteArray &globals, const QByteArray &cells)
{
    const QByteArray bof = biffRecord(0x0809, QByteArray(16, '\0'));
    const QByteArray eof = biffRecord(0x000A, {});
    const int boundSheetSize = 4 + 8 + 6;
    const auto sheetStart =
        static_cast<std::uint32_t>(bof.size() + globals.size() + boundSheetSize + eof.size());
    QByteArray boundSheet;
    appendLe(boundSheet, sheetStart, 4);
    boundSheet.append('\0').append('\0');
    // The sheet name "H1": its length, a zero flag for one byte per character, then the letters.
    boundSheet.append(QByteArray::fromHex("0200") + "H1");
    return bof + globals + biffRecord(0x0085, boundSheet) + eof + bof + cells + eof;
}

// An OLE compound file with 512-byte sectors holding one stream under the given name. The mini
// cutoff is 0, so the stream lies in regular sectors whatever its size.
inline QByteArray compoundFile(const QByteArray &stream, const QString &name = QStringLiteral("Workbook"))
{
    constexpr int sector = 512;
    constexpr std::uint32_t perSector = sector / 4;
    QByteArray body = stream;
    // The outer remainder avoids a whole extra sector when the size already fits: 700 bytes get
    // 324 of padding, 1024 get none.
    body.append(QByteArray((sector - body.size() % sector) % sector, '\0'));
    const auto streamSectors = static_cast<std::uint32_t>(body.size() / sector);
    // Sectors: the FAT first, then the directory, then the stream.
    std::uint32_t fatSectors = 1;
    // The FAT needs an entry for every sector, its own included, so its size depends on itself.
    // With 128 entries per sector, 126 stream sectors fit in one FAT sector (1 + 1 + 126), and 127
    // need a second.
    while (fatSectors * perSector < fatSectors + 1 + streamSectors) {
        ++fatSectors;
    }
    // The header has room for 109 FAT sector numbers; more would need extra sectors that this
    // builder does not write.
    if (fatSectors > 109) {
        throw std::runtime_error("stream too large for a header-only FAT");
    }
    const std::uint32_t directorySector = fatSectors;
    QByteArray fat;
    for (std::uint32_t index = 0; index < fatSectors; ++index) {
        // Marks the sectors that hold the FAT itself. The single directory sector after them is a
        // chain of one, so it gets the end mark at once.
        appendLe(fat, 0xFFFFFFFD, 4);
    }
    appendLe(fat, 0xFFFFFFFE, 4);
    for (std::uint32_t index = 0; index < streamSectors; ++index) {
        // Each entry names the next sector of the stream. With one FAT sector the directory is
        // sector 1 and a stream of three starts at 2, so its entries are 3, 4 and the end mark.
        appendLe(fat, index + 1 == streamSectors ? 0xFFFFFFFE : directorySector + 2 + index, 4);
    }
    // The remaining entries are all ones, which marks a sector as free.
    fat.append(QByteArray(static_cast<qsizetype>(fatSectors * sector) - fat.size(), '\xFF'));
    const auto directoryEntry = [](const QString &entryName, int type, std::uint32_t start,
                                   std::uint32_t size) {
        // The name is UTF-16 in the first 64 bytes, with its terminator, so it may have at most 31
        // characters. The length at offset 64 counts bytes and includes that terminator:
        // "Workbook" gives 18.
        QByteArray entry(128, '\0');
        for (int index = 0; index < entryName.size(); ++index) {
            entry[2 * index] = static_cast<char>(entryName[index].unicode() & 0xFF);
            entry[2 * index + 1] = static_cast<char>(entryName[index].unicode() >> 8);
        }
        const auto nameBytes = static_cast<std::uint16_t>(2 * (entryName.size() + 1));
        entry[64] = static_cast<char>(nameBytes);
        entry[66] = static_cast<char>(type);
        for (int index = 0; index < 4; ++index) {
            entry[116 + index] = static_cast<char>((start >> (8 * index)) & 0xFF);
            entry[120 + index] = static_cast<char>((size >> (8 * index)) & 0xFF);
        }
        return entry;
    };
    // Type 5 is the root and 2 a stream. The root has no start sector because there is no mini
    // stream, and the stream entry keeps the size before padding, so a reader can cut off the
    // zeros.
    QByteArray directory =
        directoryEntry(QStringLiteral("Root Entry"), 5, 0xFFFFFFFE, 0)
        + directoryEntry(name, 2, directorySector + 1, static_cast<std::uint32_t>(stream.size()));
    directory.append(QByteArray(sector - directory.size(), '\0'));
    QByteArray header = QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(16, '\0');
    appendLe(header, 0x003E, 2);
    appendLe(header, 0x0003, 2);
    appendLe(header, 0xFFFE, 2);
    // Sector sizes are given as powers of two: 9 is 512 bytes, which must match the sector
    // constant, and 6 is 64 for mini sectors.
    appendLe(header, 9, 2);
    appendLe(header, 6, 2);
    header.append(QByteArray(10, '\0'));
    appendLe(header, fatSectors, 4);
    appendLe(header, directorySector, 4);
    appendLe(header, 0, 4);
    appendLe(header, 0, 4);          // mini cutoff
    appendLe(header, 0xFFFFFFFE, 4); // mini FAT
    appendLe(header, 0, 4);
    appendLe(header, 0xFFFFFFFE, 4); // DIFAT
    appendLe(header, 0, 4);
    // The FAT takes the first sectors after the header, so their numbers are simply 0 upwards; the
    // unused slots are filled as free until the header is exactly one sector long.
    for (std::uint32_t index = 0; index < fatSectors; ++index) {
        appendLe(header, index, 4);
    }
    while (header.size() < sector) {
        appendLe(header, 0xFFFFFFFF, 4);
    }
    // The order fixes the sector numbers used above: FAT from 0, then the directory, then the
    // stream. Changing it here means changing the FAT and the header too.
    return header + fat + directory + body;
}
