#include "import_text.h"

#include "data/catalog_import/sheet_grid.h"

#include <array>

namespace {

// The characters Windows-1252 gives to 80–9F; the five bytes it leaves undefined keep their value.
constexpr std::array<char16_t, 32> windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Well-formed UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isWellFormedUtf8(const unsigned char *data, qsizetype size)
{
    qsizetype at = 0;
    while (at < size) {
        const unsigned char lead = data[at];
        if (lead < 0x80) {
            ++at;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (size - at < length || data[at + 1] < low || data[at + 1] > high) {
            return false;
        }
        for (int next = 2; next < length; ++next) {
            if ((data[at + next] & 0xC0) != 0x80) {
                return false;
            }
        }
        at += length;
    }
    return true;
}

QString decodeWindows1252(const unsigned char *data, qsizetype size)
{
    QString text(size, Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype at = 0; at < size; ++at) {
        const unsigned char byte = data[at];
        out[at] = byte >= 0x80 && byte <= 0x9F ? QChar(windows1252High[byte - 0x80]) : QChar(byte);
    }
    return text;
}

// A spreadsheet's "Unicode text" export; an odd last byte is dropped.
QString decodeUtf16(const unsigned char *data, qsizetype size, bool bigEndian)
{
    QString text(size / 2, Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype unit = 0; unit < size / 2; ++unit) {
        const unsigned char first = data[2 * unit];
        const unsigned char second = data[2 * unit + 1];
        out[unit] = QChar(bigEndian ? char16_t((first << 8) | second) : char16_t((second << 8) | first));
    }
    return text;
}

} // namespace

QString decodeImportText(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    qsizetype size = bytes.size();
    if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF))) {
        return decodeUtf16(data + 2, size - 2, data[0] == 0xFE);
    }
    if (size > 2 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        data += 3;
        size -= 3;
    }
    if (isWellFormedUtf8(data, size)) {
        return QString::fromUtf8(reinterpret_cast<const char *>(data), size);
    }
    return decodeWindows1252(data, size);
}

QChar detectDelimiter(const QString &text)
{
    int commas = 0;
    int semicolons = 0;
    int tabs = 0;
    bool quoted = false;
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (unit == u'"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (unit == u'\n') {
            break;
        } else if (unit == u',') {
            ++commas;
        } else if (unit == u';') {
            ++semicolons;
        } else if (unit == u'\t') {
            ++tabs;
        }
    }
    if (semicolons > commas && semicolons >= tabs) {
        return u';';
    }
    if (tabs > commas && tabs > semicolons) {
        return u'\t';
    }
    return u',';
}

QString textTooLargeMessage()
{
    return QString::fromUtf8("El archivo es demasiado grande para importarlo de una vez.");
}

ImportRows parseCsv(const QString &text, QChar delimiter)
{
    ImportRows rows;
    ImportCells row;
    QString field;
    bool quoted = false;
    // The same bound as a spreadsheet's table: five megabytes of ";" lines are millions of cells.
    CellBudget budget(CellBudget::defaultCells, textTooLargeMessage());
    // A row's first cell and the row itself are spent when the row is kept, so blank lines cost
    // nothing; every further cell is spent as it comes, so one endless line is refused early.
    const auto endField = [&] {
        if (!row.empty()) {
            budget.spend(1);
        }
        row.push_back(field);
        field.clear();
    };
    const auto endRow = [&] {
        endField();
        // A row of one blank cell is dropped at once: a file of blank lines never becomes a table
        // of millions of empty rows.
        if (row.size() == 1 && row[0].trimmed().isEmpty()) {
            row.clear();
            return;
        }
        budget.spend(2);
        rows.push_back(std::move(row));
        row = ImportCells{};
    };
    const qsizetype size = text.size();
    const QChar *characters = text.constData();
    for (qsizetype at = 0; at < size; ++at) {
        const QChar character = characters[at];
        if (quoted) {
            if (character != u'"') {
                field.append(character);
            } else if (at + 1 < size && characters[at + 1] == u'"') {
                field.append(character);
                ++at;
            } else {
                quoted = false;
            }
        } else if (character == u'"') {
            quoted = true;
        } else if (character == delimiter) {
            endField();
        } else if (character == u'\n') {
            endRow();
        } else if (character != u'\r') {
            field.append(character);
        }
    }
    if (!field.isEmpty() || !row.empty()) {
        endRow();
    }
    return rows;
}
