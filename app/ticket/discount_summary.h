#pragma once

#include "domain/base/json.h"

#include <QString>

#include <vector>

class AppLocalizations;
class CartPricing;

// One figure under the subtotal: negative for what is taken off; rounding keeps its own sign.
struct DiscountSummaryRow
{
    qint64 amount = 0;
    QString label;

    bool operator==(const DiscountSummaryRow &) const = default;
};

// Promotions, line discounts, ticket discount and rounding, each only when it is not zero. Spanish
// texts without a catalogue.
std::vector<DiscountSummaryRow> discountSummaryRows(const CartPricing &pricing,
                                                    const AppLocalizations *texts = nullptr);

// The same rows from a stored sale: from its per-line split when it has one, else from the lumped
// line discounts of older sales, with the ticket discount taken back out of them.
std::vector<DiscountSummaryRow> discountSummaryRowsFromPayload(const Json &payload,
                                                               const AppLocalizations *texts = nullptr);

// What the receipt shows for one stored line: its gross amount less its promotion and manual
// discounts (the stored "discount" also holds the line's share of the ticket discount).
qint64 shownAmountFromPayloadLine(const Json &line);
