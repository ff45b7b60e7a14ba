/*
 * Names payment methods and stores a set of them as comma-separated text. Encoding and decoding
 * both go through paymentMethodKey, so changing a key makes text stored earlier lose that method.
 * Both also make sure cash is in the result.
 */
#include "domain/payment_method.h"

#include <QStringList>

#include <algorithm>

QString paymentMethodKey(PaymentMethod method)
{
    switch (method) {
    case PaymentMethod::cash:
        return QStringLiteral("cash");
    case PaymentMethod::card:
        return QStringLiteral("card");
    case PaymentMethod::transfer:
        return QStringLiteral("transfer");
    case PaymentMethod::credit:
        return QStringLiteral("credit");
    case PaymentMethod::voucher:
        return QStringLiteral("voucher");
    case PaymentMethod::check:
        // Leaves the switch for the return below, so every path returns a value.
        break;
    }
    return QStringLiteral("check");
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
    // Walks the fixed list, not the set, so equal sets give the same text whatever order they were
    // filled in.
    for (PaymentMethod method : paymentMethods) {
        if (method == PaymentMethod::cash || containsPaymentMethod(methods, method)) {
            names.append(paymentMethodKey(method));
        }
    }
    return names.join(QLatin1Char(','));
}

// Blank text means cash and card, but "cash" means cash alone. Unknown names are dropped and
// repeats merged: "card,foo,card" gives cash and card.
PaymentMethodSet decodePaymentMethods(const QString &text)
{
    if (text.trimmed().isEmpty()) {
        return {PaymentMethod::cash, PaymentMethod::card};
    }
    PaymentMethodSet result{PaymentMethod::cash};
    const QStringList pieces = text.split(QLatin1Char(','));
    for (const QString &piece : pieces) {
        const QString name = piece.trimmed();
        for (PaymentMethod method : paymentMethods) {
            if (paymentMethodKey(method) == name) {
                addPaymentMethod(result, method);
            }
        }
    }
    return result;
}
