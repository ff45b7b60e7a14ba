/*
 * Checks the mapping from payment method keys to Spanish labels: six lower-case keys are
 * translated, while an unknown key, an empty one or "Cash" with a capital comes back unchanged.
 */
#include "domain/sale/payment_method_label.h"

#include <gtest/gtest.h>

TEST(PaymentMethodLabel, namesEveryMethodInSpanishAndKeepsUnknownKeys)
{
    struct Row
    {
        const char *key, *label;
    };
    const Row rows[] = {
        {"cash", "Efectivo"}, {"card", "Tarjeta"},     {"transfer", "Transferencia"}, {"voucher", "Vale"},
        {"check", "Cheque"},  {"credit", "A crédito"}, {"crypto", "crypto"},          {"", ""},
        {"Cash", "Cash"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(paymentMethodLabel(QString::fromUtf8(row.key)), QString::fromUtf8(row.label));
    }
}
