/*
 * Converts supplier payment methods to and from text keys and gives their Spanish labels, all from
 * one table, so a new method needs its own row there and a larger table size.
 */
#include "domain/suppliers/supplier_types.h"

#include "domain/base/keyed_enum.h"

namespace {

constexpr KeyedTable<SupplierPaymentMethod, 4> methods{{
    {SupplierPaymentMethod::cash, "cash", "Efectivo"},
    {SupplierPaymentMethod::transfer, "transfer", "Transferencia"},
    {SupplierPaymentMethod::check, "check", "Cheque"},
    {SupplierPaymentMethod::card, "card", "Tarjeta"},
}};
static_assert(inDeclarationOrder(methods));

} // namespace

QString supplierPaymentMethodKey(SupplierPaymentMethod method)
{
    return keyIn(methods, method);
}

SupplierPaymentMethod supplierPaymentMethodFromKey(const QString &key)
{
    return valueOfKey(methods, key).value_or(SupplierPaymentMethod::cash);
}

QString supplierPaymentMethodLabel(SupplierPaymentMethod method)
{
    return labelIn(methods, method);
}
