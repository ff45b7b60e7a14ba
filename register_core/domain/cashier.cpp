/*
 * Translates roles and permissions to and from stored text keys, and answers what a cashier may do
 * and where. Decoding compares its input with the keys the encoding functions produce, so each key
 * is spelled in one place. Permission sets travel as one comma-separated string. The access checks
 * combine the role, the permission set and the optional id lists.
 */
#include "domain/cashier.h"

#include <QRegularExpression>

#include <algorithm>

QString cashierRoleKey(CashierRole role)
{
    switch (role) {
    case CashierRole::owner:
        return QStringLiteral("owner");
    case CashierRole::admin:
        return QStringLiteral("admin");
    case CashierRole::cashier:
        break;
    }
    return QStringLiteral("cashier");
}

CashierRole cashierRoleFromKey(const QString &key)
{
    // A key that matches no role ends as cashier, the one role that can() does not grant
    // everything, so unreadable text never raises anyone's rights.
    for (CashierRole role : {CashierRole::owner, CashierRole::admin, CashierRole::cashier}) {
        if (cashierRoleKey(role) == key) {
            return role;
        }
    }
    return CashierRole::cashier;
}

QString cashierPermissionKey(CashierPermission permission)
{
    switch (permission) {
    case CashierPermission::voidSale:
        return QStringLiteral("voidSale");
    case CashierPermission::refund:
        return QStringLiteral("refund");
    case CashierPermission::cashWithdrawal:
        return QStringLiteral("cashWithdrawal");
    case CashierPermission::changePrice:
        return QStringLiteral("changePrice");
    case CashierPermission::createProduct:
        return QStringLiteral("createProduct");
    case CashierPermission::sellOnCredit:
        return QStringLiteral("sellOnCredit");
    case CashierPermission::applyDiscount:
        return QStringLiteral("applyDiscount");
    case CashierPermission::sellCommonProduct:
        return QStringLiteral("sellCommonProduct");
    case CashierPermission::adjustInventory:
        return QStringLiteral("adjustInventory");
    case CashierPermission::viewReports:
        break;
    }
    return QStringLiteral("viewReports");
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
    return words.isEmpty() ? QString() : words.first();
}

bool listAllows(const std::optional<QStringList> &ids, const QString &id)
{
    // An absent list means no restriction, while a list that is present but empty allows nothing.
    return !ids || ids->contains(id);
}

} // namespace

QString encodeCashierPermissions(const CashierPermissionSet &permissions)
{
    QStringList names;
    // Walking the fixed list instead of the set makes the text follow that list's order, however
    // the set was built.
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
        const QString name = piece.trimmed();
        for (CashierPermission permission : cashierPermissions) {
            // Names that match no permission are dropped and repeats are kept once: "refund,
            // refund,other" decodes to refund alone.
            if (cashierPermissionKey(permission) == name && !holds(result, permission)) {
                result.push_back(permission);
            }
        }
    }
    return result;
}

bool Cashier::can(CashierPermission permission) const
{
    // Owners and admins pass whatever their set holds; the stored permissions decide only for the
    // remaining role.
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
    // The copy differs from the original in this flag alone, and the original stays as it was.
    changed.mustChangePin = false;
    return changed;
}

QString Cashier::displayNameOf(const QString &givenNames, const QString &surnames)
{
    QStringList parts;
    // Takes one word from each part, so "A B" and "C D" give "A C". An empty part is skipped,
    // which keeps a stray space out of the name.
    for (const QString &word : {firstWord(givenNames), firstWord(surnames)}) {
        if (!word.isEmpty()) {
            parts.append(word);
        }
    }
    return parts.join(QLatin1Char(' '));
}
