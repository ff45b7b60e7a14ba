#include "data/intelligence/si_sold_line_terms.h"

#include "data/database/sale_line_terms.h"
#include "domain/base/json.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

namespace {

// The next field of `text`, which loses it and its end.
std::string_view nextTerm(std::string_view &text, char end)
{
    const std::size_t at = std::min(text.find(end), text.size());
    const std::string_view field = text.substr(0, at);
    text.remove_prefix(std::min(at + 1, text.size()));
    return field;
}

// Whether all of `text` reads as a `Number`.
template <typename Number> bool readsWhole(std::string_view text, Number &value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// A JSON number's text as the payload reader reads it: a whole number that fits 64 bits as that
// number (so "-0" is 0), any other correctly rounded, as that reader does; a text out of a double's
// range takes that reader itself.
std::optional<double> termFigure(std::string_view text)
{
    if (std::int64_t whole = 0; readsWhole(text, whole)) {
        return static_cast<double>(whole);
    }
    if (double value = 0.0; readsWhole(text, value)) {
        return value;
    }
    const Json number = Json::parse(text, nullptr, false);
    return number.is_number() ? std::optional(number.get<double>()) : std::nullopt;
}

} // namespace

bool appendSummarisedSoldLines(std::string_view text, const SiProductPlaces &places,
                               std::vector<SiKnownSoldLine> &lines)
{
    const std::size_t first = lines.size();
    std::int64_t lastPlace = -1;
    while (!text.empty()) {
        std::string_view line = nextTerm(text, saleLineTermsLineEnd);
        const std::string_view place = nextTerm(line, saleLineTermsFieldEnd);
        const std::string_view promoted = nextTerm(line, saleLineTermsFieldEnd);
        const std::optional<double> quantity = termFigure(nextTerm(line, saleLineTermsFieldEnd));
        const std::optional<double> unitPrice = termFigure(nextTerm(line, saleLineTermsFieldEnd));
        const std::optional<double> discount = termFigure(nextTerm(line, saleLineTermsFieldEnd));
        // SQLite gathers a sale's lines in the order of its list in practice; a sale whose lines came
        // otherwise is read from its text, as the sums of a window follow that order.
        std::int64_t placeNumber = -1;
        if (!readsWhole(place, placeNumber) || placeNumber <= lastPlace || !quantity || !unitPrice
            || !discount) {
            lines.resize(first);
            return false;
        }
        lastPlace = placeNumber;
        // The rest is the product id: a payload without escapes holds no separator in a text.
        if (const auto found = places.find(line); found != places.end()) {
            lines.push_back({found->second, *quantity, *unitPrice, *discount, promoted == "1"});
        }
    }
    return true;
}
