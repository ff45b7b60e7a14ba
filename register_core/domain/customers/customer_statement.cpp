/*
 * Turns customer movement kinds into keys and back through a single table, so a key is spelled
 * once and both directions follow when it changes.
 */
#include "domain/customers/customer_statement.h"

#include "domain/base/keyed_enum.h"

namespace {

constexpr KeyedTable<CustomerMovementKind, 3> kinds{{
    {CustomerMovementKind::charge, "charge"},
    {CustomerMovementKind::payment, "payment"},
    {CustomerMovementKind::refund, "refund"},
}};
static_assert(inDeclarationOrder(kinds));

} // namespace

QString customerMovementKindKey(CustomerMovementKind kind)
{
    return keyIn(kinds, kind);
}

CustomerMovementKind customerMovementKindFromKey(const QString &key)
{
    return valueOfKey(kinds, key).value_or(CustomerMovementKind::charge);
}
