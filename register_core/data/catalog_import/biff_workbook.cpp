/*
 * Reads the first worksheet of a binary .xls stream into rows of text. The stream is a chain of
 * records, each with a four-byte header of type and length. `firstSheet` walks the workbook part
 * for the shared strings and the sheet's offset, then jumps there and hands each record to
 * `readSheetRecord`, which fills a `SheetGrid`. The strings have to be loaded first, because many
 * text cells hold only an index into them.
 */
#include "biff_workbook.h"

#include "data/catalog_import/compound_file.h"
#include "data/catalog_import/number_text.h"
#include "data/catalog_import/sheet_grid.h"

#include <bit>
#include <cstring>

namespace {

namespace RecordType {
constexpr std::uint16_t formula = 0x0006;
constexpr std::uint16_t endOfFile = 0x000A;
constexpr std::uint16_t filePass = 0x002F;
constexpr std::uint16_t continuation = 0x003C;
constexpr std::uint16_t boundSheet = 0x0085;
constexpr std::uint16_t mulRk = 0x00BD;
constexpr std::uint16_t sharedStrings = 0x00FC;
constexpr std::uint16_t labelSst = 0x00FD;
constexpr std::uint16_t number = 0x0203;
constexpr std::uint16_t label = 0x0204;
constexpr std::uint16_t boolErr = 0x0205;
constexpr std::uint16_t string = 0x0207;
constexpr std::uint16_t rk = 0x027E;
constexpr std::uint16_t beginOfFile = 0x0809;
} // namespace RecordType

const QString passwordMessage =
    QString::fromUtf8("El Excel está protegido con contraseña. Quítasela en Excel y vuelve a escogerlo.");
const QString noWorksheetMessage = QString::fromUtf8("El Excel no trae ninguna hoja con datos.");

const unsigned char *biffBytes(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

// Little-endian reads inside one record body; reading past its end is a fault of the file.
class BodyReader final
{
public:
    // Keeps a bare pointer into the stream, which must outlive the reader.
    BodyReader(const QByteArray &stream, std::int64_t body, std::int64_t length)
        : _data(biffBytes(stream) + body)
        , _length(length)
    {
    }

    std::int64_t length() const { return _length; }
    std::uint8_t u8(std::int64_t offset) const
    {
        // The wider reads all come through here, so this check covers them too: `u32(4)` on a
        // six-byte body is refused.
        if (offset < 0 || offset >= _length) {
            refuseXls();
        }
        return _data[offset];
    }
    std::uint16_t u16(std::int64_t offset) const
    {
        return static_cast<std::uint16_t>(u8(offset) | (u8(offset + 1) << 8));
    }
    std::uint32_t u32(std::int64_t offset) const
    {
        return u16(offset) | (static_cast<std::uint32_t>(u16(offset + 2)) << 16);
    }
    double f64(std::int64_t offset) const
    {
        const std::uint64_t bits = u32(offset) | (static_cast<std::uint64_t>(u32(offset + 4)) << 32);
        return std::bit_cast<double>(bits);
    }

private:
    const unsigned char *_data;
    std::int64_t _length;
};

// Reads the shared strings across the SST record and the CONTINUE records after it.
class ChunkReader final
{
public:
    // Each chunk is the body offset and length of one record, in stream order.
    ChunkReader(const QByteArray &stream, std::vector<std::pair<std::int64_t, std::int64_t>> chunks)
        : _data(biffBytes(stream))
        , _chunks(std::move(chunks))
    {
    }

    bool atEnd()
    {
        // Moves past spent and empty chunks first, so true means that no byte is left.
        settle();
        return _chunk >= _chunks.size();
    }
    std::uint8_t u8()
    {
        if (atEnd()) {
            refuseXls();
        }
        return _data[_chunks[_chunk].first + _at++];
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | (u8() << 8)); }
    std::uint32_t u32() { return u16() | (static_cast<std::uint32_t>(u16()) << 16); }
    void skip(std::int64_t count)
    {
        // Goes byte by byte so that the skipped stretch may cross chunks.
        for (; count > 0; --count) {
            u8();
        }
    }
    // Characters may cross into the next chunk, which then starts with a fresh option byte.
    QString chars(std::uint16_t count, bool wide)
    {
        QString text;
        for (std::uint16_t index = 0; index < count; ++index) {
            // A border before the first character is crossed by the ordinary read, without taking
            // an option byte.
            if (index > 0 && _at >= chunkLength()) {
                settle();
                // The width can change at the border: a string begun with one byte per character
                // may go on with two.
                wide = (u8() & 0x01) != 0;
            }
            text.append(QChar(wide ? u16() : u8()));
        }
        return text;
    }

private:
    // Zero past the last chunk sends `chars` into its border branch, where the next read refuses
    // the file.
    std::int64_t chunkLength() const { return _chunk < _chunks.size() ? _chunks[_chunk].second : 0; }
    void settle()
    {
        while (_chunk < _chunks.size() && _at >= _chunks[_chunk].second) {
            ++_chunk;
            _at = 0;
        }
    }

    const unsigned char *_data;
    std::vector<std::pair<std::int64_t, std::int64_t>> _chunks;
    std::size_t _chunk = 0;
    std::int64_t _at = 0;
};

QString booleanText(bool value)
{
    return value ? QStringLiteral("VERDADERO") : QStringLiteral("FALSO");
}

} // namespace

// Unpacks a number held in 32 bits. Bit 1 set means the upper 30 bits are a signed integer; clear,
// they are the top bits of a double. Bit 0 asks for division by 100. 0xC0E7 has both set: shifted
// right by two it is 12345, and the result is 123.45.
double rkValue(std::uint32_t rk)
{
    double value = 0;
    if ((rk & 0x02) != 0) {
        // Shifting as a signed type keeps negative integers negative.
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        // The remaining 34 bits of the double are zero: 0x3FF00000 gives 1.0.
        value = std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFC) << 32);
    }
    return (rk & 0x01) != 0 ? value / 100 : value;
}

BiffWorkbook::BiffWorkbook(const QByteArray &stream)
    : _stream(stream)
{
}

bool BiffWorkbook::recordAt(std::int64_t offset, Record &record) const
{
    // Fewer than four bytes left counts as the end of the stream; a header whose body runs past
    // the end is refused instead.
    if (offset + 4 > _stream.size()) {
        return false;
    }
    const unsigned char *data = biffBytes(_stream) + offset;
    record.type = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    record.length = data[2] | (data[3] << 8);
    record.body = offset + 4;
    if (record.body + record.length > _stream.size()) {
        refuseXls();
    }
    return true;
}

ImportRows BiffWorkbook::firstSheet()
{
    std::int64_t sheetStart = -1;
    std::int64_t offset = 0;
    Record record;
    while (recordAt(offset, record)) {
        // Checked before the body is used, since a password-protected workbook has its later
        // record bodies encrypted.
        if (record.type == RecordType::filePass) {
            throw ImportFileException(passwordMessage);
        }
        // The record at offset 0 opens the workbook part itself; a later one means that a sheet
        // has begun.
        if ((record.type == RecordType::beginOfFile && offset != 0) || record.type == RecordType::endOfFile) {
            break;
        }
        const BodyReader body(_stream, record.body, record.length);
        // Byte 5 is the sheet type, 0 for a worksheet, so charts are passed over. `sheetStart < 0`
        // keeps the first match.
        if (record.type == RecordType::boundSheet && sheetStart < 0 && record.length >= 6
            && body.u8(5) == 0) {
            sheetStart = body.u32(0);
        }
        if (record.type == RecordType::sharedStrings) {
            // The returned offset is already past the string table and its CONTINUE records, so
            // the usual step is skipped.
            offset = readSharedStrings(offset);
            continue;
        }
        offset = record.body + record.length;
    }
    if (sheetStart < 0 || sheetStart >= _stream.size()) {
        throw ImportFileException(noWorksheetMessage);
    }
    SheetGrid grid;
    offset = sheetStart;
    // The first end record after the sheet's start closes it, which keeps later sheets out of the
    // grid.
    while (recordAt(offset, record) && record.type != RecordType::endOfFile) {
        readSheetRecord(record, grid);
        offset = record.body + record.length;
    }
    return grid.takeRows();
}

std::int64_t BiffWorkbook::readSharedStrings(std::int64_t offset)
{
    // The bodies are gathered first because a string may be split between records.
    std::vector<std::pair<std::int64_t, std::int64_t>> chunks;
    Record record;
    recordAt(offset, record);
    chunks.emplace_back(record.body, record.length);
    offset = record.body + record.length;
    while (recordAt(offset, record) && record.type == RecordType::continuation) {
        chunks.emplace_back(record.body, record.length);
        offset = record.body + record.length;
    }
    ChunkReader reader(_stream, std::move(chunks));
    // These four bytes count every use of the strings in the workbook; only the number of distinct
    // ones, which follows, is needed.
    reader.skip(4);
    const std::uint32_t unique = reader.u32();
    // The declared count only stops the reading; the table grows with the strings really there.
    while (_sharedStrings.size() < unique && !reader.atEnd()) {
        const std::uint16_t count = reader.u16();
        const std::uint8_t options = reader.u8();
        const std::uint16_t runs = (options & 0x08) != 0 ? reader.u16() : 0;
        const std::uint32_t extension = (options & 0x04) != 0 ? reader.u32() : 0;
        _sharedStrings.push_back(reader.chars(count, (options & 0x01) != 0));
        // Formatting runs and the extension lie after the characters. Two runs and a 10-byte
        // extension make 18 bytes to pass before the next string.
        reader.skip(std::int64_t{4} * runs + extension);
    }
    return offset;
}

QString BiffWorkbook::stringAt(std::int64_t offset, std::int64_t end) const
{
    // Both offsets count from the start of the stream, so the reader begins at 0 and not at the
    // record.
    const BodyReader body(_stream, 0, end);
    const std::uint16_t count = body.u16(offset);
    const bool wide = (body.u8(offset + 2) & 0x01) != 0;
    const std::int64_t first = offset + 3;
    // Checked before the text is allocated: 10 wide characters need 20 bytes after the three-byte
    // prefix.
    if (first + std::int64_t{count} * (wide ? 2 : 1) > end) {
        refuseXls();
    }
    QString text(count, Qt::Uninitialized);
    for (std::int64_t index = 0; index < count; ++index) {
        text[index] = QChar(wide ? body.u16(first + 2 * index) : body.u8(first + index));
    }
    return text;
}

void BiffWorkbook::readSheetRecord(const Record &record, SheetGrid &grid)
{
    const BodyReader body(_stream, record.body, record.length);
    // Called only inside the cell cases, whose records open with row and column; other records may
    // be too short for it.
    const auto at = [&body](std::int64_t offset) {
        return std::pair{body.u16(offset), body.u16(offset + 2)};
    };
    switch (record.type) {
    case RecordType::labelSst: {
        const auto [row, column] = at(0);
        const std::uint32_t index = body.u32(6);
        // An index outside the table gives an empty cell and does not refuse the file.
        grid.put(row, column, index < _sharedStrings.size() ? _sharedStrings[index] : QString());
        break;
    }
    case RecordType::label: {
        const auto [row, column] = at(0);
        grid.put(row, column, stringAt(record.body + 6, record.body + record.length));
        break;
    }
    case RecordType::number: {
        const auto [row, column] = at(0);
        grid.put(row, column, xlsNumberText(body.f64(6)));
        break;
    }
    case RecordType::rk: {
        const auto [row, column] = at(0);
        grid.put(row, column, xlsNumberText(rkValue(body.u32(6))));
        break;
    }
    case RecordType::mulRk: {
        const auto [row, column] = at(0);
        // Row, first column and last column take six bytes, and each value six more: two of
        // format, four of number. A length of 24 gives (24 - 6) / 6 = 3 cells side by side.
        for (std::int64_t index = 0; index < (record.length - 6) / 6; ++index) {
            grid.put(row, column + index, xlsNumberText(rkValue(body.u32(6 + 6 * index))));
        }
        break;
    }
    case RecordType::boolErr: {
        const auto [row, column] = at(0);
        // Byte 7 set to 1 marks an error value, which becomes an empty cell.
        grid.put(row, column, body.u8(7) == 1 ? QString() : booleanText(body.u8(6) != 0));
        break;
    }
    case RecordType::formula: {
        const auto [row, column] = at(0);
        // The result fills eight bytes from offset 6. Unless the top two are both 0xFF it is a
        // plain double; otherwise byte 6 tells the kind.
        if (body.u8(12) != 0xFF || body.u8(13) != 0xFF) {
            grid.put(row, column, xlsNumberText(body.f64(6)));
        } else if (body.u8(6) == 1) {
            grid.put(row, column, booleanText(body.u8(8) != 0));
        } else if (body.u8(6) == 0) {
            // A text result comes in a later string record, so the cell's place is kept until
            // then.
            _formulaRow = row;
            _formulaColumn = column;
        } else {
            grid.put(row, column, QString());
        }
        break;
    }
    case RecordType::string:
        // Clearing the place after use stops a second string record from overwriting the cell.
        if (_formulaRow >= 0) {
            grid.put(_formulaRow, _formulaColumn, stringAt(record.body, record.body + record.length));
            _formulaRow = -1;
            _formulaColumn = -1;
        }
        break;
    default:
        break;
    }
}
