#pragma once

#include "domain/base/json.h"
#include "domain/cash/cash_rounding.h"
#include "domain/events/sale_recorded_writer.h"
#include "domain/sale/cart_pricing.h"
#include "domain/sale/discount.h"
#include "domain/sale/payment.h"
#include "domain/sale/sale_line.h"

#include <functional>
#include <optional>
#include <vector>

class KitComboSource;
class PromotionSource;

// The sale in progress. It prices itself afresh on every call; the promotion and combo sources it
// reads are owned by whoever hands them in and must outlive the cart (or be replaced first).
// A sale about to be recorded and the pricing it was drawn from, so that the recording step computes
// the taxes on the very figures the payload will hold.
struct PricedSaleDraft
{
    SaleRecordedDraft sale;
    CartPricing pricing;
};

class Cart final
{
public:
    using ProductLookup = std::function<std::optional<Product>(const QString &productId)>;
    using LineFilter = std::function<bool(int index, const SaleLine &line)>;

    Cart();

    const std::vector<SaleLine> &lines() const { return _lines; }
    bool isEmpty() const { return _lines.empty(); }
    // Throws RangeError outside the list.
    SaleLine &lineAt(int index);

    // Grows the first line of the same product still at its catalogue price, re-pricing it for the new
    // quantity; otherwise appends a line. A line priced by hand never absorbs more.
    void add(const Product &product, double quantity);
    // Appends a line as given, without merging (restored or derived carts).
    void appendLine(SaleLine line);
    // Throws RangeError outside the list.
    SaleLine remove(int index);
    // Throws RangeError outside the list.
    void setLineDiscount(int index, std::optional<Discount> discount);
    // Empties the lines, customer, note and ticket discount; rounding and sources stay.
    void clear();
    // Re-reads the products of the lines at catalogue price that `leaveAlone` does not exclude; returns
    // how many of them changed unit price. Products no longer found are left as they are.
    int refreshProducts(const ProductLookup &lookup, const LineFilter &leaveAlone);

    const std::optional<QString> &customerId() const { return _customerId; }
    void setCustomerId(std::optional<QString> customerId) { _customerId = std::move(customerId); }
    const std::optional<QString> &note() const { return _note; }
    void setNote(std::optional<QString> note) { _note = std::move(note); }
    const std::optional<Discount> &ticketDiscount() const { return _ticketDiscount; }
    void setTicketDiscount(std::optional<Discount> discount) { _ticketDiscount = discount; }
    CashRounding rounding() const { return _rounding; }
    void setRounding(CashRounding rounding) { _rounding = rounding; }

    // The cart keeps the address of its sources: they must outlive it, so a temporary is refused.
    const PromotionSource &promotions() const { return *_promotions; }
    void setPromotions(const PromotionSource &promotions) { _promotions = &promotions; }
    void setPromotions(const PromotionSource &&) = delete;
    const KitComboSource &kitCombos() const { return *_kitCombos; }
    void setKitCombos(const KitComboSource &kitCombos) { _kitCombos = &kitCombos; }
    void setKitCombos(const KitComboSource &&) = delete;

    CartPricing pricing() const;
    qint64 total() const { return pricing().total(); }

    // The sale to record before the recording step adds cashier, taxes and costs, with the pricing it
    // was drawn from. Throws StateError for an empty cart, change the cash cannot give, or payments
    // short of the total.
    PricedSaleDraft toSaleDraft(qint64 change, const std::vector<Payment> &payments,
                                const QString &receiptNumber, const std::optional<QString> &shiftId) const;
    // The "sale.recorded" payload of that draft as it stands before the recording step; throws as
    // `toSaleDraft` does.
    Json toSalePayload(qint64 change, const std::vector<Payment> &payments, const QString &receiptNumber,
                       const std::optional<QString> &shiftId) const;

private:
    void checkIndex(int index) const;

    std::vector<SaleLine> _lines;
    std::optional<QString> _customerId;
    std::optional<QString> _note;
    std::optional<Discount> _ticketDiscount;
    CashRounding _rounding = CashRounding::none;
    const PromotionSource *_promotions;
    const KitComboSource *_kitCombos;
};
