#pragma once

#include <QString>

#include <array>
#include <vector>

// A way the business accepts to be paid; the stored key is the value's name.
enum class PaymentMethod {
    cash,
    card,
    transfer,
    credit,
    voucher,
    check,
};

inline constexpr std::array<PaymentMethod, 6> paymentMethods{PaymentMethod::cash,     PaymentMethod::card,
                                                             PaymentMethod::transfer, PaymentMethod::credit,
                                                             PaymentMethod::voucher,  PaymentMethod::check};

// A set of methods that keeps the order in which they were added, without repeats.
using PaymentMethodSet = std::vector<PaymentMethod>;

QString paymentMethodKey(PaymentMethod method);
bool containsPaymentMethod(const PaymentMethodSet &methods, PaymentMethod method);
void addPaymentMethod(PaymentMethodSet &methods, PaymentMethod method);

// Stored form: cash and every method of the set, in declaration order, joined by ",".
// Cash is always written: a register without cash cannot give change.
QString encodePaymentMethods(const PaymentMethodSet &methods);
// A blank text reads as cash and card; otherwise cash plus every piece that names a method exactly.
PaymentMethodSet decodePaymentMethods(const QString &text);
