/*
 * Makes a copy of a font, under a new family name, whose ordinary digit characters lead straight
 * to its tabular digit glyphs. It reads the table directory, collects the glyph substitutions of
 * the "tnum" feature, applies them to the digits in the character map, and centres those digits in
 * their slots where the outline allows it. New character-map and name tables are then appended and
 * the directory is pointed at them. Reads go through a bounds-checked reader whose exception ends
 * the work with an empty result, as does a font that lacks what is needed.
 */
#include "ui/design/tokens/tabular_figures.h"

#include <QtEndian>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace {

// A bounds-checked reader of big-endian font data; a read past the end throws.
class FontReader final
{
public:
    // Keeps a reference, not a copy, so the byte array must outlive the reader, and later writes
    // to that array show in later reads.
    explicit FontReader(const QByteArray &data)
        : _data(data)
    {
    }

    quint16 u16(qsizetype at) const { return qFromBigEndian<quint16>(bytes(at, 2)); }
    qint16 s16(qsizetype at) const { return qFromBigEndian<qint16>(bytes(at, 2)); }
    quint32 u32(qsizetype at) const { return qFromBigEndian<quint32>(bytes(at, 4)); }
    QByteArray tag(qsizetype at) const { return QByteArray(bytes(at, 4), 4); }

private:
    const char *bytes(qsizetype at, qsizetype count) const
    {
        if (at < 0 || at + count > _data.size()) {
            // withTabularFigures catches this and returns an empty array, so the parsers below
            // need no error paths for truncated data.
            throw std::out_of_range("font table out of range");
        }
        return _data.constData() + at;
    }

    const QByteArray &_data;
};

struct TableRecord
{
    // Position of the table's directory entry itself, kept so that appendTable can later point the
    // entry at a new table.
    qsizetype recordAt;
    quint32 offset;
    quint32 length;
};

std::map<QByteArray, TableRecord> readTables(const FontReader &font)
{
    std::map<QByteArray, TableRecord> tables;
    const quint16 count = font.u16(4);
    for (quint16 i = 0; i < count; ++i) {
        // The directory follows a 12-byte header in 16-byte entries, so entry 2 starts at 44, with
        // its offset at 52 and its length at 56.
        const qsizetype at = 12 + qsizetype(i) * 16;
        tables[font.tag(at)] = {at, font.u32(at + 8), font.u32(at + 12)};
    }
    return tables;
}

// Lists glyphs in coverage order, because the position in the list is the index that a format 2
// substitution uses. An unknown format gives an empty list.
std::vector<quint16> coveredGlyphs(const FontReader &font, qsizetype coverage)
{
    std::vector<quint16> glyphs;
    const quint16 format = font.u16(coverage);
    if (format == 1) {
        const quint16 count = font.u16(coverage + 2);
        for (quint16 i = 0; i < count; ++i) {
            glyphs.push_back(font.u16(coverage + 4 + qsizetype(i) * 2));
        }
    } else if (format == 2) {
        const quint16 ranges = font.u16(coverage + 2);
        for (quint16 i = 0; i < ranges; ++i) {
            const qsizetype range = coverage + 4 + qsizetype(i) * 6;
            // The counter is wider than 16 bits so that a range ending at 65535 can still end the
            // loop.
            for (quint32 glyph = font.u16(range); glyph <= font.u16(range + 2); ++glyph) {
                glyphs.push_back(quint16(glyph));
            }
        }
    }
    return glyphs;
}

// Adds the single substitutions of one subtable (type 1, possibly behind an extension).
void addSingleSubstitutions(const FontReader &font, qsizetype subtable, quint16 type,
                            std::map<quint16, quint16> &substitutions)
{
    if (type == 7) {
        // An extension subtable holds the real type at byte 2 and, at byte 4, a 32-bit offset
        // counted from the extension itself.
        addSingleSubstitutions(font, subtable + font.u32(subtable + 4), font.u16(subtable + 2),
                               substitutions);
        return;
    }
    if (type != 1) {
        return;
    }
    const quint16 format = font.u16(subtable);
    const std::vector<quint16> glyphs = coveredGlyphs(font, subtable + font.u16(subtable + 2));
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        // Format 1 adds one signed delta to every covered glyph, so glyph 10 with delta -3 becomes
        // 7. Format 2 lists a replacement per coverage index, and glyphs beyond that list are left
        // out.
        if (format == 1) {
            substitutions[glyphs[i]] = quint16(glyphs[i] + font.s16(subtable + 4));
        } else if (format == 2 && i < font.u16(subtable + 4)) {
            substitutions[glyphs[i]] = font.u16(subtable + 6 + qsizetype(i) * 2);
        }
    }
}

std::map<quint16, quint16> tabularSubstitutions(const FontReader &font, quint32 gsub)
{
    // Offsets in this table are relative to the structure that holds them: the feature and lookup
    // lists count from the table start, and each feature or lookup from its own list.
    const qsizetype features = gsub + font.u16(gsub + 6);
    const qsizetype lookups = gsub + font.u16(gsub + 8);
    // Several feature records can name the same lookup; the set visits each one once, in ascending
    // index order.
    std::set<quint16> lookupIndexes;
    const quint16 featureCount = font.u16(features);
    for (quint16 i = 0; i < featureCount; ++i) {
        const qsizetype record = features + 2 + qsizetype(i) * 6;
        if (font.tag(record) != "tnum") {
            continue;
        }
        const qsizetype feature = features + font.u16(record + 4);
        for (quint16 k = 0; k < font.u16(feature + 2); ++k) {
            lookupIndexes.insert(font.u16(feature + 4 + qsizetype(k) * 2));
        }
    }
    std::map<quint16, quint16> substitutions;
    // Results are merged into one map and not chained: if two lookups replace the same glyph, the
    // later one wins.
    for (const quint16 index : lookupIndexes) {
        const qsizetype lookup = lookups + font.u16(lookups + 2 + qsizetype(index) * 2);
        const quint16 type = font.u16(lookup);
        for (quint16 s = 0; s < font.u16(lookup + 4); ++s) {
            addSingleSubstitutions(font, lookup + font.u16(lookup + 6 + qsizetype(s) * 2), type,
                                   substitutions);
        }
    }
    return substitutions;
}

std::map<quint32, quint16> readFormat4(const FontReader &font, qsizetype table)
{
    std::map<quint32, quint16> map;
    // The field stores twice the segment count.
    const quint16 segments = font.u16(table + 6) / 2;
    const qsizetype ends = table + 14;
    // The extra 2 skips the padding word after the end codes. With 3 segments, ends start at 14,
    // starts at 22, deltas at 28 and range offsets at 34, all counted from the table.
    const qsizetype starts = ends + qsizetype{segments} * 2 + 2;
    const qsizetype deltas = starts + qsizetype{segments} * 2;
    const qsizetype rangeOffsets = deltas + qsizetype{segments} * 2;
    for (quint16 s = 0; s < segments; ++s) {
        const quint16 start = font.u16(starts + qsizetype{s} * 2);
        const quint16 end = font.u16(ends + qsizetype{s} * 2);
        const quint16 delta = font.u16(deltas + qsizetype{s} * 2);
        const quint16 rangeOffset = font.u16(rangeOffsets + qsizetype{s} * 2);
        // 0xFFFF belongs to the closing segment the format requires, not to a character, so it is
        // not mapped.
        for (quint32 code = start; code <= end && code != 0xFFFF; ++code) {
            quint16 glyph = 0;
            if (rangeOffset == 0) {
                // The sum wraps at 65536, which is how a negative delta is stored: code 48 with
                // delta 65491 gives glyph 3.
                glyph = quint16(code + delta);
            } else {
                // A range offset counts in bytes from its own place in the range-offset array,
                // which is why the segment's position there is part of the address.
                const qsizetype at =
                    rangeOffsets + qsizetype{s} * 2 + rangeOffset + qsizetype(code - start) * 2;
                glyph = font.u16(at);
                // Zero means the missing glyph; adding the delta would turn it into a real one.
                if (glyph != 0) {
                    glyph = quint16(glyph + delta);
                }
            }
            if (glyph != 0) {
                map[code] = glyph;
            }
        }
    }
    return map;
}

std::map<quint32, quint16> readFormat12(const FontReader &font, qsizetype table)
{
    std::map<quint32, quint16> map;
    const quint32 groups = font.u32(table + 12);
    for (quint32 g = 0; g < groups; ++g) {
        const qsizetype group = table + 16 + qsizetype(g) * 12;
        const quint32 start = font.u32(group);
        const quint32 end = font.u32(group + 4);
        const quint32 glyph = font.u32(group + 8);
        for (quint32 code = start; code <= end; ++code) {
            // Glyphs rise with the codes in a group: one that starts at code 48 with glyph 20
            // gives code 50 glyph 22.
            map[code] = quint16(glyph + (code - start));
        }
    }
    return map;
}

std::map<quint32, quint16> readUnicodeMap(const FontReader &font, quint32 cmap)
{
    std::optional<qsizetype> format4;
    std::optional<qsizetype> format12;
    for (quint16 i = 0; i < font.u16(cmap + 2); ++i) {
        const qsizetype record = cmap + 4 + qsizetype(i) * 8;
        const quint16 platform = font.u16(record);
        const qsizetype table = cmap + font.u32(record + 4);
        const quint16 format = font.u16(table);
        // Platforms 0 and 3 are Unicode and Windows. If several subtables of one format qualify,
        // the last one is used.
        if ((platform == 0 || platform == 3) && format == 12) {
            format12 = table;
        } else if ((platform == 0 || platform == 3) && format == 4) {
            format4 = table;
        }
    }
    // Format 12 is preferred because it can also hold characters above 0xFFFF, which format 4
    // cannot express.
    if (format12) {
        return readFormat12(font, *format12);
    }
    if (format4) {
        return readFormat4(font, *format4);
    }
    return {};
}

void appendU16(QByteArray &out, quint32 value)
{
    out.append(char((value >> 8) & 0xFF));
    out.append(char(value & 0xFF));
}

void appendU32(QByteArray &out, quint32 value)
{
    appendU16(out, value >> 16);
    appendU16(out, value & 0xFFFF);
}

QByteArray format4Table(const std::map<quint32, quint16> &map)
{
    // One segment per run of consecutive codes whose glyphs follow on; the closing 0xFFFF segment
    // is required by the format.
    struct Segment
    {
        quint32 start, end;
        quint16 glyph;
    };
    std::vector<Segment> segments;
    for (const auto &[code, glyph] : map) {
        // The map is ordered by code, so everything from here on is out of reach for 16-bit codes
        // and is left to the format 12 table.
        if (code >= 0xFFFF) {
            break;
        }
        // Both code and glyph must continue the run: 48 to 20, 49 to 21 and 50 to 30 make two
        // segments, 48-49 and 50.
        if (!segments.empty() && segments.back().end + 1 == code
            && segments.back().glyph + (code - segments.back().start) == glyph) {
            segments.back().end = code;
        } else {
            segments.push_back({code, code, glyph});
        }
    }
    segments.push_back({0xFFFF, 0xFFFF, 0});
    const auto count = quint16(segments.size());
    QByteArray body;
    for (const Segment &s : segments) {
        appendU16(body, s.end);
    }
    appendU16(body, 0);
    for (const Segment &s : segments) {
        appendU16(body, s.start);
    }
    for (const Segment &s : segments) {
        // The delta is stored modulo 65536: start 48 with glyph 20 gives 65508. The closing
        // segment gets 1, which takes 0xFFFF to glyph 0.
        appendU16(body, quint16(s.glyph - s.start));
    }
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // A zero range offset tells the reader to use the delta alone, so no glyph array is
        // needed.
        appendU16(body, 0);
    }
    quint16 power = 1;
    quint16 log = 0;
    // Finds the largest power of two within the count for the header's binary-search fields: 5
    // segments give 4 and log 2, written as 10, 8, 2 and 2.
    while (power * 2 <= count) {
        power *= 2;
        ++log;
    }
    QByteArray table;
    appendU16(table, 4);
    appendU16(table, quint32(14 + body.size()));
    appendU16(table, 0);
    appendU16(table, count * 2);
    appendU16(table, power * 2);
    appendU16(table, log);
    appendU16(table, count * 2 - power * 2);
    return table + body;
}

QByteArray format12Table(const std::map<quint32, quint16> &map)
{
    QByteArray groups;
    quint32 groupCount = 0;
    quint32 start = 0;
    quint32 end = 0;
    quint16 glyph = 0;
    bool open = false;
    auto close = [&] {
        // Nothing is open before the first code, so the first call, or a call for an empty map,
        // writes no group.
        if (open) {
            appendU32(groups, start);
            appendU32(groups, end);
            appendU32(groups, glyph);
            ++groupCount;
        }
    };
    for (const auto &[code, codeGlyph] : map) {
        if (open && end + 1 == code && glyph + (code - start) == codeGlyph) {
            end = code;
            continue;
        }
        close();
        start = end = code;
        glyph = codeGlyph;
        open = true;
    }
    // The loop closes a run only when the next one starts, so the last run is written here.
    close();
    QByteArray table;
    appendU16(table, 12);
    appendU16(table, 0);
    appendU32(table, quint32(16 + groups.size()));
    appendU32(table, 0);
    appendU32(table, groupCount);
    return table + groups;
}

QByteArray cmapTable(const std::map<quint32, quint16> &map)
{
    const QByteArray bmp = format4Table(map);
    const QByteArray full = format12Table(map);
    QByteArray table;
    appendU16(table, 0);
    appendU16(table, 2);
    appendU16(table, 3);
    appendU16(table, 1);
    // The first subtable starts after a 4-byte header and two 8-byte records, at 20; the second
    // follows the format 4 bytes. The records must stay sorted by platform and encoding, here 3/1
    // before 3/10.
    appendU32(table, 4 + 2 * 8);
    appendU16(table, 3);
    appendU16(table, 10);
    appendU32(table, quint32(4 + 2 * 8 + bmp.size()));
    return table + bmp + full;
}

QByteArray encodeName(quint16 platform, const QString &text)
{
    QByteArray bytes;
    // Platform 1 names are handled as one byte per character, all others as big-endian UTF-16.
    if (platform == 1) {
        return text.toLatin1();
    }
    for (const QChar c : text) {
        appendU16(bytes, c.unicode());
    }
    return bytes;
}

QString decodeName(quint16 platform, const QByteArray &bytes)
{
    if (platform == 1) {
        return QString::fromLatin1(bytes);
    }
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        // The casts to quint8 stop a byte of 0x80 or more from being sign-extended where char is
        // signed, which would spoil the high half.
        text.append(QChar(quint16((quint8(bytes[i]) << 8) | quint8(bytes[i + 1]))));
    }
    return text;
}

// The family names (1 and 16), full name (4) and PostScript name (6) are rewritten for the new
// family; every other record is kept as it was.
QByteArray nameTable(const FontReader &font, const QByteArray &data, quint32 name, const QString &family)
{
    const quint16 count = font.u16(name + 2);
    const qsizetype storage = name + font.u16(name + 4);
    // A first pass gathers the style name (2) per platform, because the full and PostScript names
    // need it whatever the order of the records.
    std::map<quint16, QString> styles;
    for (quint16 i = 0; i < count; ++i) {
        const qsizetype record = name + 6 + qsizetype(i) * 12;
        if (font.u16(record + 6) == 2) {
            const QByteArray raw = data.mid(storage + font.u16(record + 10), font.u16(record + 8));
            styles[font.u16(record)] = decodeName(font.u16(record), raw);
        }
    }
    QByteArray records;
    QByteArray strings;
    for (quint16 i = 0; i < count; ++i) {
        const qsizetype record = name + 6 + qsizetype(i) * 12;
        const quint16 platform = font.u16(record);
        const quint16 id = font.u16(record + 6);
        QByteArray value = data.mid(storage + font.u16(record + 10), font.u16(record + 8));
        const QString style = styles.count(platform) ? styles[platform] : QStringLiteral("Regular");
        if (id == 1 || id == 16) {
            value = encodeName(platform, family);
        } else if (id == 4) {
            value = encodeName(platform, family + QLatin1Char(' ') + style);
        } else if (id == 6) {
            // Spaces are removed from the whole name: family "My Sans" with style "Bold" gives
            // "MySans-Bold".
            value = encodeName(platform, QString(family + QLatin1Char('-') + style).remove(QLatin1Char(' ')));
        }
        appendU16(records, platform);
        appendU16(records, font.u16(record + 2));
        appendU16(records, font.u16(record + 4));
        appendU16(records, id);
        appendU16(records, quint32(value.size()));
        // The size before this value is added is the value's offset in the new string storage, so
        // it must be written before the append below.
        appendU16(records, quint32(strings.size()));
        strings += value;
    }
    QByteArray table;
    appendU16(table, 0);
    appendU16(table, count);
    // String storage starts after the 6-byte header and the 12-byte records: 5 records put it at
    // 66.
    appendU16(table, quint32(6 + records.size()));
    return table + records + strings;
}

void appendTable(QByteArray &font, const TableRecord &record, const QByteArray &table)
{
    // Tables start on 4-byte boundaries, so a font of 1001 bytes is padded to 1004 first.
    while (font.size() % 4 != 0) {
        font.append('\0');
    }
    const auto offset = quint32(font.size());
    font += table;
    // Only the directory entry changes. The old table's bytes stay where they are, so the offsets
    // of all other tables remain valid.
    qToBigEndian<quint32>(offset, font.data() + record.recordAt + 8);
    qToBigEndian<quint32>(quint32(table.size()), font.data() + record.recordAt + 12);
}

// Where a glyph's horizontal metrics and outline start in the font.
struct GlyphPlace
{
    qsizetype lsb;
    quint16 advance;
    qsizetype outline;
};

std::optional<GlyphPlace> glyphPlace(const FontReader &font, const std::map<QByteArray, TableRecord> &tables,
                                     quint16 glyph)
{
    if (!tables.count("head") || !tables.count("hhea") || !tables.count("hmtx") || !tables.count("loca")
        || !tables.count("glyf")) {
        return std::nullopt;
    }
    const quint16 metrics = font.u16(tables.at("hhea").offset + 34);
    const quint32 hmtx = tables.at("hmtx").offset;
    if (metrics == 0) {
        return std::nullopt;
    }
    // Glyphs past the last full metric share its advance and have only a 2-byte side bearing. With
    // 3 metrics, glyph 4 takes the advance of entry 2 and its bearing at byte 14.
    const quint16 advance = font.u16(hmtx + qsizetype(glyph < metrics ? glyph : metrics - 1) * 4);
    const qsizetype lsb = glyph < metrics ? hmtx + qsizetype(glyph) * 4 + 2
                                          : hmtx + qsizetype(metrics) * 4 + qsizetype(glyph - metrics) * 2;
    const bool longOffsets = font.s16(tables.at("head").offset + 50) != 0;
    const quint32 loca = tables.at("loca").offset;
    // Short offsets are stored halved, hence the doubling. The next glyph's offset marks the end
    // of this one.
    const quint32 start =
        longOffsets ? font.u32(loca + qsizetype(glyph) * 4) : font.u16(loca + qsizetype(glyph) * 2) * 2U;
    const quint32 end = longOffsets ? font.u32(loca + qsizetype(glyph + 1) * 4)
                                    : font.u16(loca + qsizetype(glyph + 1) * 2) * 2U;
    // An empty outline, as a space has, leaves nothing to move.
    if (end <= start) {
        return std::nullopt;
    }
    return GlyphPlace{lsb, advance, qsizetype(tables.at("glyf").offset) + start};
}

void writeS16(QByteArray &data, qsizetype at, qint16 value)
{
    qToBigEndian<qint16>(value, data.data() + at);
}

// Moves a tabular digit so its ink sits in the middle of its slot. A font may draw its tabular "1"
// at the left of the wide slot, which reads as a gap after every 1. Only a digit made of one
// shifted component can move without rewriting its outline, and that is how fonts build them.
void centreInSlot(QByteArray &data, const std::map<QByteArray, TableRecord> &tables, quint16 glyph)
{
    const FontReader font(data);
    const std::optional<GlyphPlace> place = glyphPlace(font, tables, glyph);
    // A contour count of -1 marks a glyph composed of other glyphs.
    if (!place || font.s16(place->outline) != -1) {
        return;
    }
    constexpr quint16 wordArguments = 0x0001;
    constexpr quint16 offsetArguments = 0x0002;
    constexpr quint16 moreComponents = 0x0020;
    const quint16 flags = font.u16(place->outline + 10);
    // Without the offset flag the arguments are point numbers, not distances, and with more
    // components moving one would pull the digit apart.
    if ((flags & offsetArguments) == 0 || (flags & moreComponents) != 0) {
        return;
    }
    const qint16 xMin = font.s16(place->outline + 2);
    const qint16 xMax = font.s16(place->outline + 6);
    // The shift takes the ink from where it is to the middle: advance 600 with ink from 50 to 250
    // gives (600 - 200) / 2 - 50 = 150, so it ends at 200 to 400. A repeated call then finds a
    // shift of 0.
    const int shift = (place->advance - (xMax - xMin)) / 2 - xMin;
    const qsizetype dx = place->outline + 14;
    if (flags & wordArguments) {
        writeS16(data, dx, qint16(font.s16(dx) + shift));
    } else {
        const int moved = qint8(data[dx]) + shift;
        // A byte argument cannot hold more than this; leaving before the first write keeps offset,
        // bounds and bearing in agreement.
        if (moved < -128 || moved > 127) {
            return;
        }
        data[dx] = char(qint8(moved));
    }
    // The bounds and the left side bearing must follow the component, or the glyph would be placed
    // by its old position.
    writeS16(data, place->outline + 2, qint16(xMin + shift));
    writeS16(data, place->outline + 6, qint16(xMax + shift));
    writeS16(data, place->lsb, qint16(xMin + shift));
}

} // namespace

QByteArray withTabularFigures(const QByteArray &data, const QString &family)
{
    try {
        const FontReader font(data);
        const auto tables = readTables(font);
        if (!tables.count("GSUB") || !tables.count("cmap") || !tables.count("name")) {
            return {};
        }
        const std::map<quint16, quint16> tabular = tabularSubstitutions(font, tables.at("GSUB").offset);
        std::map<quint32, quint16> map = readUnicodeMap(font, tables.at("cmap").offset);
        int replaced = 0;
        for (quint32 digit = '0'; digit <= '9'; ++digit) {
            const auto glyph = map.find(digit);
            // All ten digits must be mapped; one missing digit gives up on the whole font.
            if (glyph == map.end()) {
                return {};
            }
            const auto substitute = tabular.find(glyph->second);
            // A digit without a substitute keeps its glyph, so a font that replaces only some
            // digits is still accepted.
            if (substitute != tabular.end()) {
                glyph->second = substitute->second;
                ++replaced;
            }
        }
        // With no digit replaced, the copy would differ from the source in little but its name, so
        // an empty array is returned instead.
        if (replaced == 0) {
            return {};
        }
        QByteArray result = data;
        for (quint32 digit = '0'; digit <= '9'; ++digit) {
            // The map already holds the substitutes, so the tabular glyphs are the ones moved. The
            // edits do not change the size, which keeps the offsets in tables valid for the
            // appends below.
            centreInSlot(result, tables, map.at(digit));
        }
        appendTable(result, tables.at("cmap"), cmapTable(map));
        // Names are read from the source data, not from result, so the append just made cannot
        // affect them.
        appendTable(result, tables.at("name"), nameTable(font, data, tables.at("name").offset, family));
        return result;
    } catch (const std::out_of_range &) {
        return {};
    }
}
