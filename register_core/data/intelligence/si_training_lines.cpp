/*
 * Streams a sale's JSON text and gives one training line for each element of its "lines" list, in
 * order. The reader follows its depth in the payload, fills the current line from the members it
 * knows and appends it when the object closes. Of members with the same name the first one counts,
 * even when its value is of the wrong kind.
 */
#include "data/intelligence/si_training_lines.h"

#include "domain/base/json.h"

namespace {

// Depths as the reader counts them: 1 inside the payload, 2 inside its "lines", 3 inside a line.
constexpr int saleDepth = 1;
constexpr int elementDepth = 2;
constexpr int memberDepth = 3;

class TrainingLinesReader final : public nlohmann::json_sax<Json>
{
public:
    explicit TrainingLinesReader(std::vector<SiTrainingLine> &lines)
        : _lines(lines)
    {
    }

    bool null() override { return scalar(); }
    // A boolean quantity counts as a number: `true` is 1 unit and `false` is 0.
    bool boolean(bool value) override { return number(value ? 1.0 : 0.0); }
    bool number_integer(number_integer_t value) override { return number(static_cast<double>(value)); }
    bool number_unsigned(number_unsigned_t value) override { return number(static_cast<double>(value)); }
    bool number_float(number_float_t value, const string_t &) override { return number(value); }
    bool binary(binary_t &) override { return scalar(); }
    bool string(string_t &text) override
    {
        if (_depth == memberDepth && _inLine && _member == Member::productId) {
            _line.productId = std::move(text);
        }
        return scalar();
    }
    bool start_object(std::size_t) override
    {
        if (_depth == 0) {
            _isObject = true;
        } else if (_depth == elementDepth && _inLines) {
            _inLine = true;
            _line = SiTrainingLine{};
            _seenProduct = false;
            _seenQuantity = false;
        } else {
            // Called before `open` raises the depth, so the object is judged where it stands.
            elementWithoutMembers();
        }
        return open();
    }
    bool end_object() override
    {
        --_depth;
        if (_depth == elementDepth && _inLine) {
            _inLine = false;
            // Appended without any check: a line lacking a product or quantity keeps the defaults
            // of `SiTrainingLine` and still holds its position.
            _lines.push_back(std::move(_line));
        }
        _member = Member::none;
        return true;
    }
    bool start_array(std::size_t) override
    {
        if (_depth == saleDepth && _member == Member::lines) {
            _inLines = true;
        } else {
            elementWithoutMembers();
        }
        return open();
    }
    bool end_array() override
    {
        --_depth;
        if (_depth == saleDepth) {
            _inLines = false;
        }
        _member = Member::none;
        return true;
    }
    bool key(string_t &name) override
    {
        _member = Member::none;
        // `_seenLines` is set at the name, so after `"lines": null` a second "lines" is ignored
        // and the sale has no lines.
        if (_depth == saleDepth && name == "lines" && !_seenLines) {
            _seenLines = true;
            _member = Member::lines;
        } else if (_depth == memberDepth && _inLine) {
            if (name == "productId" && !_seenProduct) {
                _seenProduct = true;
                _member = Member::productId;
            } else if (name == "quantity" && !_seenQuantity) {
                _seenQuantity = true;
                _member = Member::quantity;
            }
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        return false;
    }

    bool isObject() const { return _isObject; }

private:
    enum class Member { none, lines, productId, quantity };

    // Clears the member on the way in, so values inside a nested object or list are not stored as
    // the value of the member that holds it.
    bool open()
    {
        ++_depth;
        _member = Member::none;
        return true;
    }
    // An element of the lines that is not an object still stands for a line.
    void elementWithoutMembers()
    {
        // Only depth 2 counts. `[{}, 7, [1, 2]]` gives three lines: the inner list is one element,
        // and its numbers at depth 3 add nothing.
        if (_depth == elementDepth && _inLines) {
            _lines.push_back(SiTrainingLine{});
        }
    }
    bool scalar()
    {
        elementWithoutMembers();
        return true;
    }
    bool number(double value)
    {
        // Stores the units only for a line's quantity, then goes through `scalar`, where a bare
        // number in the list becomes a default line.
        if (_depth == memberDepth && _inLine && _member == Member::quantity) {
            _line.units = value;
        }
        return scalar();
    }

    std::vector<SiTrainingLine> &_lines;
    int _depth = 0;
    bool _isObject = false;
    bool _seenLines = false;
    bool _inLines = false;
    bool _inLine = false;
    bool _seenProduct = false;
    bool _seenQuantity = false;
    Member _member = Member::none;
    SiTrainingLine _line;
};

} // namespace

std::optional<std::vector<SiTrainingLine>> trainingLinesOfText(std::string_view payload)
{
    std::vector<SiTrainingLine> lines;
    TrainingLinesReader reader(lines);
    // Unset means the text did not parse or is not an object. An object without a "lines" list
    // gives an empty vector instead, so callers can tell the two apart.
    if (!Json::sax_parse(payload, &reader) || !reader.isObject()) {
        return std::nullopt;
    }
    return lines;
}
