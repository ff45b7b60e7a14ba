#include "data/intelligence/si_sold_sale_reader.h"

#include "domain/base/json.h"

namespace {

// Depths as the reader counts them: 1 inside the payload, 2 inside its "lines", 3 inside a line.
constexpr int payloadDepth = 1;
constexpr int linesDepth = 2;
constexpr int lineDepth = 3;

class SoldLinesReader final : public nlohmann::json_sax<Json>
{
public:
    explicit SoldLinesReader(std::vector<SiSoldLine> &lines)
        : _lines(lines)
    {
    }

    bool null() override { return value(Value::null); }
    bool boolean(bool) override { return value(Value::other); }
    bool number_integer(number_integer_t number) override { return numberValue(static_cast<double>(number)); }
    bool number_unsigned(number_unsigned_t number) override
    {
        return numberValue(static_cast<double>(number));
    }
    bool number_float(number_float_t number, const string_t &) override { return numberValue(number); }
    bool string(string_t &text) override
    {
        if (atLineMember() && _key == Key::productId) {
            _productId = std::move(text);
            return true;
        }
        return value(Value::other);
    }
    bool binary(binary_t &) override { return value(Value::other); }
    bool start_object(std::size_t) override
    {
        if (_depth == 0) {
            _isObject = true;
        } else if (_depth == linesDepth && _inLines) {
            _inLine = true;
            _productId.reset();
            _line = SiSoldLine{};
        } else {
            value(Value::other);
        }
        ++_depth;
        _key = Key::none;
        return true;
    }
    bool end_object() override
    {
        --_depth;
        if (_depth == linesDepth && _inLine) {
            _inLine = false;
            if (_productId) {
                _line.productId = std::move(*_productId);
                _lines.push_back(std::move(_line));
            }
        }
        _key = Key::none;
        return true;
    }
    bool start_array(std::size_t) override
    {
        if (_depth == payloadDepth && _key == Key::lines) {
            _inLines = true;
        } else {
            value(Value::other);
        }
        ++_depth;
        _key = Key::none;
        return true;
    }
    bool end_array() override
    {
        --_depth;
        if (_depth == payloadDepth) {
            _inLines = false;
        }
        _key = Key::none;
        return true;
    }
    bool key(string_t &name) override
    {
        if (_depth == payloadDepth) {
            _key = name == "lines" ? Key::lines : Key::none;
            // A later "lines" stands in place of an earlier one, as in the parsed payload.
            if (_key == Key::lines) {
                _lines.clear();
            }
        } else if (_depth == lineDepth && _inLine) {
            _key = name == "productId"   ? Key::productId
                   : name == "quantity"  ? Key::quantity
                   : name == "unitPrice" ? Key::unitPrice
                   : name == "discount"  ? Key::discount
                   : name == "promotion" ? Key::promotion
                                         : Key::none;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        return false;
    }

    bool isObject() const { return _isObject; }

private:
    enum class Key { none, lines, productId, quantity, unitPrice, discount, promotion };
    enum class Value { null, other };

    bool atLineMember() const { return _inLine && _depth == lineDepth; }

    // A member's value that is not a text product id nor a number: what a later member of the
    // same name says wins, so each one sets its field afresh.
    bool value(Value kind)
    {
        if (atLineMember()) {
            switch (_key) {
            case Key::productId:
                _productId.reset();
                break;
            case Key::quantity:
                _line.quantity = 0.0;
                break;
            case Key::unitPrice:
                _line.unitPrice = 0.0;
                break;
            case Key::discount:
                _line.discount = 0.0;
                break;
            case Key::promotion:
                _line.promoted = kind != Value::null;
                break;
            case Key::none:
            case Key::lines:
                break;
            }
        } else if (_depth == payloadDepth && _key == Key::lines) {
            _inLines = false;
        }
        return true;
    }
    bool numberValue(double number)
    {
        if (atLineMember()) {
            switch (_key) {
            case Key::quantity:
                _line.quantity = number;
                return true;
            case Key::unitPrice:
                _line.unitPrice = number;
                return true;
            case Key::discount:
                _line.discount = number;
                return true;
            default:
                break;
            }
        }
        return value(Value::other);
    }

    std::vector<SiSoldLine> &_lines;
    int _depth = 0;
    bool _isObject = false;
    bool _inLines = false;
    bool _inLine = false;
    Key _key = Key::none;
    std::optional<std::string> _productId;
    SiSoldLine _line;
};

} // namespace

SiSoldSale soldSaleOfText(SiInstant at, std::string_view payload)
{
    SiSoldSale sale{at, {}};
    SoldLinesReader reader(sale.lines);
    if (!Json::sax_parse(payload, &reader) || !reader.isObject()) {
        sale.lines.clear();
    }
    return sale;
}
