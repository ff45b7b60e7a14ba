#pragma once

#include "domain/base/json.h"
#include "domain/sale/tax_breakdown.h"

#include <QString>

#include <optional>
#include <vector>

// One tender of a recorded sale.
struct SaleRecordedPayment
{
    // Absent when the payload names none; each reader says what that means to it.
    std::optional<QString> method;
    qint64 amount = 0;
    // Foreign cash: its currency, the amount in it and the rate in primary cents per unit. The
    // numbers are absent unless the payload holds numbers there.
    std::optional<QString> currency;
    std::optional<qint64> amountInCurrency;
    std::optional<qint64> exchangeRate;
    // The card's authorisation, the transfer's folio and the like; absent when blank.
    std::optional<QString> reference{};
    // What the customer handed over, when the payload says (cash with change; foreign cash in its
    // own currency when the amount in it is not given).
    std::optional<qint64> tendered{};
};

// One line of a recorded sale, as the stores read it.
struct SaleRecordedLine
{
    std::optional<QString> productId;
    double quantity = 0;
    qint64 unitPrice = 0;
    std::optional<QString> description{};
    qint64 discount = 0;
    qint64 unitCost = 0;
    std::optional<QString> promotion{};
    // Sales of newer builds split the line's discount by kind; older ones hold only `discount`.
    bool splitDiscounts = false;
    qint64 promotionDiscount = 0;
    qint64 manualDiscount = 0;
    qint64 ticketDiscountShare = 0;
    // The name of the line's own discount, when it has one.
    std::optional<QString> discountLabel{};
};

// A recorded sale's discounts by kind, in cents. Sales of older builds lumped the ticket discount
// into their lines' discounts; it is taken back out of them here.
struct SaleRecordedDiscounts
{
    qint64 promotions = 0;
    qint64 lineDiscounts = 0;
    qint64 ticketDiscount = 0;
    // Only when the payload holds it as text.
    std::optional<QString> ticketLabel;
    qint64 rounding = 0;
};

// What a checked reader requires: the keys it cannot do without, in the order it names a missing
// one (of the sale, of each line and of each payment), and what it does with a list element that
// is not an object.
struct SaleRecordedChecks
{
    enum class OtherElements { refuse, skip };

    std::vector<const char *> sale;
    std::vector<const char *> line;
    std::vector<const char *> payment;
    OtherElements otherElements = OtherElements::refuse;
};

// The "sale.recorded" payload. It keeps the payload as written, so that a payload read and written
// again keeps its key order, its integers and doubles and every key this build does not know.
// Every field reads by one rule, so a payload of an older or newer build is read as far as it can be:
// text is any present value as trimmed text (a number as its JSON text, so an unknown method is
// never taken for cash), absent when null or blank; a number is truncated toward zero, 0 when it is
// not a number (an optional number is absent then).
// A checked reading is for readers that would rather fail than show a guess (history, reports, the
// stock another register's sale takes): a present value of another type, a missing required key
// or, unless the reader skips them, a list element that is not an object throws TypeError naming
// the key; text is taken as
// written; amounts of money are rounded to the cent, halves away from zero; a missing optional
// value is absent, 0 or an empty list as in the lenient reading.
class SaleRecorded final
{
public:
    // Throws TypeError when the payload is not a JSON object.
    static SaleRecorded fromJson(Json payload);
    // The checked reading; the required keys are checked as each part is read.
    static SaleRecorded checked(Json payload, const SaleRecordedChecks &checks);
    // The lenient reading's customer and shift, read in place: for the many readers that only ask
    // whether a sale names one, without a copy of its payload. Throws as fromJson does.
    static std::optional<QString> customerIdOf(const Json &payload);
    static std::optional<QString> shiftIdOf(const Json &payload);
    // The same two readings of a payload that the caller keeps, unchanged, for as long as it uses
    // the reading: read where it lies instead of copied, for the projections that read every sale.
    static SaleRecorded fromJsonInPlace(const Json &payload);
    static SaleRecorded checkedInPlace(const Json &payload, const SaleRecordedChecks &checks);
    const Json &toJson() const { return payload(); }

    std::optional<QString> receiptNumber() const;
    std::optional<QString> shiftId() const;
    std::optional<QString> customerId() const;
    std::optional<QString> cashierId() const;
    std::optional<QString> cashierName() const;
    qint64 total() const;
    qint64 change() const;
    std::optional<QString> note() const;
    qint64 ticketDiscount() const;
    qint64 rounding() const;
    // Empty when the payload holds none; a breakdown that cannot be read is empty too, unless the
    // reading is checked (then it throws TypeError).
    TaxBreakdown taxBreakdown() const;
    // Only the elements that are objects; a payload without an array has none.
    std::vector<SaleRecordedPayment> payments() const;
    std::vector<SaleRecordedLine> lines() const;
    // Every amount rounded half away from zero, 0 when it is not a number; a payload that is not an
    // object has none.
    static SaleRecordedDiscounts discountsOf(const Json &payload);
    // What a line showed on the sale screen: its gross less its discounts, the ticket's share added
    // back; each figure 0 when it is not a number.
    static qint64 shownAmountOfLine(const Json &line);

private:
    explicit SaleRecorded(Json payload)
        : _owned(std::move(payload))
    {
    }
    explicit SaleRecorded(const Json *outside)
        : _outside(outside)
    {
    }
    static SaleRecorded withChecks(SaleRecorded sale, const SaleRecordedChecks &checks);
    const Json &payload() const { return _outside ? *_outside : _owned; }

    std::optional<QString> textOf(const Json &object, const char *key) const;
    qint64 moneyOf(const Json &object, const char *key) const;
    std::optional<qint64> optionalMoneyOf(const Json &object, const char *key) const;
    std::vector<const Json *> partsOf(const char *key, const std::vector<const char *> &required) const;

    Json _owned;
    // The caller's payload, when read in place.
    const Json *_outside = nullptr;
    bool _checked = false;
    std::vector<const char *> _requiredLineKeys;
    std::vector<const char *> _requiredPaymentKeys;
    SaleRecordedChecks::OtherElements _otherElements = SaleRecordedChecks::OtherElements::skip;
};
