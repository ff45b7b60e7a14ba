/*
 * Gives typed access to the JSON of a recorded sale, reading the fields again on each call. An
 * unchecked reading takes what it can and falls back to zero or nothing, while a checked one has
 * its required keys tested and then uses the stricter readers. textOf, moneyOf, optionalMoneyOf
 * and partsOf hold that choice for the text, money and list accessors. The discount totals and a
 * line's shown amount are worked out from raw JSON instead, with no reading object involved.
 */
#include "sale_recorded.h"

#include "domain/base/errors.h"
#include "domain/events/payload_values.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps the fraction that payloadInt would cut off, so a quantity of 0.75 stays 0.75.
double payloadDouble(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_number() ? found->get<double>() : 0.0;
}

// Tells a missing amount from a stored zero, which payloadInt alone would both return as 0.
std::optional<qint64> payloadOptionalInt(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_number() ? std::optional(payloadInt(object, key))
                                                       : std::nullopt;
}

// A stored number rounded half away from zero; missing, null or not a number counts as 0.
qint64 roundedNumber(const Json &object, const char *key)
{
    if (!object.is_object()) {
        return 0;
    }
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) {
        return 0;
    }
    return static_cast<qint64>(std::llround(found->get<double>()));
}

// Any value but null counts, even 0, false or empty text.
bool holdsValue(const Json &object, const char *key)
{
    if (!object.is_object()) {
        return false;
    }
    const auto found = object.find(key);
    return found != object.end() && !found->is_null();
}

// One of the three keys is enough, even with a null value, since only presence is tested.
bool hasSplitDiscounts(const Json &line)
{
    return line.is_object()
           && (line.contains("promotionDiscount") || line.contains("manualDiscount")
               || line.contains("ticketDiscountShare"));
}

// jsonField is called for its error alone and the value is dropped. Types are left to the
// accessors that read the fields later.
void requireKeys(const Json &object, const std::vector<const char *> &keys)
{
    for (const char *key : keys) {
        jsonField(object, key);
    }
}

} // namespace

namespace {

// Runs before a reading is made, so the accessors can rely on payload() being an object.
void requireSaleObject(const Json &payload)
{
    if (!payload.is_object()) {
        throw TypeError(QStringLiteral("sale.recorded"),
                        QStringLiteral("el registro de la venta no es un objeto"));
    }
}

} // namespace

SaleRecorded SaleRecorded::fromJson(Json payload)
{
    requireSaleObject(payload);
    return SaleRecorded(std::move(payload));
}

std::optional<QString> SaleRecorded::customerIdOf(const Json &payload)
{
    // The temporary reading ends with this statement, but the text is returned by value, so
    // nothing points into it afterwards.
    return fromJsonInPlace(payload).customerId();
}

std::optional<QString> SaleRecorded::shiftIdOf(const Json &payload)
{
    return fromJsonInPlace(payload).shiftId();
}

// Hands over the address instead of a copy, so the payload must outlive the reading made from it.
SaleRecorded SaleRecorded::fromJsonInPlace(const Json &payload)
{
    requireSaleObject(payload);
    return SaleRecorded(&payload);
}

SaleRecorded SaleRecorded::checked(Json payload, const SaleRecordedChecks &checks)
{
    return withChecks(fromJson(std::move(payload)), checks);
}

SaleRecorded SaleRecorded::checkedInPlace(const Json &payload, const SaleRecordedChecks &checks)
{
    return withChecks(fromJsonInPlace(payload), checks);
}

SaleRecorded SaleRecorded::withChecks(SaleRecorded sale, const SaleRecordedChecks &checks)
{
    // Only the sale's own keys are tested here. Line and payment keys wait until lines() or
    // payments() is called, so a sale can pass this step and still throw later.
    requireKeys(sale.payload(), checks.sale);
    sale._checked = true;
    sale._requiredLineKeys = checks.line;
    sale._requiredPaymentKeys = checks.payment;
    sale._otherElements = checks.otherElements;
    return sale;
}

std::optional<QString> SaleRecorded::textOf(const Json &object, const char *key) const
{
    // A number in a text field shows the difference: the checked reader throws, while the lenient
    // one gives its JSON text.
    return _checked ? jsonOptionalString(object, key) : payloadText(object, key);
}

qint64 SaleRecorded::moneyOf(const Json &object, const char *key) const
{
    // Checked amounts are rounded and unchecked ones truncated, so a stored 10.6 reads as 11 in
    // one and 10 in the other.
    return _checked ? optionalMoneyOf(object, key).value_or(0) : payloadInt(object, key);
}

std::optional<qint64> SaleRecorded::optionalMoneyOf(const Json &object, const char *key) const
{
    if (!_checked) {
        return payloadOptionalInt(object, key);
    }
    // The condition tests whether the optional holds a number, not the number itself, so a stored
    // 0 still comes back as a value.
    return jsonOptionalNumber(object, key) ? std::optional(jsonRounded(object, key)) : std::nullopt;
}

// The elements of a list that are objects. A checked reading checks each object's required keys
// and refuses any other element unless told to skip it.
std::vector<const Json *> SaleRecorded::partsOf(const char *key,
                                                const std::vector<const char *> &required) const
{
    // These pointers lead into the payload and are meant for immediate use while it stays
    // unchanged.
    std::vector<const Json *> objects;
    const auto found = payload().find(key);
    // jsonArray is called for its error: a checked sale whose list has another type must not pass
    // for one with no entries. A missing or null list still reads as empty.
    if (_checked && found != payload().end() && !found->is_null() && !found->is_array()) {
        jsonArray(payload(), key);
    }
    if (found == payload().end() || !found->is_array()) {
        return objects;
    }
    for (const Json &element : *found) {
        if (element.is_object()) {
            if (_checked) {
                requireKeys(element, required);
            }
            objects.push_back(&element);
        } else if (_otherElements == SaleRecordedChecks::OtherElements::refuse) {
            throw TypeError(QString::fromUtf8(key),
                            QStringLiteral("Un elemento de «%1» de la venta no es un objeto")
                                .arg(QString::fromUtf8(key)));
        }
    }
    return objects;
}

std::optional<QString> SaleRecorded::receiptNumber() const
{
    return textOf(payload(), "receiptNumber");
}

std::optional<QString> SaleRecorded::shiftId() const
{
    return textOf(payload(), "shiftId");
}

std::optional<QString> SaleRecorded::customerId() const
{
    return textOf(payload(), "customerId");
}

std::optional<QString> SaleRecorded::cashierId() const
{
    return textOf(payload(), "cashierId");
}

std::optional<QString> SaleRecorded::cashierName() const
{
    return textOf(payload(), "cashierName");
}

std::optional<QString> SaleRecorded::note() const
{
    return textOf(payload(), "note");
}

qint64 SaleRecorded::total() const
{
    return moneyOf(payload(), "total");
}

qint64 SaleRecorded::change() const
{
    return moneyOf(payload(), "change");
}

qint64 SaleRecorded::ticketDiscount() const
{
    return moneyOf(payload(), "ticketDiscount");
}

qint64 SaleRecorded::rounding() const
{
    return moneyOf(payload(), "rounding");
}

std::vector<SaleRecordedPayment> SaleRecorded::payments() const
{
    std::vector<SaleRecordedPayment> payments;
    for (const Json *payment : partsOf("payments", _requiredPaymentKeys)) {
        // The braces fill the payment by position and are evaluated in order, so the order must
        // follow the struct's fields. The last two amounts and the one in currency stay optional,
        // keeping "not recorded" apart from zero.
        payments.push_back({textOf(*payment, "method"), moneyOf(*payment, "amount"),
                            textOf(*payment, "currency"), optionalMoneyOf(*payment, "amountInCurrency"),
                            optionalMoneyOf(*payment, "exchangeRate"), textOf(*payment, "reference"),
                            optionalMoneyOf(*payment, "tendered")});
    }
    return payments;
}

std::vector<SaleRecordedLine> SaleRecorded::lines() const
{
    std::vector<SaleRecordedLine> lines;
    for (const Json *line : partsOf("lines", _requiredLineKeys)) {
        // The lenient number is wrapped in an optional so that both branches have one type. A
        // missing quantity ends as 0 either way.
        const std::optional<double> quantity = _checked ? jsonOptionalNumber(*line, "quantity")
                                                        : std::optional(payloadDouble(*line, "quantity"));
        // The flag from hasSplitDiscounts tells a line without the separate discount keys from one
        // where those amounts are zero.
        lines.push_back({textOf(*line, "productId"), quantity.value_or(0.0), moneyOf(*line, "unitPrice"),
                         textOf(*line, "description"), moneyOf(*line, "discount"), moneyOf(*line, "unitCost"),
                         textOf(*line, "promotion"), hasSplitDiscounts(*line),
                         moneyOf(*line, "promotionDiscount"), moneyOf(*line, "manualDiscount"),
                         moneyOf(*line, "ticketDiscountShare"), textOf(*line, "discountLabel")});
    }
    return lines;
}

TaxBreakdown SaleRecorded::taxBreakdown() const
{
    const auto found = payload().find("taxBreakdown");
    if (found == payload().end()) {
        return {};
    }
    if (_checked) {
        return TaxBreakdown::fromJson(*found);
    }
    // An unreadable breakdown counts as none, so it does not block the rest of the sale. Only
    // TypeError is caught; other exceptions still reach the caller.
    try {
        return TaxBreakdown::fromJson(*found);
    } catch (const TypeError &) {
        return {};
    }
}

// Adds up a sale's discounts by kind, for payloads whose lines hold separate amounts and for those
// with a single discount per line.
SaleRecordedDiscounts SaleRecorded::discountsOf(const Json &payload)
{
    // Gives the reference below something lasting to bind to, so the lines need no copy.
    static const Json noLines = Json::array();
    const Json &lines = payload.is_object() && payload.contains("lines") && payload["lines"].is_array()
                            ? payload["lines"]
                            : noLines;
    // One line with separate amounts switches the whole sale to that way of counting; a line
    // without them then adds nothing.
    const bool split = std::any_of(lines.begin(), lines.end(), hasSplitDiscounts);
    SaleRecordedDiscounts figures;
    for (const Json &line : lines) {
        if (split) {
            figures.promotions += roundedNumber(line, "promotionDiscount");
            figures.lineDiscounts += roundedNumber(line, "manualDiscount");
            figures.ticketDiscount += roundedNumber(line, "ticketDiscountShare");
        } else if (holdsValue(line, "promotion")) {
            figures.promotions += roundedNumber(line, "discount");
        } else {
            figures.lineDiscounts += roundedNumber(line, "discount");
        }
    }
    // The sale's own figure replaces the sum of the shares instead of adding to it, even when it
    // is 0.
    if (holdsValue(payload, "ticketDiscount")) {
        figures.ticketDiscount = roundedNumber(payload, "ticketDiscount");
    }
    // Without separate amounts, the ticket discount is taken back out of the line figures so that
    // it is not counted twice, first from line discounts and then from promotions. With a ticket
    // discount of 50, line discounts of 30 and promotions of 100, take is 30, line discounts drop
    // to 0 and promotions to 80. Each min stops a subtraction from exceeding the figure it
    // reduces.
    if (!split) {
        const qint64 take = std::min(figures.ticketDiscount, figures.lineDiscounts);
        figures.lineDiscounts -= take;
        figures.promotions -= std::min(figures.ticketDiscount - take, figures.promotions);
    }
    // The contains() test must come first, because operator[] on a const object needs the key to
    // exist.
    if (payload.is_object() && payload.contains("ticketDiscountLabel")
        && payload["ticketDiscountLabel"].is_string()) {
        figures.ticketLabel = QString::fromStdString(payload["ticketDiscountLabel"].get<std::string>());
    }
    figures.rounding = roundedNumber(payload, "rounding");
    return figures;
}

qint64 SaleRecorded::shownAmountOfLine(const Json &line)
{
    const double gross = (line.is_object() && line.contains("unitPrice") && line["unitPrice"].is_number()
                              ? line["unitPrice"].get<double>()
                              : 0.0)
                         * (line.is_object() && line.contains("quantity") && line["quantity"].is_number()
                                ? line["quantity"].get<double>()
                                : 0.0);
    // The ticket's share is added back so that it does not lower the line: 2 units at 1050 with a
    // discount of 300 and a share of 100 show 2100 - 300 + 100 = 1900. The gross is rounded once,
    // after multiplying, so 0.75 of 1050 gives 787.5 and then 788.
    return static_cast<qint64>(std::llround(gross)) - roundedNumber(line, "discount")
           + roundedNumber(line, "ticketDiscountShare");
}
