/*
 * Turns a business type into a text key and a Spanish label, and a key back into a type. The
 * switch in businessTypeKey is the one list of keys, since reading a key tries it on each
 * candidate.
 */
#include "domain/business_type.h"

QString businessTypeKey(BusinessType type)
{
    switch (type) {
    case BusinessType::grocery:
        return QStringLiteral("grocery");
    case BusinessType::stationery:
        return QStringLiteral("stationery");
    case BusinessType::pharmacy:
        return QStringLiteral("pharmacy");
    case BusinessType::clothing:
        return QStringLiteral("clothing");
    case BusinessType::other:
        break;
    }
    return QStringLiteral("other");
}

BusinessType businessTypeFromKey(const QString &key)
{
    // A new type can be read back only once it is in businessTypes too. The comparison is
    // case-sensitive, so "Pharmacy" gives other.
    for (BusinessType type : businessTypes) {
        if (businessTypeKey(type) == key) {
            return type;
        }
    }
    return BusinessType::other;
}

QString businessTypeLabel(BusinessType type)
{
    switch (type) {
    case BusinessType::grocery:
        return QStringLiteral("Abarrotes");
    case BusinessType::stationery:
        return QStringLiteral("Papelería");
    case BusinessType::pharmacy:
        return QStringLiteral("Farmacia");
    case BusinessType::clothing:
        return QStringLiteral("Ropa y calzado");
    case BusinessType::other:
        break;
    }
    return QStringLiteral("Otro");
}
