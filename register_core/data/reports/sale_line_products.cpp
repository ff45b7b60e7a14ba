/*
 * Pulls the product ids out of a sale payload without building a JSON tree. A single cursor moves
 * forward through the text: the top level looks for "lines", each line for its own "productId",
 * and everything else is skipped. The ids are views into the payload, so they are valid only as
 * long as its text is. A false result means the walk could not settle the answer, and the ids
 * gathered up to then must not be used.
 */
#include "data/reports/sale_line_products.h"

namespace {

// Bounds the recursion of skipValue, so deeply nested text is refused before it can exhaust the
// stack.
constexpr int deepestNesting = 64;

// A forward-only walk over JSON text that only tells values apart well enough to skip them.
class JsonWalk final
{
public:
    explicit JsonWalk(std::string_view text)
        : _text(text)
    {
    }

    bool atEnd()
    {
        skipBlanks();
        return _at >= _text.size();
    }

    bool take(char expected)
    {
        skipBlanks();
        if (_at < _text.size() && _text[_at] == expected) {
            ++_at;
            return true;
        }
        return false;
    }

    // Returns a zero character at the end of the text, which skipValue treats as a missing value.
    char peek()
    {
        skipBlanks();
        return _at < _text.size() ? _text[_at] : '\0';
    }

    // A string without escapes; false for an escaped or unterminated one.
    bool plainString(std::string_view &value)
    {
        if (!take('"')) {
            return false;
        }
        const std::size_t start = _at;
        while (_at < _text.size() && _text[_at] != '"') {
            // A view can only show the raw bytes, so a string that would need decoding is refused
            // instead of returned undecoded.
            if (_text[_at] == '\\') {
                return false;
            }
            ++_at;
        }
        if (_at >= _text.size()) {
            return false;
        }
        value = _text.substr(start, _at - start);
        ++_at;
        return true;
    }

    // Moves past one value of any kind, choosing by its first character. The depth grows by one
    // for each container entered.
    bool skipValue(int depth = 0)
    {
        if (depth > deepestNesting) {
            return false;
        }
        switch (peek()) {
        case '"':
            return skipString();
        case '{':
            return skipContainer('}', true, depth);
        case '[':
            return skipContainer(']', false, depth);
        case '\0':
            return false;
        default:
            return skipScalar();
        }
    }

private:
    void skipBlanks()
    {
        while (_at < _text.size()
               && (_text[_at] == ' ' || _text[_at] == '\n' || _text[_at] == '\r' || _text[_at] == '\t')) {
            ++_at;
        }
    }

    // Expects the cursor on the opening quote. Unlike plainString it accepts escapes, since the
    // content is thrown away.
    bool skipString()
    {
        ++_at;
        while (_at < _text.size()) {
            const char c = _text[_at++];
            if (c == '\\') {
                // Steps over the escaped character so that \" does not end the string. After a
                // final backslash the cursor may pass the end, which the bounds checks turn into a
                // failure.
                ++_at;
            } else if (c == '"') {
                return true;
            }
        }
        return false;
    }

    // Takes the run up to the next delimiter without checking that it is a valid number or word.
    // An empty run fails, which is how the trailing comma in [1,] is refused.
    bool skipScalar()
    {
        const std::size_t start = _at;
        while (_at < _text.size() && _text[_at] != ',' && _text[_at] != '}' && _text[_at] != ']'
               && _text[_at] != ' ' && _text[_at] != '\n' && _text[_at] != '\r' && _text[_at] != '\t') {
            ++_at;
        }
        return _at > start;
    }

    // One loop serves objects and arrays; `keyed` adds the "name": part before each value. An
    // empty container returns early, as the loop expects at least one entry.
    bool skipContainer(char close, bool keyed, int depth)
    {
        ++_at;
        if (take(close)) {
            return true;
        }
        do {
            if (keyed && (peek() != '"' || !skipString() || !take(':'))) {
                return false;
            }
            if (!skipValue(depth + 1)) {
                return false;
            }
        } while (take(','));
        return take(close);
    }

    std::string_view _text;
    std::size_t _at = 0;
};

// Collects only the line's own "productId"; one nested deeper is skipped with its value. A line
// that is not an object, or an id that is not a string, adds nothing but does not fail.
bool readLine(JsonWalk &walk, std::vector<std::string_view> &productIds)
{
    if (!walk.take('{')) {
        return walk.skipValue();
    }
    if (walk.take('}')) {
        return true;
    }
    do {
        std::string_view key;
        if (!walk.plainString(key) || !walk.take(':')) {
            return false;
        }
        if (key == "productId" && walk.peek() == '"') {
            std::string_view id;
            if (!walk.plainString(id)) {
                return false;
            }
            productIds.push_back(id);
        } else if (!walk.skipValue()) {
            return false;
        }
    } while (walk.take(','));
    return walk.take('}');
}

// A "lines" value that is not an array is skipped and yields no ids.
bool readLines(JsonWalk &walk, std::vector<std::string_view> &productIds)
{
    if (!walk.take('[')) {
        return walk.skipValue();
    }
    if (walk.take(']')) {
        return true;
    }
    do {
        if (!readLine(walk, productIds)) {
            return false;
        }
    } while (walk.take(','));
    return walk.take(']');
}

} // namespace

// For {"lines":[{"productId":"A"},{"productId":"B"}]} the result is true with A and B, in line
// order and with repeats kept. A payload without "lines" gives true and no ids.
bool lineProductIds(std::string_view payload, std::vector<std::string_view> &productIds)
{
    productIds.clear();
    JsonWalk walk(payload);
    if (!walk.take('{')) {
        return false;
    }
    bool seenLines = false;
    if (!walk.take('}')) {
        do {
            std::string_view key;
            if (!walk.plainString(key) || !walk.take(':')) {
                return false;
            }
            if (key == "lines") {
                // A repeated key would leave the answer to the JSON reader's rules.
                if (seenLines || !readLines(walk, productIds)) {
                    return false;
                }
                seenLines = true;
            } else if (!walk.skipValue()) {
                return false;
            }
        } while (walk.take(','));
        if (!walk.take('}')) {
            return false;
        }
    }
    // Anything but blanks after the closing brace makes the payload unreadable.
    return walk.atEnd();
}
