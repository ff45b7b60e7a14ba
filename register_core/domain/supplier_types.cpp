/*
 * Translates supplier payment methods to keys and labels and back from keys, all from one table.
 */
#include "domain/supplier_types.h"

#include <array>

namespace {

struct MethodRow
{
    SupplierPaymentMethod method;
    const char *key;
    const char *label;
};

// Each row must sit at the index equal to its enum value, because the key and label lookups index
// the table directly, without a search or range check.
constexpr std::array<MethodRow, 4> methodRows{{
    {SupplierPaymentMethod::cash, "cash", "Efectivo"},
    {SupplierPaymentMethod::transfer, "transfer", "Transferencia"},
    {SupplierPaymentMethod::check, "check", "Cheque"},
    {SupplierPaymentMethod::card, "card", "Tarjeta"},
}};

} // namespace

QString supplierPaymentMethodKey(SupplierPaymentMethod method)
{
    return QString::fromUtf8(methodRows[static_cast<std::size_t>(method)].key);
}

// An unknown or empty key reads as cash, so the caller cannot tell it from a stored "cash".
SupplierPaymentMethod supplierPaymentMethodFromKey(const QString &key)
{
    for (const MethodRow &row : methodRows) {
        if (key == QLatin1String(row.key)) {
            return row.method;
        }
    }
    return SupplierPaymentMethod::cash;
}

QString supplierPaymentMethodLabel(SupplierPaymentMethod method)
{
    return QString::fromUtf8(methodRows[static_cast<std::size_t>(method)].label);
}
