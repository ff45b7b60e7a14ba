#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One piece of markup as the lenient tokenizer sees it. Views point into the scanned text;
// attribute values and character data are unescaped only when asked for.
struct XmlToken
{
    enum class Kind { start, end, text };

    Kind kind = Kind::text;
    // Local name: the prefix up to the first colon is removed. Empty for text.
    std::string_view name;
    bool selfClosing = false;
    // Names as written (with their prefix), raw values in document order.
    std::vector<std::pair<std::string_view, std::string_view>> attributes;
    std::string_view raw;
    bool isCdata = false;

    bool isStart(std::string_view tag) const { return kind == Kind::start && name == tag; }
    bool isEnd(std::string_view tag) const { return kind == Kind::end && name == tag; }
    // The unescaped value of the attribute, the last one when it is repeated.
    std::optional<std::string> attribute(std::string_view attributeName) const;
    // The first attribute whose name ends with the suffix.
    std::optional<std::string> attributeEndingWith(std::string_view suffix) const;
    // Character data with its references replaced (a CDATA section as written).
    std::string text() const;
    void appendTextTo(std::string &target) const;
    // As appendTextTo, but the target never grows past `limit` bytes: the rest is left out.
    void appendTextTo(std::string &target, std::size_t limit) const;
};

// A lenient, single-pass tokenizer: no well-formedness check, malformed markup yields whatever
// tokens it yields. It never allocates per character. A tag with more attributes than any real
// part carries refuses the file (ImportFileException), so one crafted tag cannot fill the memory.
class XmlTokenizer final
{
public:
    static constexpr std::size_t maxAttributes = 256;

    // With `moreToCome` the text is only the start of a longer one: a token that may continue past
    // its end is left for later instead of being cut short.
    explicit XmlTokenizer(std::string_view text, bool moreToCome = false);

    // Fills the token and returns true, or returns false at the end of the text (or, with more to
    // come, at the start of a token that may not be whole yet).
    bool next(XmlToken &token);
    // How much of the text the tokens returned so far cover.
    std::size_t consumed() const { return _at; }

private:
    void readTag(std::string_view body, XmlToken &token) const;

    std::string_view _text;
    std::size_t _at = 0;
    bool _moreToCome = false;
};

// Tokenizes a text that arrives in pieces and hands every token to the callback: the tokens are
// the same as those of the whole text at once, but only a token split between pieces is held.
class XmlPieceTokenizer final
{
public:
    explicit XmlPieceTokenizer(std::function<void(const XmlToken &)> take);

    void feed(std::string_view piece);
    // Hands over what is left as the end of the text.
    void finish();

private:
    void tokenize(bool moreToCome);

    std::function<void(const XmlToken &)> _take;
    std::string _pending;
    // A token longer than a piece is scanned again only once the held text has doubled, so a
    // single huge token costs linear time, not one scan per piece.
    std::size_t _retryAt = 0;
    XmlToken _token;
};

// Replaces &amp; &lt; &gt; &quot; &apos; and numeric references; anything else stays as written.
std::string unescapeXml(std::string_view text);
void appendUnescapedXml(std::string_view text, std::string &target);
