/*
 * Reads four members of a JSON payload in one streaming pass, keeping only the current key and the
 * nesting depth. The parser calls the reader's handlers in document order: a key is remembered,
 * and the value after it is stored if the name matches. Handlers return true even for values they
 * ignore, since false would stop the parse.
 */
#include "data/intelligence/si_cash_fields.h"

#include "domain/base/json.h"

#include <cmath>
#include <string_view>

namespace {

class SiCashFieldsReader final : public nlohmann::json_sax<Json>
{
public:
    explicit SiCashFieldsReader(SiCashFields &fields)
        : _fields(fields)
    {
    }
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t value) override { return amount(static_cast<double>(value)); }
    bool number_unsigned(number_unsigned_t value) override { return amount(static_cast<double>(value)); }
    bool number_float(number_float_t value, const string_t &) override { return amount(value); }
    bool string(string_t &value) override
    {
        // An empty text leaves the field unset. Should a member repeat, the last non-empty text
        // stays.
        if (_depth == 1 && !value.empty()) {
            if (_key == "cashierId") {
                _fields.cashierId = value;
            } else if (_key == "saleEventId") {
                _fields.saleEventId = value;
            }
        }
        return true;
    }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool key(string_t &value) override
    {
        // Depth 1 is the root object itself, so a `cashierId` inside a nested object is not taken
        // for the sale's own.
        if (_depth == 1) {
            _key = value;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        return false;
    }

private:
    // Arrays count as a level too, which keeps their elements from being read as values of a root
    // member.
    bool enter()
    {
        ++_depth;
        _key.clear();
        return true;
    }
    bool leave()
    {
        --_depth;
        _key.clear();
        return true;
    }
    // Integers and decimals meet here and are rounded to a whole amount: 1250.6 becomes 1251.
    bool amount(double value)
    {
        if (_depth == 1 && std::isfinite(value)) {
            if (_key == "countedCash") {
                _fields.countedCash = std::llround(value);
            } else if (_key == "expectedCash") {
                _fields.expectedCash = std::llround(value);
            }
        }
        return true;
    }

    SiCashFields &_fields;
    int _depth = 0;
    std::string _key;
};

} // namespace

SiCashFields siCashFieldsOf(const char *payload)
{
    SiCashFields fields;
    // `payload` must be a non-null, zero-terminated text; an empty one finds no first character
    // and gives no fields.
    const std::string_view text(payload);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || text[first] != '{') {
        return {};
    }
    SiCashFieldsReader reader(fields);
    // A parse can fail after some fields were filled, so the partly filled result is dropped.
    if (!Json::sax_parse(text, &reader)) {
        return {};
    }
    return fields;
}
