#pragma once

#include "domain/base/json.h"

#include <QString>

#include <optional>
#include <vector>

// The "sale.voided" payload: the whole sale undone, by whom and why.
struct SaleVoided
{
    QString saleEventId;
    QString cashierId;
    QString cashierName;
    QString reason;

    Json toJson() const;
};

// One product given back by a refund.
struct SaleRefundedLine
{
    QString productId;
    double quantity = 0;
    qint64 amount = 0;

    bool operator==(const SaleRefundedLine &) const = default;
};

// The "sale.refunded" payload: what came back, and how much of it left as cash or credit.
struct SaleRefunded
{
    QString saleEventId;
    std::vector<SaleRefundedLine> lines;
    QString reason;
    qint64 creditAmount = 0;
    qint64 cashAmount = 0;
    // Who authorised it; older refunds name nobody.
    std::optional<QString> cashierId{};
    std::optional<QString> cashierName{};

    Json toJson() const;
};

// The sale a void or a refund names, read leniently (any present value as trimmed text); absent
// when the payload names none.
std::optional<QString> reversedSaleEventId(const Json &payload);

// A refund as the stores read it: every field by the lenient rule, so a payload of another build
// still gives what it can. `cashAmount` is absent when the payload has no such key, which tells a
// refund of an older build apart from one that gave no cash back.
struct SaleRefundedReading
{
    std::optional<QString> saleEventId;
    qint64 creditAmount = 0;
    std::optional<qint64> cashAmount;

    static SaleRefundedReading fromJson(const Json &payload);
};

// A refund as the history reads it, rather failing than showing a guess: a present value of another
// type throws TypeError naming the key, and so does a line without its product, quantity or amount.
// Amounts are rounded to the cent, halves away from zero; a missing list or amount reads as none.
// `cashAmount` is absent when the payload holds none.
struct SaleRefundedRecord
{
    std::vector<SaleRefundedLine> lines;
    std::optional<QString> reason;
    std::optional<QString> cashierId;
    std::optional<QString> cashierName;
    qint64 creditAmount = 0;
    std::optional<qint64> cashAmount;

    static SaleRefundedRecord fromJson(const Json &payload);
};

// The lines of a refund for a reader that takes each as far as it needs it: elements that are not
// objects are passed over; `productId` throws TypeError when present as anything but text and
// `quantity` when not a number.
class SaleRefundedLineView final
{
public:
    explicit SaleRefundedLineView(const Json &line)
        : _line(&line)
    {
    }

    std::optional<QString> productId() const;
    double quantity() const;

private:
    const Json *_line;
};

std::vector<SaleRefundedLineView> saleRefundedLineViews(const Json &payload);
// The sale a void or refund names, read strictly: TypeError when present as anything but text.
std::optional<QString> checkedReversedSaleEventId(const Json &payload);
