/*
 * Encodes text for a printer code page and assembles ESC/POS commands in a byte buffer. Each
 * builder method appends and returns the builder, so the printer receives the commands in call
 * order. Text is encoded in the page given to the constructor, and selectCodePage tells the
 * printer to use that same page; open therefore belongs before any text.
 */
#include "ticket/escpos_builder.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Character to byte for one code page; the first of two positions wins, undefined ones are
// never used. Built once per page: nothing changes it afterwards.
const QHash<char32_t, char> &reverseTable(EscPosCodePage codePage)
{
    // Filled on first use; C++ guarantees that the initialisation of a local static runs once even
    // with several threads. The enum value is the array index, so it must stay between 0 and 3.
    static const std::array<QHash<char32_t, char>, 4> tables = [] {
        std::array<QHash<char32_t, char>, 4> built;
        for (std::size_t page = 0; page < built.size(); ++page) {
            const auto &table = codePageTable(static_cast<EscPosCodePage>(page));
            for (int position = 0; position < 128; ++position) {
                const char32_t character = table[static_cast<std::size_t>(position)];
                if (character != 0xFFFD && !built[page].contains(character)) {
                    // Tables start at byte 128: the character at position 37 gets byte 165.
                    built[page].insert(character, static_cast<char>(128 + position));
                }
            }
        }
        return built;
    }();
    return tables[static_cast<std::size_t>(codePage)];
}

// Gives null for a character with no replacement, which the caller then prints as "?".
const char *transliteration(char32_t character)
{
    static const QHash<char32_t, const char *> table = [] {
        QHash<char32_t, const char *> built;
        const std::pair<const char *, const char *> groups[] = {
            {"ÁÀÂÄÃ", "A"}, {"áàâäã", "a"}, {"ÉÈÊË", "E"},  {"éèêë", "e"}, {"ÍÌÎÏ", "I"}, {"íìîï", "i"},
            {"ÓÒÔÖÕ", "O"}, {"óòôöõ", "o"}, {"ÚÙÛÜ", "U"},  {"úùûü", "u"}, {"Ñ", "N"},    {"ñ", "n"},
            {"Ç", "C"},     {"ç", "c"},     {"¿", "?"},     {"¡", "!"},    {"°", "o"},    {"º", "o"},
            {"ª", "a"},     {"€", "EUR"},   {"“”«»", "\""}, {"‘’", "'"},   {"–—", "-"},   {"…", "..."},
        };
        for (const auto &[characters, replacement] : groups) {
            for (const char32_t each : QString::fromUtf8(characters).toUcs4()) {
                built.insert(each, replacement);
            }
        }
        return built;
    }();
    return table.value(character, nullptr);
}

void appendCharacter(QByteArray &out, char32_t character, EscPosCodePage codePage, bool substitute)
{
    if (character < 32 && character != '\n' && character != '\t') {
        return;
    }
    // The order matters: plain ASCII goes out unchanged, then the code page is tried, and a
    // replacement is used only if the page lacks the character. So "ñ" keeps its tilde wherever
    // the page has it.
    if (character <= 127) {
        out.append(static_cast<char>(character));
    } else if (const auto found = reverseTable(codePage).constFind(character);
               found != reverseTable(codePage).constEnd()) {
        out.append(found.value());
    } else if (const char *replacement = substitute ? transliteration(character) : nullptr) {
        for (const char32_t part : QString::fromUtf8(replacement).toUcs4()) {
            // Passing false stops a replacement from being replaced in turn, which limits the
            // recursion to one level.
            appendCharacter(out, part, codePage, false);
        }
    } else {
        out.append('?');
    }
}

} // namespace

QByteArray encodeForPrinter(const QString &text, EscPosCodePage codePage)
{
    QByteArray out;
    // Only a first guess of the size: "€" may take three bytes as "EUR", and the array then grows
    // by itself.
    out.reserve(text.size());
    // Working on whole code points makes a character stored as a surrogate pair, such as an emoji,
    // print one "?" and not two.
    for (const char32_t character : text.toUcs4()) {
        appendCharacter(out, character, codePage, true);
    }
    return out;
}

EscPosBuilder::EscPosBuilder(EscPosCodePage codePage)
    : _codePage(codePage)
{
    _bytes.reserve(4096);
}

// Each value must fit in one byte, 0 to 255, since the cast keeps only the low eight bits.
EscPosBuilder &EscPosBuilder::bytes(std::initializer_list<int> values)
{
    for (const int value : values) {
        _bytes.append(static_cast<char>(value));
    }
    return *this;
}

EscPosBuilder &EscPosBuilder::reset()
{
    return bytes({27, 64});
}
EscPosBuilder &EscPosBuilder::selectCodePage()
{
    return bytes({27, 116, codePageOperand(_codePage)});
}
EscPosBuilder &EscPosBuilder::internationalUsa()
{
    return bytes({27, 82, 0});
}
EscPosBuilder &EscPosBuilder::defaultLineSpacing()
{
    return bytes({27, 50});
}

EscPosBuilder &EscPosBuilder::open()
{
    // The reset has to come first, as it returns the printer to its defaults and would undo the
    // three settings after it.
    return reset().selectCodePage().internationalUsa().defaultLineSpacing();
}

EscPosBuilder &EscPosBuilder::align(EscPosAlign alignment)
{
    return bytes({27, 97, static_cast<int>(alignment)});
}
EscPosBuilder &EscPosBuilder::bold(bool on)
{
    return bytes({27, 69, on ? 1 : 0});
}

EscPosBuilder &EscPosBuilder::size(int width, int height)
{
    // One byte holds both factors less one, width in the upper four bits and height in the lower:
    // 2 by 2 gives 17, 3 by 1 gives 32. Factors outside 1 to 8 are clamped so that they cannot
    // spill into each other.
    return bytes({29, 33, std::clamp(width - 1, 0, 7) * 16 + std::clamp(height - 1, 0, 7)});
}

EscPosBuilder &EscPosBuilder::text(const QString &text)
{
    _bytes.append(encodeForPrinter(text, _codePage));
    return *this;
}

EscPosBuilder &EscPosBuilder::line(const QString &text)
{
    this->text(text);
    _bytes.append('\n');
    return *this;
}

EscPosBuilder &EscPosBuilder::raw(const QByteArray &bytes)
{
    // Appended as it is, with no code page conversion, so the caller must supply finished printer
    // bytes.
    _bytes.append(bytes);
    return *this;
}

EscPosBuilder &EscPosBuilder::raster(int widthBytes, int height, const QByteArray &data)
{
    // Sizes go low byte first: a height of 300 is sent as 44 and 1. The data must hold exactly
    // widthBytes times height bytes, because the printer takes that many as image and reads
    // whatever follows as commands.
    bytes({29, 118, 48, 0, widthBytes % 256, widthBytes / 256, height % 256, height / 256});
    _bytes.append(data);
    return *this;
}

EscPosBuilder &EscPosBuilder::feed(int lines)
{
    // The line count is a single byte in the command, hence the limit of 255.
    return bytes({27, 100, std::clamp(lines, 0, 255)});
}
EscPosBuilder &EscPosBuilder::cut()
{
    return bytes({29, 86, 66, 3});
}

EscPosBuilder &EscPosBuilder::openDrawer(int onTime, int offTime)
{
    // Both pulse times are single bytes, clamped to at least 1 so that neither is sent as zero.
    return bytes({27, 112, 0, std::clamp(onTime, 1, 255), std::clamp(offTime, 1, 255)});
}
