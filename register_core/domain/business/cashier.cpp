/*
 * Turns cashier roles and permissions into text keys and back, and answers what a cashier may do
 * and where. Owners and admins pass each permission check by role; anyone else needs the
 * permission in their own set. Register and branch limits are separate lists that apply whatever
 * the role.
 */
#include "domain/business/cashier.h"

#include "domain/base/keyed_enum.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr KeyedTable<CashierRole, 3> roles{{
    {CashierRole::owner, "owner"},
    {CashierRole::admin, "admin"},
    {CashierRole::cashier, "cashier"},
}};
static_assert(inDeclarationOrder(roles));

constexpr KeyedTable<CashierPermission, 10> permissionKeys{{
    {CashierPermission::voidSale, "voidSale"},
    {CashierPermission::refund, "refund"},
    {CashierPermission::cashWithdrawal, "cashWithdrawal"},
    {CashierPermission::changePrice, "changePrice"},
    {CashierPermission::createProduct, "createProduct"},
    {CashierPermission::sellOnCredit, "sellOnCredit"},
    {CashierPermission::applyDiscount, "applyDiscount"},
    {CashierPermission::sellCommonProduct, "sellCommonProduct"},
    {CashierPermission::adjustInventory, "adjustInventory"},
    {CashierPermission::viewReports, "viewReports"},
}};
static_assert(inDeclarationOrder(permissionKeys));

} // namespace

QString cashierRoleKey(CashierRole role)
{
    return keyIn(roles, role);
}

CashierRole cashierRoleFromKey(const QString &key)
{
    // An unknown key falls to the role that has no rights beyond its own permission set.
    return valueOfKey(roles, key).value_or(CashierRole::cashier);
}

QString cashierPermissionKey(CashierPermission permission)
{
    return keyIn(permissionKeys, permission);
}

namespace {

bool holds(const CashierPermissionSet &permissions, CashierPermission permission)
{
    return std::find(permissions.begin(), permissions.end(), permission) != permissions.end();
}

QString firstWord(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = text.trimmed().split(blanks, Qt::SkipEmptyParts);
    // The empty case is tested first, since first() needs a list with something in it.
    return words.isEmpty() ? QString() : words.first();
}

bool listAllows(const std::optional<QStringList> &ids, const QString &id)
{
    // No list means no limit, while an empty list allows nowhere; the two must not be confused
    // when a cashier is loaded or edited.
    return !ids || ids->contains(id);
}

} // namespace

QString encodeCashierPermissions(const CashierPermissionSet &permissions)
{
    QStringList names;
    // Walking the fixed list rather than the given set makes the text independent of the order in
    // which permissions were granted.
    for (CashierPermission permission : cashierPermissions) {
        if (holds(permissions, permission)) {
            names.append(cashierPermissionKey(permission));
        }
    }
    return names.join(QLatin1Char(','));
}

CashierPermissionSet decodeCashierPermissions(const QString &text)
{
    CashierPermissionSet result;
    if (text.trimmed().isEmpty()) {
        return result;
    }
    const QStringList pieces = text.split(QLatin1Char(','));
    for (const QString &piece : pieces) {
        // Unknown names, empty pieces and repeats are dropped without an error: "refund,
        // other,refund" gives refund alone.
        const std::optional<CashierPermission> permission = valueOfKey(permissionKeys, piece.trimmed());
        if (permission && !holds(result, *permission)) {
            result.push_back(*permission);
        }
    }
    return result;
}

bool Cashier::can(CashierPermission permission) const
{
    // The role is asked first, so an owner or admin with an empty set can still do everything.
    return role == CashierRole::owner || role == CashierRole::admin || holds(permissions, permission);
}

bool Cashier::worksAt(const QString &registerId) const
{
    return listAllows(registerIds, registerId);
}

bool Cashier::worksIn(const QString &branchId) const
{
    return listAllows(branchIds, branchId);
}

Cashier Cashier::copyWith() const
{
    Cashier changed = *this;
    // The copy differs from the original in this flag alone, which ends up false whatever it was;
    // the original is not touched.
    changed.mustChangePin = false;
    return changed;
}

QString Cashier::displayNameOf(const QString &givenNames, const QString &surnames)
{
    QStringList parts;
    // One word from each part, so "Ana María" and "López Ruiz" give "Ana López". An empty part is
    // skipped, which avoids a stray blank.
    for (const QString &word : {firstWord(givenNames), firstWord(surnames)}) {
        if (!word.isEmpty()) {
            parts.append(word);
        }
    }
    return parts.join(QLatin1Char(' '));
}
