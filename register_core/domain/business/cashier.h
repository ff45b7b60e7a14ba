#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

enum class CashierRole {
    owner,
    admin,
    cashier,
};

QString cashierRoleKey(CashierRole role);
// A key that names no role (or a null text) reads as a plain cashier: never more rights than stored.
CashierRole cashierRoleFromKey(const QString &key);

// The privileged actions that can be granted to a cashier one by one.
enum class CashierPermission {
    voidSale,
    refund,
    cashWithdrawal,
    changePrice,
    createProduct,
    sellOnCredit,
    applyDiscount,
    sellCommonProduct,
    adjustInventory,
    viewReports,
};

inline constexpr std::array<CashierPermission, 10> cashierPermissions{
    CashierPermission::voidSale,        CashierPermission::refund,
    CashierPermission::cashWithdrawal,  CashierPermission::changePrice,
    CashierPermission::createProduct,   CashierPermission::sellOnCredit,
    CashierPermission::applyDiscount,   CashierPermission::sellCommonProduct,
    CashierPermission::adjustInventory, CashierPermission::viewReports};

// Granted permissions in the order they were read, without repeats.
using CashierPermissionSet = std::vector<CashierPermission>;

QString cashierPermissionKey(CashierPermission permission);
// The names in declaration order, joined by "," without blanks.
QString encodeCashierPermissions(const CashierPermissionSet &permissions);
// Pieces that name no permission exactly (case counts) are dropped; reading never fails.
CashierPermissionSet decodeCashierPermissions(const QString &text);

// A person who works at the register. Compared by id, never field by field.
struct Cashier
{
    QString id;
    QString name;
    std::optional<QString> givenNames;
    std::optional<QString> surnames;
    CashierRole role = CashierRole::cashier;
    CashierPermissionSet permissions; // consulted only for the cashier role
    bool active = true;
    std::optional<QString> locale;
    bool mustChangePin = false;
    std::optional<qint64> personNumber;
    std::optional<QStringList> branchIds;   // absent: every branch
    std::optional<QStringList> registerIds; // absent: every register

    // The one permission test of the system: owners and admins hold every permission by role.
    bool can(CashierPermission permission) const;
    bool worksAt(const QString &registerId) const;
    bool worksIn(const QString &branchId) const;
    // The same person once a new PIN has been chosen.
    Cashier copyWith() const;

    // First given name and first surname, e.g. "Luz Vega" for "Luz Elena" "Vega Ríos".
    static QString displayNameOf(const QString &givenNames, const QString &surnames);
};
