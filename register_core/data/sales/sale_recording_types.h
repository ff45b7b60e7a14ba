#pragma once

#include "domain/business/cashier.h"
#include "domain/cash/cash_limit.h"
#include "domain/events/event.h"
#include "domain/sale/cart_pricing.h"
#include "domain/sale/payment.h"
#include "domain/sale/tax_breakdown.h"

#include <QString>

#include <optional>
#include <vector>

class Cart;
class PriceChangeMarks;

// The local records a recorded sale is projected into, in the order they are applied.
enum class SaleFollowUpStep {
    customerCredit,
    stock,
    cashJournal,
    foreignCash,
    cardCharge,
};

QString saleFollowUpStepKey(SaleFollowUpStep step);
// Throws StateError for a key this build does not know.
SaleFollowUpStep saleFollowUpStepFromKey(const QString &key);
// The follow-up route of the projection table that carries the step; none for a card charge,
// which is settled in the terminal's own journal.
std::optional<QString> saleFollowUpStore(SaleFollowUpStep step);
// Throws StateError for a follow-up route no step stands for.
SaleFollowUpStep saleFollowUpStepOfStore(const QString &store);
// The step as the cashier reads it in a warning ("inventario"); none reads "registros locales".
QString saleFollowUpStepLabel(std::optional<SaleFollowUpStep> step);

// A projection of a recorded sale that did not hold this time; it stays pending and is tried again.
struct SaleFollowUpFailure
{
    QString eventId;
    // None when the list of owed steps itself could not be read.
    std::optional<SaleFollowUpStep> step;
    QString message;
};

// Everything the checkout hands over to record a paid cart.
struct SaleToRecord
{
    const Cart *cart = nullptr;
    std::vector<Payment> payments;
    qint64 change = 0;
    Cashier cashier;
    // None when shifts are not in use.
    std::optional<QString> shiftId;
    // Who changed which line's price by hand; none when nobody can.
    const PriceChangeMarks *priceMarks = nullptr;
    // Approved card charges of this sale, already taken off the checkout's list.
    std::vector<QString> cardChargeIds;
};

// A sale once it is in the event log: nothing after this withdraws it.
struct RecordedSale
{
    Event event;
    QString receiptNumber;
    // The figures the payload was written from, for the receipt.
    CartPricing pricing;
    TaxBreakdown taxBreakdown;
    // Projections that did not hold; each is retried from the event until it does.
    std::vector<SaleFollowUpFailure> failures;
    // The drawer went over its limit with this sale: the withdrawal the caller must ask for.
    std::optional<CashLimitStatus> overLimit;
};
