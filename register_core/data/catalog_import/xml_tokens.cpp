/*
 * Cuts XML into start, end and text tokens without building a tree, resolving character references
 * only when a text or an attribute is asked for. XmlTokenizer walks a view of the text, and a
 * token's raw text points into that same memory. XmlPieceTokenizer collects pieces in a buffer,
 * hands each token found there to its callback, then erases what was consumed, so a token must be
 * used or copied during the callback. Markup that a later piece could still complete is held back
 * until more arrives or finish is called.
 */
#include "xml_tokens.h"

#include "data/catalog_import/import_table.h"
#include "data/catalog_import/zip_directory.h"

#include <algorithm>
#include <array>

namespace {

bool isSpace(char character)
{
    return character == ' ' || character == '\t' || character == '\n' || character == '\r';
}

std::string_view trimmedView(std::string_view text)
{
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Element names pass through here, so "x:row" and "row" compare alike. Attribute names keep their
// prefix, which attributeEndingWith depends on.
std::string_view localName(std::string_view name)
{
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Writes one to four bytes depending on the size of the code point: 0xE9 becomes 0xC3 0xA9. The
// caller has already held the value to 0x10FFFF.
void appendUtf8(char32_t codePoint, std::string &target)
{
    if (codePoint < 0x80) {
        target += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        target += static_cast<char>(0xC0 | (codePoint >> 6));
        target += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        target += static_cast<char>(0xE0 | (codePoint >> 12));
        target += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        target += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        target += static_cast<char>(0xF0 | (codePoint >> 18));
        target += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        target += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        target += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

int digitValue(char character, int base)
{
    // Larger than both bases in use, so a character that is no digit fails the last test and gives
    // -1.
    int value = 99;
    if (character >= '0' && character <= '9') {
        value = character - '0';
    } else if (base == 16 && character >= 'a' && character <= 'f') {
        value = character - 'a' + 10;
    } else if (base == 16 && character >= 'A' && character <= 'F') {
        value = character - 'A' + 10;
    }
    return value < base ? value : -1;
}

// The length of the reference at the start of the text and its character, or 0 when it is not one.
std::size_t readReference(std::string_view text, std::string &target)
{
    struct Named
    {
        std::string_view name;
        char character;
    };
    static constexpr std::array<Named, 5> named = {
        {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}}};
    for (const Named &entry : named) {
        if (text.starts_with(entry.name)) {
            target += entry.character;
            return entry.name.size();
        }
    }
    if (!text.starts_with("&#")) {
        return 0;
    }
    const int base = text.starts_with("&#x") ? 16 : 10;
    std::size_t at = base == 16 ? 3 : 2;
    const std::size_t first = at;
    std::int64_t codePoint = 0;
    while (at < text.size() && digitValue(text[at], base) >= 0) {
        codePoint = codePoint * base + digitValue(text[at], base);
        // Checked after each digit, so a long run of digits cannot overflow the number.
        if (codePoint > 0x10FFFF) {
            return 0;
        }
        ++at;
    }
    // At least one digit and the semicolon are required: "&#65;" appends "A" and gives 5, while
    // "&#;" gives 0 and appends nothing.
    if (at == first || at >= text.size() || text[at] != ';') {
        return 0;
    }
    appendUtf8(static_cast<char32_t>(codePoint), target);
    return at + 1;
}

} // namespace

void appendUnescapedXml(std::string_view text, std::string &target)
{
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t amp = text.find('&', at);
        if (amp == std::string_view::npos) {
            target.append(text.substr(at));
            return;
        }
        target.append(text.substr(at, amp - at));
        const std::size_t used = readReference(text.substr(amp), target);
        if (used == 0) {
            // An ampersand that opens no reference is kept as it stands, and stepping past it
            // keeps the loop moving.
            target += '&';
            at = amp + 1;
        } else {
            // What was appended is not scanned again, so "&amp;lt;" ends as "&lt;" and not as "<".
            at = amp + used;
        }
    }
}

std::string unescapeXml(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    appendUnescapedXml(text, result);
    return result;
}

std::optional<std::string> XmlToken::attribute(std::string_view attributeName) const
{
    // Searched from the back, so the last value wins when a tag repeats an attribute.
    for (auto entry = attributes.rbegin(); entry != attributes.rend(); ++entry) {
        if (entry->first == attributeName) {
            return unescapeXml(entry->second);
        }
    }
    return std::nullopt;
}

std::optional<std::string> XmlToken::attributeEndingWith(std::string_view suffix) const
{
    for (const auto &[attributeName, value] : attributes) {
        if (attributeName.ends_with(suffix)) {
            // The first matching name is chosen, but its value comes from the lookup above, with
            // the same rule for repeats and references resolved.
            return attribute(attributeName);
        }
    }
    return std::nullopt;
}

void XmlToken::appendTextTo(std::string &target) const
{
    if (isCdata) {
        // Inside CDATA an ampersand is plain text, so nothing is unescaped.
        target.append(raw);
    } else {
        appendUnescapedXml(raw, target);
    }
}

// The limit is for the whole target, not for this token, so a text split over several tokens is
// held to it as one. With 8 bytes held and a limit of 10, at most 18 raw bytes are unescaped and
// the result is cut back to 10.
void XmlToken::appendTextTo(std::string &target, std::size_t limit) const
{
    if (target.size() >= limit) {
        return;
    }
    const std::size_t room = limit - target.size();
    // Unescaping never lengthens a text; a little more than the room lets a reference cut by the
    // room still be read whole.
    constexpr std::size_t longestReference = 16;
    const std::string_view part = raw.substr(0, isCdata ? room : room + longestReference);
    if (isCdata) {
        target.append(part);
    } else {
        appendUnescapedXml(part, target);
    }
    if (target.size() > limit) {
        target.resize(limit);
    }
}

std::string XmlToken::text() const
{
    std::string result;
    appendTextTo(result);
    return result;
}

XmlTokenizer::XmlTokenizer(std::string_view text, bool moreToCome)
    : _text(text)
    , _moreToCome(moreToCome)
{
}

// Fills the token and returns true, or returns false when the text is used up or its next markup
// may be incomplete. In the second case the position stays at the start of that markup, so it can
// be read again with more text behind it. The raw text is not reset between calls and belongs to
// text tokens only.
bool XmlTokenizer::next(XmlToken &token)
{
    // The longest opening that decides what kind of markup follows: "<![CDATA[".
    constexpr std::size_t longestOpening = 9;
    // The end of what a marker search found, or npos when the text may still go on.
    const auto pastMarker = [this](std::size_t from, std::string_view marker) {
        const std::size_t found = _text.find(marker, from);
        if (found != std::string_view::npos) {
            return found + marker.size();
        }
        // Once the text is complete, an unclosed comment or declaration runs to its end.
        return _moreToCome ? std::string_view::npos : _text.size();
    };
    while (_at < _text.size()) {
        token.attributes.clear();
        token.name = {};
        token.selfClosing = false;
        token.isCdata = false;
        if (_text[_at] != '<') {
            const std::size_t tag = _text.find('<', _at);
            // A run of text is handed out only when the next "<" is seen, so a border between
            // pieces does not split it.
            if (tag == std::string_view::npos && _moreToCome) {
                return false;
            }
            // The search gives npos, the largest value, when no tag follows, and the minimum turns
            // that into the end of the text.
            const std::size_t end = std::min(tag, _text.size());
            token.kind = XmlToken::Kind::text;
            token.raw = _text.substr(_at, end - _at);
            _at = end;
            return true;
        }
        const std::string_view rest = _text.substr(_at);
        // Even a complete short tag such as "<c>" waits here when it ends the buffer.
        if (_moreToCome && rest.size() < longestOpening) {
            return false;
        }
        if (rest.starts_with("<!--")) {
            const std::size_t after = pastMarker(_at + 4, "-->");
            if (after == std::string_view::npos) {
                return false;
            }
            // A comment yields no token, so the text before and after it arrives as two tokens and
            // a caller has to append them.
            _at = after;
        } else if (rest.starts_with("<![CDATA[")) {
            const std::size_t start = _at + 9;
            const std::size_t found = _text.find("]]>", start);
            if (found == std::string_view::npos && _moreToCome) {
                return false;
            }
            const std::size_t close = std::min(found, _text.size());
            token.kind = XmlToken::Kind::text;
            token.isCdata = true;
            token.raw = _text.substr(start, close - start);
            _at = std::min(close + 3, _text.size());
            return true;
        } else if (rest.starts_with("<?") || rest.starts_with("<!")) {
            // Reached only after the tests for comments and CDATA, whose openings also begin with
            // "<!".
            const std::size_t after = pastMarker(_at, ">");
            if (after == std::string_view::npos) {
                return false;
            }
            _at = after;
        } else {
            // Looks for the closing ">" outside quotes, so the one in a="x>y" does not end the
            // tag.
            std::size_t at = _at + 1;
            char quote = 0;
            for (; at < _text.size(); ++at) {
                const char character = _text[at];
                if (quote != 0) {
                    if (character == quote) {
                        quote = 0;
                    }
                } else if (character == '"' || character == '\'') {
                    quote = character;
                } else if (character == '>') {
                    break;
                }
            }
            if (at == _text.size() && _moreToCome) {
                return false;
            }
            const std::string_view body = _text.substr(_at + 1, at - _at - 1);
            // In complete text an unclosed last tag is still read, and the minimum keeps the
            // position inside the text.
            _at = std::min(at + 1, _text.size());
            readTag(body, token);
            return true;
        }
    }
    return false;
}

// Takes what stands between "<" and ">". Attribute values are stored still escaped, and malformed
// attributes are passed over without refusing the file.
void XmlTokenizer::readTag(std::string_view body, XmlToken &token) const
{
    if (body.starts_with('/')) {
        token.kind = XmlToken::Kind::end;
        token.name = localName(trimmedView(body.substr(1)));
        return;
    }
    token.kind = XmlToken::Kind::start;
    // The slash is removed first, so it cannot be read as an attribute name.
    if (body.ends_with('/')) {
        token.selfClosing = true;
        body.remove_suffix(1);
    }
    std::size_t at = 0;
    while (at < body.size() && isSpace(body[at])) {
        ++at;
    }
    const std::size_t nameStart = at;
    while (at < body.size() && !isSpace(body[at]) && body[at] != '/' && body[at] != '>') {
        ++at;
    }
    token.name = localName(body.substr(nameStart, at - nameStart));
    while (at < body.size()) {
        // Skipping stray equals signs as well makes sure each round moves forward.
        while (at < body.size() && (isSpace(body[at]) || body[at] == '=')) {
            ++at;
        }
        const std::size_t attributeStart = at;
        while (at < body.size() && !isSpace(body[at]) && body[at] != '=') {
            ++at;
        }
        const std::string_view attributeName = body.substr(attributeStart, at - attributeStart);
        while (at < body.size() && isSpace(body[at])) {
            ++at;
        }
        // A name without a value is dropped and reading resumes at the next one: a b="1" keeps
        // only b.
        if (at >= body.size() || body[at] != '=' || attributeName.empty()) {
            continue;
        }
        ++at;
        while (at < body.size() && isSpace(body[at])) {
            ++at;
        }
        // An unquoted value is not stored; the next round reads it as a name without a value, so
        // a=1 b="2" also keeps only b.
        if (at < body.size() && (body[at] == '"' || body[at] == '\'')) {
            const char quote = body[at];
            const std::size_t close = body.find(quote, at + 1);
            if (close == std::string_view::npos) {
                // Without its closing quote the rest of the tag cannot be divided, so only the
                // attributes already read are kept.
                return;
            }
            if (token.attributes.size() == maxAttributes) {
                throw ImportFileException(invalidXlsxMessage());
            }
            token.attributes.emplace_back(attributeName, body.substr(at + 1, close - at - 1));
            at = close + 1;
        }
    }
}

XmlPieceTokenizer::XmlPieceTokenizer(std::function<void(const XmlToken &)> take)
    : _take(std::move(take))
{
}

void XmlPieceTokenizer::feed(std::string_view piece)
{
    _pending.append(piece);
    if (_pending.size() >= _retryAt) {
        tokenize(true);
    }
}

// Has to follow the last piece: tokens held back by feed are handed out only here.
void XmlPieceTokenizer::finish()
{
    tokenize(false);
}

void XmlPieceTokenizer::tokenize(bool moreToCome)
{
    XmlTokenizer tokens(_pending, moreToCome);
    while (tokens.next(_token)) {
        _take(_token);
    }
    // Erased only after the loop, because the tokenizer reads from this buffer while it runs.
    _pending.erase(0, tokens.consumed());
    // Waiting until the remainder has doubled keeps a long unfinished token from being scanned
    // again for every small piece: with 1,000 bytes left, the next attempt comes at 2,000.
    _retryAt = 2 * _pending.size();
}
