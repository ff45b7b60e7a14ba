#include "intelligence/si_text_fold.h"

#include <cstdint>

namespace {

// Decodes one UTF-8 sequence at `at`; a malformed byte stands for itself (it is no letter a to z,
// so it only ever acts as a word boundary).
char32_t decodeAt(std::string_view text, std::size_t &at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    int extra = 0;
    char32_t point = lead;
    if (lead >= 0xF0 && lead < 0xF5) {
        extra = 3;
        point = lead & 0x07U;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        extra = 2;
        point = lead & 0x0FU;
    } else if (lead >= 0xC2 && lead < 0xE0) {
        extra = 1;
        point = lead & 0x1FU;
    }
    if (extra == 0 || at + static_cast<std::size_t>(extra) >= text.size()) {
        ++at;
        return lead;
    }
    for (int index = 1; index <= extra; ++index) {
        const auto next = static_cast<unsigned char>(text[at + static_cast<std::size_t>(index)]);
        if ((next & 0xC0U) != 0x80U) {
            ++at;
            return lead;
        }
        point = (point << 6U) | (next & 0x3FU);
    }
    at += static_cast<std::size_t>(extra) + 1;
    return point;
}

void encode(char32_t point, std::string &out)
{
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0U | (point >> 6U)));
        out.push_back(static_cast<char>(0x80U | (point & 0x3FU)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xE0U | (point >> 12U)));
        out.push_back(static_cast<char>(0x80U | ((point >> 6U) & 0x3FU)));
        out.push_back(static_cast<char>(0x80U | (point & 0x3FU)));
    } else {
        out.push_back(static_cast<char>(0xF0U | (point >> 18U)));
        out.push_back(static_cast<char>(0x80U | ((point >> 12U) & 0x3FU)));
        out.push_back(static_cast<char>(0x80U | ((point >> 6U) & 0x3FU)));
        out.push_back(static_cast<char>(0x80U | (point & 0x3FU)));
    }
}

bool inRange(char32_t point, char32_t first, char32_t last)
{
    return point >= first && point <= last;
}

// Lower case of the scripts a shop's names are written in: Latin with its first extension, Greek
// and Cyrillic. Letters that only matter as boundaries could stay as they are; these become
// lower-case anyway so that the folded text reads like a lower-cased one.
char32_t lowerOf(char32_t point)
{
    if (inRange(point, U'A', U'Z') || (inRange(point, 0xC0, 0xDE) && point != 0xD7)
        || (inRange(point, 0x391, 0x3AB) && point != 0x3A2) || inRange(point, 0x410, 0x42F)) {
        return point + 32;
    }
    if (inRange(point, 0x400, 0x40F)) {
        return point + 80;
    }
    const bool evenUpper =
        inRange(point, 0x100, 0x12F) || inRange(point, 0x132, 0x137) || inRange(point, 0x14A, 0x177);
    const bool oddUpper = inRange(point, 0x139, 0x148) || inRange(point, 0x179, 0x17E);
    if ((evenUpper && point % 2 == 0) || (oddUpper && point % 2 == 1)) {
        return point + 1;
    }
    switch (point) {
    case 0x178:
        return 0xFF;
    case 0x212A:
        return U'k';
    case 0x212B:
        return 0xE5;
    default:
        return point;
    }
}

char32_t withoutAccent(char32_t point)
{
    switch (point) {
    case 0xE0:
    case 0xE1:
    case 0xE4:
        return U'a';
    case 0xE8:
    case 0xE9:
    case 0xEB:
        return U'e';
    case 0xEC:
    case 0xED:
    case 0xEF:
        return U'i';
    case 0xF2:
    case 0xF3:
    case 0xF6:
        return U'o';
    case 0xF9:
    case 0xFA:
    case 0xFC:
        return U'u';
    case 0xF1:
        return U'n';
    default:
        return point;
    }
}

} // namespace

std::string foldForMatching(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const char32_t point = decodeAt(text, at);
        if (at - start == 1 && point >= 0x80) {
            out.push_back(text[start]);
            continue;
        }
        if (point == 0x130) {
            // Full lower-casing turns the dotted capital I into "i" and a combining dot above.
            out.push_back('i');
            encode(0x307, out);
            continue;
        }
        encode(withoutAccent(lowerOf(point)), out);
    }
    return out;
}
