/*
 * Finds the label by scanning a small table of key and label pairs.
 */
#include "domain/sale/payment_method_label.h"

QString paymentMethodLabel(const QString &methodKey)
{
    struct Label
    {
        const char *key;
        const char *label;
    };
    static constexpr Label labels[] = {
        {"cash", "Efectivo"}, {"card", "Tarjeta"}, {"transfer", "Transferencia"},
        {"voucher", "Vale"},  {"check", "Cheque"}, {"credit", "A crédito"},
    };
    for (const Label &label : labels) {
        if (methodKey == QLatin1String(label.key)) {
            // Decoded as UTF-8 because "A crédito" holds a character outside ASCII.
            return QString::fromUtf8(label.label);
        }
    }
    return methodKey;
}
