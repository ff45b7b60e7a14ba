/*
 * Converts payment methods to and from their stored keys through a single table. Encoding and
 * decoding both put cash in the result, whatever the input holds.
 */
#include "domain/sale/payment_method.h"

#include "domain/base/keyed_enum.h"

#include <QStringList>

#include <algorithm>

namespace {

constexpr KeyedTable<PaymentMethod, 6> table{{
    {PaymentMethod::cash, "cash"},
    {PaymentMethod::card, "card"},
    {PaymentMethod::transfer, "transfer"},
    {PaymentMethod::credit, "credit"},
    {PaymentMethod::voucher, "voucher"},
    {PaymentMethod::check, "check"},
}};
// Stops the build when a row is out of the enum's order.
static_assert(inDeclarationOrder(table));

} // namespace

QString paymentMethodKey(PaymentMethod method)
{
    return keyIn(table, method);
}

bool containsPaymentMethod(const PaymentMethodSet &methods, PaymentMethod method)
{
    return std::find(methods.begin(), methods.end(), method) != methods.end();
}

void addPaymentMethod(PaymentMethodSet &methods, PaymentMethod method)
{
    if (!containsPaymentMethod(methods, method)) {
        methods.push_back(method);
    }
}

QString encodePaymentMethods(const PaymentMethodSet &methods)
{
    QStringList names;
    // Walking the fixed list rather than the set makes the text independent of the order of
    // adding: check then card gives "cash,card,check".
    for (PaymentMethod method : paymentMethods) {
        if (method == PaymentMethod::cash || containsPaymentMethod(methods, method)) {
            names.append(paymentMethodKey(method));
        }
    }
    return names.join(QLatin1Char(','));
}

PaymentMethodSet decodePaymentMethods(const QString &text)
{
    if (text.trimmed().isEmpty()) {
        return {PaymentMethod::cash, PaymentMethod::card};
    }
    // Seeding cash first puts it at the front, and a later "cash" piece is dropped as a repeat.
    // Thus "voucher, card" reads as cash, voucher, card.
    PaymentMethodSet result{PaymentMethod::cash};
    const QStringList pieces = text.split(QLatin1Char(','));
    for (const QString &piece : pieces) {
        if (const std::optional<PaymentMethod> method = valueOfKey(table, piece.trimmed())) {
            addPaymentMethod(result, *method);
        }
    }
    return result;
}
