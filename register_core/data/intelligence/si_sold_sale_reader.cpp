#include "data/intelligence/si_sold_sale_reader.h"

#include "domain/base/json.h"

namespace {

// Depths as the readers count them: 1 inside the payload, 2 inside its "lines", 3 inside a line.
constexpr int payloadDepth = 1;
constexpr int linesDepth = 2;
constexpr int lineDepth = 3;

// The walk both readers take through a payload object whose "lines" member lists line objects: it
// knows where each value stands, `Reader` what the members it reads mean. `Key` names the members,
// with `none` and `lines` among them. As in the parsed payload, a later member of a name stands in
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
            if (_key == Key::lines) {
                reader().linesRestarted();
            }
        } else if (_depth == lineDepth && _inLine) {
            _key = reader().lineKey(name);
        }
        return true;
    }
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
    Reader &reader() { return static_cast<Reader &>(*this); }

    int _depth = 0;
    bool _isObject = false;
    bool _inLines = false;
    bool _inLine = false;
    Key _key = Key::none;
};

enum class SoldKey { none, lines, productId, quantity, unitPrice, discount, promotion };

class SoldLinesReader final : public PayloadLinesWalk<SoldLinesReader, SoldKey>
{
public:
    explicit SoldLinesReader(std::vector<SiSoldLine> &lines)
        : _lines(lines)
    {
    }

    bool string(string_t &text) override
    {
        if (atLineMember() && currentKey() == SoldKey::productId) {
            _productId = std::move(text);
            return true;
        }
        return wrongValue(false);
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
    void linesRestarted() { _lines.clear(); }
    void lineStarted()
    {
        _productId.reset();
        _line = SiSoldLine{};
    }
    void lineEnded()
    {
        if (_productId) {
            _line.productId = std::move(*_productId);
            _lines.push_back(std::move(_line));
        }
    }
    void otherValue(bool isNull)
    {
        if (!atLineMember()) {
            return;
        }
        switch (currentKey()) {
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
            _line.promoted = !isNull;
            break;
        case SoldKey::none:
        case SoldKey::lines:
            break;
        }
    }

    bool numberValue(double number)
    {
        if (atLineMember()) {
            switch (currentKey()) {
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
        return wrongValue(false);
    }

private:
    std::vector<SiSoldLine> &_lines;
    std::optional<std::string> _productId;
    SiSoldLine _line;
};

enum class DeliveryKey { none, lines, supplierId, purchaseOrderId, productId, quantity, unitCost };

class DeliveryReader final : public PayloadLinesWalk<DeliveryReader, DeliveryKey>
{
public:
    explicit DeliveryReader(SiDeliveryText &delivery)
        : _delivery(delivery)
    {
    }

    bool string(string_t &text) override
    {
        const DeliveryKey key = currentKey();
        if (atPayloadMember() && (key == DeliveryKey::supplierId || key == DeliveryKey::purchaseOrderId)) {
            (key == DeliveryKey::supplierId ? _delivery.supplierId : _delivery.purchaseOrderId) =
                std::move(text);
            return true;
        }
        if (atLineMember() && key == DeliveryKey::productId) {
            _delivery.lines.back().productId = std::move(text);
            return true;
        }
        return wrongValue(false);
    }

    static DeliveryKey payloadKey(const std::string &name)
    {
        return name == "supplierId"        ? DeliveryKey::supplierId
               : name == "purchaseOrderId" ? DeliveryKey::purchaseOrderId
               : name == "lines"           ? DeliveryKey::lines
                                           : DeliveryKey::none;
    }
    static DeliveryKey lineKey(const std::string &name)
    {
        return name == "productId"  ? DeliveryKey::productId
               : name == "quantity" ? DeliveryKey::quantity
               : name == "unitCost" ? DeliveryKey::unitCost
                                    : DeliveryKey::none;
    }
    void linesRestarted() { _delivery.lines.clear(); }
    void lineStarted() { _delivery.lines.emplace_back(); }
    void lineEnded() {}
    void otherValue(bool)
    {
        const DeliveryKey key = currentKey();
        if (atPayloadMember()) {
            if (key == DeliveryKey::supplierId) {
                _delivery.supplierId.reset();
            } else if (key == DeliveryKey::purchaseOrderId) {
                _delivery.purchaseOrderId.reset();
            }
        } else if (atLineMember()) {
            SiDeliveredLine &line = _delivery.lines.back();
            if (key == DeliveryKey::productId) {
                line.productId.reset();
            } else if (key == DeliveryKey::quantity) {
                line.quantity = 0.0;
            } else if (key == DeliveryKey::unitCost) {
                line.unitCost = 0.0;
            }
        }
    }

    bool numberValue(double number)
    {
        const DeliveryKey key = currentKey();
        if (atLineMember() && (key == DeliveryKey::quantity || key == DeliveryKey::unitCost)) {
            (key == DeliveryKey::quantity ? _delivery.lines.back().quantity
                                          : _delivery.lines.back().unitCost) = number;
            return true;
        }
        return wrongValue(false);
    }

private:
    SiDeliveryText &_delivery;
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

std::optional<SiDeliveryText> deliveryOfText(std::string_view payload)
{
    SiDeliveryText delivery;
    DeliveryReader reader(delivery);
    if (!Json::sax_parse(payload, &reader) || !reader.isObject()) {
        return std::nullopt;
    }
    return delivery;
}
