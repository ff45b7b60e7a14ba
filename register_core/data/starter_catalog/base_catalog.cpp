/*
 * Turns a gzip file into a searchable product list without building an object per product. The
 * file is inflated once into one buffer; iteration walks it line by line, a look-up bisects it by
 * byte offset, and both hand the line they reach to the same parser. The bisection relies on the
 * lines being sorted by code as unsigned bytes. A line that is not UTF-8 goes unnoticed until it
 * is parsed, so loading can succeed and a later read still throw.
 */
#include "base_catalog.h"

#include "data/starter_catalog/gzip_inflate.h"

#include <QStringDecoder>
#include <QStringList>

namespace {

constexpr char lineFeed = '\n';
constexpr char tab = '\t';

const QString unreadableLine =
    QString::fromUtf8("El catálogo inicial tiene un renglón que no es texto UTF-8; vuelve a descargarlo.");

qsizetype lineEndFrom(const QByteArray &bytes, qsizetype start)
{
    const qsizetype end = bytes.indexOf(lineFeed, start);
    return end < 0 ? bytes.size() : end;
}

BaseCatalogEntry parseLine(const QByteArray &bytes, qsizetype start, qsizetype end)
{
    // Stateless makes a character cut off at the end of the line an error instead of holding its
    // bytes back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(bytes.constData() + start, end - start));
    if (decoder.hasError()) {
        throw BaseCatalogFormatError(unreadableLine);
    }
    const QStringList fields = text.split(QLatin1Char(tab));
    const auto field = [&fields](qsizetype index) {
        return index < fields.size() ? fields[index] : QString();
    };
    return BaseCatalogEntry{field(0), field(1), field(2), field(3)};
}

// The line's code against the key, byte by byte as unsigned values; a code that goes on past the
// key is greater, one that stops short is smaller.
int compareCode(const QByteArray &bytes, qsizetype start, const QByteArray &key)
{
    qsizetype position = start;
    for (const char keyByte : key) {
        if (position >= bytes.size() || bytes[position] == tab || bytes[position] == lineFeed) {
            return -1;
        }
        // Plain char may be signed, which would put 0xC3 (-61) below the ASCII bytes and break
        // agreement with the file's order.
        const auto lineValue = static_cast<unsigned char>(bytes[position]);
        const auto keyValue = static_cast<unsigned char>(keyByte);
        if (lineValue != keyValue) {
            return lineValue < keyValue ? -1 : 1;
        }
        ++position;
    }
    const bool codeGoesOn = position < bytes.size() && bytes[position] != tab && bytes[position] != lineFeed;
    return codeGoesOn ? 1 : 0;
}

bool isAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

} // namespace

QString baseProductId(const QString &code)
{
    return QStringLiteral("base-") + code;
}

BaseCatalog::Entries::Iterator::Iterator(const QByteArray *bytes, qsizetype position)
    : _bytes(bytes)
    , _position(position)
{
    skipEmptyLinesAndParse();
}

BaseCatalog::Entries::Iterator &BaseCatalog::Entries::Iterator::operator++()
{
    // A last line without a line feed ends at size(), so the step past it is capped there;
    // otherwise the iterator would not equal end().
    _position = std::min(_lineEnd + 1, _bytes->size());
    skipEmptyLinesAndParse();
    return *this;
}

void BaseCatalog::Entries::Iterator::skipEmptyLinesAndParse()
{
    while (_position < _bytes->size() && (*_bytes)[_position] == lineFeed) {
        ++_position;
    }
    if (_position >= _bytes->size()) {
        _position = _bytes->size();
        return;
    }
    _lineEnd = lineEndFrom(*_bytes, _position);
    _entry = parseLine(*_bytes, _position, _lineEnd);
}

BaseCatalog BaseCatalog::fromGzip(const QByteArray &compressed, qsizetype maxBytes)
{
    return BaseCatalog(inflateGzip(compressed, maxBytes));
}

BaseCatalogLoad loadBaseCatalog(const QByteArray &compressed, qsizetype maxBytes)
{
    try {
        return {BaseCatalog::fromGzip(compressed, maxBytes), std::nullopt};
    } catch (const BaseCatalogFormatError &error) {
        return {BaseCatalog::empty(), error.userMessage()};
    }
}

qsizetype BaseCatalog::length() const
{
    if (!_length) {
        qsizetype lines = _bytes.count(lineFeed);
        if (!_bytes.isEmpty() && _bytes.back() != lineFeed) {
            ++lines;
        }
        _length = lines;
    }
    return *_length;
}

std::optional<BaseCatalogEntry> BaseCatalog::findByCode(const QString &code) const
{
    const QString trimmed = code.trimmed();
    // ASCII text has the same bytes in Latin-1 and UTF-8, so the key can be compared with the file
    // as it is; toLatin1 would alter or lose other characters.
    if (trimmed.isEmpty() || _bytes.isEmpty() || !isAscii(trimmed)) {
        return std::nullopt;
    }
    const QByteArray key = trimmed.toLatin1();
    if (std::optional<BaseCatalogEntry> hit = lookup(key)) {
        return hit;
    }
    // The 12-character "012345678905" is tried again as "0012345678905"; the branch below does the
    // reverse.
    if (key.size() == 12) {
        return lookup('0' + key);
    }
    if (key.size() == 13 && key.startsWith('0')) {
        return lookup(key.mid(1));
    }
    return std::nullopt;
}

std::optional<BaseCatalogEntry> BaseCatalog::lookup(const QByteArray &key) const
{
    // Both bounds stay on line starts: lines before low have smaller codes, lines from high on
    // have equal or greater ones. In "A\tx\nC\ty\n" with key "C", middle 4 sets high to 4, then
    // middle 2 backs up to 0 and sets low to 4, the match.
    qsizetype low = 0;
    qsizetype high = _bytes.size();
    while (low < high) {
        qsizetype middle = low + (high - low) / 2;
        while (middle > low && _bytes[middle - 1] != lineFeed) {
            --middle;
        }
        if (compareCode(_bytes, middle, key) < 0) {
            // Without a final line feed this can be size() + 1, which ends the loop and fails the
            // bounds check after it.
            low = lineEndFrom(_bytes, middle) + 1;
        } else {
            high = middle;
        }
    }
    if (low < _bytes.size() && compareCode(_bytes, low, key) == 0) {
        return parseLine(_bytes, low, lineEndFrom(_bytes, low));
    }
    return std::nullopt;
}
