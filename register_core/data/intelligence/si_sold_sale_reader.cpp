/*
 * Streams a sale's JSON text through a SAX parse and gathers its sold lines one at a time.
 * `PayloadLinesWalk` tracks where in the payload each value stands and calls its `Reader`;
 * `SoldLinesReader` fills the current line and appends it when the line's object closes. The
 * naming type given to that reader decides whether a product stays text or becomes a place in the
 * caller's list, and which lines are kept. Lines are appended before the whole text is known to
 * parse, so both entry points take them back when it fails or is not an object.
 */
#include "data/intelligence/si_sold_sale_reader.h"

#include "domain/base/json.h"

namespace {

// Depths as the readers count them: 1 inside the payload, 2 inside its "lines", 3 inside a line.
constexpr int payloadDepth = 1;
constexpr int linesDepth = 2;
constexpr int lineDepth = 3;

// The walk through a payload object whose "lines" member lists line objects: it knows where each
// value stands, `Reader` what the members it reads mean. `Key` names the members, with `none` and
// `lines` among them. As in the parsed payload, a later member of a name stands in
// place of an earlier one, and a member of the wrong kind reads as absent.
template <typename Reader, typename Key> class PayloadLinesWalk : public nlohmann::json_sax<Json>
{
public:
    bool null() override { return wrongValue(true); }
    bool number_integer(number_integer_t number) override
    {
        return reader().numberValue(static_cast<double>(number));
    }
    bool number_unsigned(number_unsigned_t number) override
    {
        return reader().numberValue(static_cast<double>(number));
    }
    bool number_float(number_float_t number, const string_t &) override
    {
        return reader().numberValue(number);
    }
    bool boolean(bool) override { return wrongValue(false); }
    bool binary(binary_t &) override { return wrongValue(false); }
    // The object is judged at the depth where it stands, so the depth grows only afterwards. An
    // object directly in the "lines" list opens a line; one held by a line's member, such as
    // `promotion`, is reported as that member's value, and what it contains, at depth 4, is
    // ignored.
    bool start_object(std::size_t) override
    {
        if (_depth == 0) {
            _isObject = true;
        } else if (_depth == linesDepth && _inLines) {
            _inLine = true;
            reader().lineStarted();
        } else {
            wrongValue(false);
        }
        ++_depth;
        _key = Key::none;
        return true;
    }
    bool end_object() override
    {
        // The depth comes down first, so a closing line is seen at the depth of its list. An
        // object nested in a line ends at depth 3 or more and leaves the line open.
        --_depth;
        if (_depth == linesDepth && _inLine) {
            _inLine = false;
            reader().lineEnded();
        }
        _key = Key::none;
        return true;
    }
    bool start_array(std::size_t) override
    {
        if (atPayloadMember() && _key == Key::lines) {
            _inLines = true;
        } else {
            wrongValue(false);
        }
        ++_depth;
        _key = Key::none;
        return true;
    }
    bool end_array() override
    {
        --_depth;
        // Back at depth 1 the "lines" list is over. Objects in a later list such as `"payments":
        // [{}]` also stand at depth 2 and would otherwise be taken for lines.
        if (_depth == payloadDepth) {
            _inLines = false;
        }
        _key = Key::none;
        return true;
    }
    bool key(string_t &name) override
    {
        if (atPayloadMember()) {
            _key = reader().payloadKey(name);
            // The restart happens at the name, not at the list, so a second "lines" that is null
            // or a number also drops the lines of the first.
            if (_key == Key::lines) {
                reader().linesRestarted();
            }
        } else if (_depth == lineDepth && _inLine) {
            _key = reader().lineKey(name);
        }
        return true;
    }
    // Returning false makes `sax_parse` return false instead of throwing. Lines finished before
    // the error are still in the vector.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        return false;
    }

    bool isObject() const { return _isObject; }

protected:
    bool atPayloadMember() const { return _depth == payloadDepth; }
    bool atLineMember() const { return _inLine && _depth == lineDepth; }
    Key currentKey() const { return _key; }

    // A value its member does not take: a "lines" that is no list holds no lines.
    bool wrongValue(bool isNull)
    {
        if (atPayloadMember() && _key == Key::lines) {
            _inLines = false;
        }
        reader().otherValue(isNull);
        return true;
    }

private:
    // The cast holds because `Reader` is the class deriving from this walk, as `SoldLinesReader`
    // does.
    Reader &reader() { return static_cast<Reader &>(*this); }

    int _depth = 0;
    bool _isObject = false;
    bool _inLines = false;
    bool _inLine = false;
    Key _key = Key::none;
};

enum class SoldKey { none, lines, productId, quantity, unitPrice, discount, promotion };

// A line's product kept as its text.
struct ProductTexts
{
    using Line = SiSoldLine;
    using Id = std::string;

    // Takes the text out of the parser's string, so the id is not copied.
    static std::optional<std::string> idOf(std::string &text) { return std::move(text); }
    static bool keeps(const std::string &) { return true; }
    static void name(SiSoldLine &line, std::string &&id) { line.productId = std::move(id); }
};

// A line's product kept as its place among the products the caller knows; lines of other products
// are passed over.
struct KnownProducts
{
    using Line = SiKnownSoldLine;
    using Id = std::uint32_t;
    // Stands for an id that was read but is not in `places`; no product may have this highest
    // value as its place.
    static constexpr Id unknown = static_cast<Id>(-1);

    std::optional<Id> idOf(const std::string &text) const
    {
        const auto found = places.find(std::string_view(text));
        return found == places.end() ? unknown : found->second;
    }
    static bool keeps(Id id) { return id != unknown; }
    static void name(SiKnownSoldLine &line, Id id) { line.product = id; }

    // Borrowed: the caller's map must outlive the reader.
    const SiProductPlaces &places;
};

// Appends a sale's lines to `lines`, past the lines already there.
template <typename Naming>
class SoldLinesReader final : public PayloadLinesWalk<SoldLinesReader<Naming>, SoldKey>
{
    using Walk = PayloadLinesWalk<SoldLinesReader<Naming>, SoldKey>;
    using Line = typename Naming::Line;

public:
    SoldLinesReader(std::vector<Line> &lines, Naming naming)
        : _lines(lines)
        , _first(lines.size())
        , _naming(std::move(naming))
    {
    }

    bool string(typename Walk::string_t &text) override
    {
        // A string is a value only for the product id. `"quantity": "3"` goes to `wrongValue` and
        // gives 0.0, while a string as `promotion` marks the line promoted.
        if (Walk::atLineMember() && Walk::currentKey() == SoldKey::productId) {
            _productId = _naming.idOf(text);
            return true;
        }
        return Walk::wrongValue(false);
    }

    static SoldKey payloadKey(const std::string &name)
    {
        return name == "lines" ? SoldKey::lines : SoldKey::none;
    }
    static SoldKey lineKey(const std::string &name)
    {
        return name == "productId"   ? SoldKey::productId
               : name == "quantity"  ? SoldKey::quantity
               : name == "unitPrice" ? SoldKey::unitPrice
               : name == "discount"  ? SoldKey::discount
               : name == "promotion" ? SoldKey::promotion
                                     : SoldKey::none;
    }
    // The sale's lines read so far are dropped; those of earlier sales stay.
    void linesRestarted()
    {
        _lines.erase(_lines.begin() + static_cast<std::ptrdiff_t>(_first), _lines.end());
    }
    void lineStarted()
    {
        // Both are renewed because `lineEnded` leaves them moved from, and a line without a
        // product id must not inherit the one before it.
        _productId.reset();
        _line = Line{};
    }
    void lineEnded()
    {
        // Lines are appended only here, once later members have replaced earlier ones. A line
        // whose last `productId` is absent, of the wrong kind or not kept is passed over.
        if (_productId && Naming::keeps(*_productId)) {
            Naming::name(_line, std::move(*_productId));
            _lines.push_back(std::move(_line));
        }
    }
    // Puts the current member back to its absent state, which also undoes an earlier value:
    // `"discount": 5, "discount": null` ends at 0.0.
    void otherValue(bool isNull)
    {
        if (!Walk::atLineMember()) {
            return;
        }
        switch (Walk::currentKey()) {
        case SoldKey::productId:
            _productId.reset();
            break;
        case SoldKey::quantity:
            _line.quantity = 0.0;
            break;
        case SoldKey::unitPrice:
            _line.unitPrice = 0.0;
            break;
        case SoldKey::discount:
            _line.discount = 0.0;
            break;
        case SoldKey::promotion:
            // Anything but null promotes the line, even `false` or a number, which `numberValue`
            // sends here.
            _line.promoted = !isNull;
            break;
        case SoldKey::none:
        case SoldKey::lines:
            break;
        }
    }

    bool numberValue(double number)
    {
        if (Walk::atLineMember()) {
            switch (Walk::currentKey()) {
            case SoldKey::quantity:
                _line.quantity = number;
                return true;
            case SoldKey::unitPrice:
                _line.unitPrice = number;
                return true;
            case SoldKey::discount:
                _line.discount = number;
                return true;
            default:
                break;
            }
        }
        return Walk::wrongValue(false);
    }

private:
    std::vector<Line> &_lines;
    // Where this sale's lines begin: with 5 lines already in the vector it is 5, and a restart
    // erases from index 5 on.
    std::size_t _first;
    Naming _naming;
    std::optional<typename Naming::Id> _productId;
    Line _line;
};

} // namespace

SiSoldSale soldSaleOfText(SiInstant at, std::string_view payload)
{
    SiSoldSale sale{at, {}};
    SoldLinesReader reader(sale.lines, ProductTexts{});
    // A text that breaks off after two whole lines has already put both into `sale.lines`, hence
    // the clearing.
    if (!Json::sax_parse(payload, &reader) || !reader.isObject()) {
        sale.lines.clear();
    }
    return sale;
}

void appendKnownSoldLines(std::string_view payload, const SiProductPlaces &places,
                          std::vector<SiKnownSoldLine> &lines)
{
    const std::size_t first = lines.size();
    SoldLinesReader reader(lines, KnownProducts{places});
    // Cuts back to the length on entry instead of clearing, so a bad payload does not cost the
    // caller the lines of earlier sales.
    if (!Json::sax_parse(payload, &reader) || !reader.isObject()) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end());
    }
}
