/*
 * Checks who may do what at the register, and how that is stored. A person's rights come from the
 * role or from an explicit permission set, and optional lists narrow the registers and branches
 * where the person works. Permissions and roles are read from text leniently, with unknown names
 * dropped or reduced to the plain cashier role. The remaining cases cover copying a person,
 * building the short display name and the error that carries a broken rule to the staff.
 */
#include "domain/business/cashier.h"

#include "domain/business/cashier_rule.h"

#include <gtest/gtest.h>

namespace {

// Fills only the fields the cases need. The register and branch lists stay unset, which the tests
// of worksAt and worksIn rely on as their starting point.
Cashier personWith(CashierRole role, CashierPermissionSet permissions)
{
    Cashier person;
    person.id = QStringLiteral("01jcashier0000000000000000");
    person.name = QStringLiteral("Luz Vega");
    person.role = role;
    person.permissions = std::move(permissions);
    return person;
}

} // namespace

TEST(Cashier, ownersAndAdminsHoldEveryPermissionByRole)
{
    // Both sets are empty, so whatever these two may do can come only from the role. The cashier
    // holds a single permission, which lets the loop check a refusal for every other one.
    const Cashier admin = personWith(CashierRole::admin, {});
    const Cashier owner = personWith(CashierRole::owner, {});
    const Cashier cashier = personWith(CashierRole::cashier, {CashierPermission::refund});
    for (CashierPermission permission : cashierPermissions) {
        SCOPED_TRACE(cashierPermissionKey(permission).toStdString());
        EXPECT_TRUE(admin.can(permission));
        EXPECT_TRUE(owner.can(permission));
        EXPECT_EQ(cashier.can(permission), permission == CashierPermission::refund);
    }
}

TEST(CashierPermission, encodesInDeclarationOrder)
{
    // Given in the opposite order on purpose: voidSale is declared before viewReports, so it is
    // written first.
    EXPECT_EQ(encodeCashierPermissions({CashierPermission::viewReports, CashierPermission::voidSale}),
              QStringLiteral("voidSale,viewReports"));
    EXPECT_EQ(encodeCashierPermissions({}), QString());
    // Fixes the stored name and position of every permission. Adding, renaming or moving one in
    // cashierPermissions makes this fail until the text is changed too, a reminder that stored
    // lists depend on these names.
    EXPECT_EQ(
        encodeCashierPermissions(CashierPermissionSet(cashierPermissions.begin(), cashierPermissions.end())),
        QStringLiteral("voidSale,refund,cashWithdrawal,changePrice,createProduct,sellOnCredit,"
                       "applyDiscount,sellCommonProduct,adjustInventory,viewReports"));
}

TEST(CashierPermission, decodeKeepsExactNamesInTheirOrder)
{
    struct Row
    {
        const char *name;
        QString stored;
        CashierPermissionSet expected;
    };
    // The text is split at commas and each piece is trimmed before an exact comparison. " refund "
    // therefore matches, while "Refund" and "bogus" are dropped without an error. Null, empty and
    // blank text all give the empty set.
    const Row rows[] = {
        {"trimmed, junk dropped, order of pieces",
         QStringLiteral(" refund , bogus,voidSale"),
         {CashierPermission::refund, CashierPermission::voidSale}},
        {"empty", QStringLiteral(""), {}},
        {"blanks", QStringLiteral("   "), {}},
        {"null", QString(), {}},
        {"case matters", QStringLiteral("Refund"), {}},
        {"repeat read once", QStringLiteral("viewReports,viewReports"), {CashierPermission::viewReports}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(decodeCashierPermissions(row.stored), row.expected);
    }
}

TEST(CashierRole, unknownOrAbsentKeysReadAsCashier)
{
    EXPECT_EQ(cashierRoleFromKey(QStringLiteral("owner")), CashierRole::owner);
    EXPECT_EQ(cashierRoleFromKey(QStringLiteral("admin")), CashierRole::admin);
    // The fallback is the role that holds just the permissions listed for it, so a misspelt key
    // never gives the full rights of owner or admin. Letter case counts, as "Owner" shows.
    EXPECT_EQ(cashierRoleFromKey(QStringLiteral("manager")), CashierRole::cashier);
    EXPECT_EQ(cashierRoleFromKey(QStringLiteral("Owner")), CashierRole::cashier);
    EXPECT_EQ(cashierRoleFromKey(QString()), CashierRole::cashier);
    EXPECT_EQ(cashierRoleKey(CashierRole::admin), QStringLiteral("admin"));
}

TEST(Cashier, absentListsAllowEverywhereAndEmptyListsNowhere)
{
    Cashier person = personWith(CashierRole::cashier, {});
    EXPECT_TRUE(person.worksAt(QStringLiteral("caja-1")));
    EXPECT_TRUE(person.worksIn(QStringLiteral("centro")));

    // An empty list differs from an absent one: absent means no restriction, empty means no place
    // at all. Code that stores or loads these fields must keep the two apart.
    person.registerIds = QStringList();
    person.branchIds = QStringList();
    EXPECT_FALSE(person.worksAt(QStringLiteral("caja-1")));
    EXPECT_FALSE(person.worksIn(QStringLiteral("centro")));

    person.registerIds = QStringList{QStringLiteral("caja-2")};
    person.branchIds = QStringList{QStringLiteral("centro")};
    EXPECT_FALSE(person.worksAt(QStringLiteral("caja-1")));
    EXPECT_TRUE(person.worksAt(QStringLiteral("caja-2")));
    EXPECT_TRUE(person.worksIn(QStringLiteral("centro")));
}

TEST(Cashier, copyWithClearsOnlyTheNewPinMark)
{
    Cashier person = personWith(CashierRole::cashier, {CashierPermission::refund});
    person.mustChangePin = true;
    person.personNumber = 7;
    person.locale = QStringLiteral("en");
    // Even with no arguments the copy is not identical: mustChangePin goes back to false while the
    // other fields checked here are kept. Code that copies a person for another reason has to set
    // the mark again if it should stay.
    const Cashier changed = person.copyWith();
    EXPECT_FALSE(changed.mustChangePin);
    EXPECT_EQ(changed.id, person.id);
    EXPECT_EQ(changed.personNumber, 7);
    EXPECT_EQ(changed.locale, QStringLiteral("en"));
    EXPECT_EQ(changed.permissions, person.permissions);
}

TEST(Cashier, displayNameTakesFirstGivenNameAndFirstSurname)
{
    struct Row
    {
        const char *givenNames, *surnames, *expected;
    };
    // Each part is split at white space, tabs included, and only its first word is used. " Luz
    // Elena " and "Vega Ríos" give "Luz Vega". A blank part adds no stray space.
    const Row rows[] = {{" Luz  Elena ", "Vega Ríos", "Luz Vega"},
                        {"", "Pérez", "Pérez"},
                        {"Luz\tElena", "   ", "Luz"},
                        {"", "", ""},
                        {"Ana", "", "Ana"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.givenNames);
        EXPECT_EQ(Cashier::displayNameOf(QString::fromUtf8(row.givenNames), QString::fromUtf8(row.surnames)),
                  QString::fromUtf8(row.expected));
    }
}

TEST(CashierRuleError, carriesTheRuleAndTheStaffMessage)
{
    struct Row
    {
        CashierRule rule;
        const char *text;
        const char *message;
    };
    // The three owner rules show the same sentence to the staff, so only rule() and the text form
    // tell them apart.
    const Row rows[] = {{CashierRule::pinMustBeFourDigits, "CashierRuleError(pinMustBeFourDigits)",
                         "El PIN son cuatro dígitos."},
                        {CashierRule::nameRequired, "CashierRuleError(nameRequired)", "Captura el nombre."},
                        {CashierRule::ownerIsFixed, "CashierRuleError(ownerIsFixed)",
                         "Al dueño no se le quitan permisos ni se le da de baja."},
                        {CashierRule::ownerIsUnique, "CashierRuleError(ownerIsUnique)",
                         "Al dueño no se le quitan permisos ni se le da de baja."},
                        {CashierRule::ownerCannotBeDeactivated, "CashierRuleError(ownerCannotBeDeactivated)",
                         "Al dueño no se le quitan permisos ni se le da de baja."}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        try {
            // Thrown and caught through the base class, because a handler that knows only
            // UserError must still receive it and be able to show its message.
            throw CashierRuleError(row.rule);
        } catch (const UserError &error) {
            EXPECT_EQ(error.userMessage(), QString::fromUtf8(row.message));
            const auto *ruleError = dynamic_cast<const CashierRuleError *>(&error);
            // Must be fatal, since the next lines use the pointer. It ends the whole test, not
            // just this row.
            ASSERT_NE(ruleError, nullptr);
            EXPECT_EQ(ruleError->rule(), row.rule);
            EXPECT_EQ(ruleError->toString(), QString::fromUtf8(row.text));
        }
    }
}
