/*
 * Handles store credit: it converts payment methods to keys and labels through one table, spreads
 * a payment over the tickets a customer still owes, and adds up what a sale left on credit. The
 * functions keep no state between calls; allocatePayment returns the split and leaves the tickets
 * as they were.
 */
#include "domain/customers/customer_credit.h"

#include "domain/base/keyed_enum.h"
#include "domain/base/money.h"

#include <algorithm>

namespace {

constexpr KeyedTable<CreditPaymentMethod, 3> methods{{
    {CreditPaymentMethod::cash, "cash", "Efectivo"},
    {CreditPaymentMethod::card, "card", "Tarjeta"},
    {CreditPaymentMethod::transfer, "transfer", "Transferencia"},
}};
static_assert(inDeclarationOrder(methods));

} // namespace

QString creditPaymentMethodKey(CreditPaymentMethod method)
{
    return keyIn(methods, method);
}

CreditPaymentMethod creditPaymentMethodFromKey(const QString &key)
{
    return valueOfKey(methods, key).value_or(CreditPaymentMethod::cash);
}

QString creditPaymentMethodLabel(CreditPaymentMethod method)
{
    return labelIn(methods, method);
}

std::vector<CreditAllocation> allocatePayment(const std::vector<CreditTicket> &tickets, qint64 amount,
                                              const std::optional<QString> &preferred)
{
    // Pointers into the caller's tickets, so sorting and rotating move no ticket data.
    std::vector<const CreditTicket *> open;
    for (const CreditTicket &ticket : tickets) {
        // Settled or overpaid tickets must stay out, or they would produce shares of zero or less.
        if (ticket.open() > 0) {
            open.push_back(&ticket);
        }
    }
    // Stable, so tickets with the same time keep the order the caller gave them.
    std::stable_sort(open.begin(), open.end(),
                     [](const CreditTicket *a, const CreditTicket *b) { return a->at < b->at; });
    if (preferred) {
        const auto chosen = std::find_if(open.begin(), open.end(), [&](const CreditTicket *ticket) {
            return ticket->saleEventId == *preferred;
        });
        // Brings the chosen ticket to the front and moves the older ones back one place: A, B, C
        // with C preferred becomes C, A, B. Without a match the rotation changes nothing, and the
        // condition avoids stepping past end().
        std::rotate(open.begin(), chosen, chosen == open.end() ? chosen : chosen + 1);
    }
    std::vector<CreditAllocation> allocations;
    qint64 left = amount;
    for (const CreditTicket *ticket : open) {
        if (left < 1) {
            break;
        }
        // A payment of 500 over open debts of 300 and 400 gives shares of 300 and 200.
        const qint64 share = std::min(left, ticket->open());
        allocations.push_back({ticket->saleEventId, share});
        left -= share;
    }
    return allocations;
}

qint64 creditPortionOf(const SaleRecorded &sale)
{
    qint64 total = 0;
    for (const SaleRecordedPayment &payment : sale.payments()) {
        if (payment.method == QStringLiteral("credit")) {
            total += payment.amount;
        }
    }
    return total;
}

qint64 creditPortionOf(const Json &salePayload)
{
    return salePayload.is_object() ? creditPortionOf(SaleRecorded::fromJson(salePayload)) : 0;
}
