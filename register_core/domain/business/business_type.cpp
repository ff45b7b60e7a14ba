/*
 * Ties each business type to its stored key and Spanish label through one table that all three
 * functions read.
 */
#include "domain/business/business_type.h"

#include "domain/base/keyed_enum.h"

namespace {

constexpr KeyedTable<BusinessType, 5> table{{
    {BusinessType::grocery, "grocery", "Abarrotes"},
    {BusinessType::stationery, "stationery", "Papelería"},
    {BusinessType::pharmacy, "pharmacy", "Farmacia"},
    {BusinessType::clothing, "clothing", "Ropa y calzado"},
    {BusinessType::other, "other", "Otro"},
}};
// Checked while compiling, so a new type needs its row here, the table's size and the
// businessTypes array changed together.
static_assert(inDeclarationOrder(table));

} // namespace

QString businessTypeKey(BusinessType type)
{
    return keyIn(table, type);
}

BusinessType businessTypeFromKey(const QString &key)
{
    return valueOfKey(table, key).value_or(BusinessType::other);
}

QString businessTypeLabel(BusinessType type)
{
    return labelIn(table, type);
}
