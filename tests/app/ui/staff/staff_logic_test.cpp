/*
 * Checks the texts and states the staff screen derives from a list of people, without a window or
 * a database. People are built in memory by staffMember and passed to the functions in `staff`,
 * with the language chosen by a StaffTexts and, where permissions are named, a localization
 * catalogue. Two rules run through the cases: deactivated people do not count, and permissions are
 * weighed among cashiers, leaving administrators out.
 */
#include "ui/staff/staff_logic.h"

#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

namespace {

// The name doubles as the id, so people in one list need different names to stay distinct.
Cashier staffMember(const char *name, CashierRole role, CashierPermissionSet permissions = {},
                    bool active = true)
{
    Cashier cashier;
    cashier.id = QString::fromUtf8(name);
    cashier.name = QString::fromUtf8(name);
    cashier.role = role;
    cashier.permissions = std::move(permissions);
    cashier.active = active;
    return cashier;
}

// The flag chooses Spanish when true and English when false. Tests that also pass a catalogue must
// pick the matching one, or a line would mix languages.
const StaffTexts spanish{true};
const StaffTexts english{false};

} // namespace

TEST(StaffLogic, makesInitialsFromTheFirstWordsOfTheName)
{
    struct Row
    {
        const char *name, *full, *expected;
    };
    // Several words give the first letter of the first two, so "ana maría paz" becomes AM. A
    // single word gives its first two letters, so "luz" becomes LU. With no letters to take, a
    // question mark stands in.
    const Row rows[] = {{"one word between blanks", "  luz  ", "LU"},
                        {"three words", "ana maría paz", "AM"},
                        {"empty", "", "?"},
                        {"blanks only", " \t ", "?"},
                        {"accent typed as two code points", "E\u0301va", "ÉV"},
                        {"a single letter", "x", "X"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Both forms of an accented letter look the same but compare as different, so the result
        // is composed first. E followed by U+0301 must count as one letter: the initials are É and
        // V, not E and its accent.
        EXPECT_EQ(staff::initialsOf(QString::fromUtf8(row.full)).normalized(QString::NormalizationForm_C),
                  QString::fromUtf8(row.expected));
    }
}

TEST(StaffLogic, countsOnlyActivePeopleInTheHeader)
{
    const std::vector<Cashier> owner{staffMember("Dueña", CashierRole::owner)};
    EXPECT_EQ(staff::countLine(owner, spanish),
              QStringLiteral("1 persona · 1 administrador · sólo un administrador ve esta pantalla"));

    // Dani is deactivated and drops out of both numbers: the owner, Beto and Ceci make 3 people.
    // The owner counts as an administrator, so with Beto there are 2.
    const std::vector<Cashier> several{
        staffMember("Dueña", CashierRole::owner), staffMember("Beto", CashierRole::admin),
        staffMember("Ceci", CashierRole::cashier), staffMember("Dani", CashierRole::admin, {}, false)};
    EXPECT_EQ(staff::countLine(several, spanish),
              QStringLiteral("3 personas · 2 administradores · sólo un administrador ve esta pantalla"));
    // An empty list is valid and takes the plural.
    EXPECT_EQ(staff::countLine({}, english),
              QStringLiteral("0 people · 0 administrators · only an administrator makes changes here"));
}

TEST(StaffLogic, showsEachPermissionAsHeldByAllSomeOrNoneOfTheActiveCashiers)
{
    const AppLocalizationsEs catalogue;
    const Cashier ana = staffMember("Ana", CashierRole::cashier, {CashierPermission::refund});
    const Cashier luis = staffMember("Luis", CashierRole::cashier,
                                     {CashierPermission::refund, CashierPermission::sellOnCredit});
    const Cashier gone = staffMember("Eva", CashierRole::cashier, {CashierPermission::cashWithdrawal}, false);
    const Cashier admin = staffMember("Beto", CashierRole::admin);
    struct Row
    {
        const char *name;
        std::vector<Cashier> people;
        CashierPermission permission;
        PermissionState state;
        bool enabled;
        const char *detail;
    };
    // The state compares the holders with the active cashiers: none is off, all is on, anything
    // between is mixed. For sellOnCredit, Luis holds it and Ana does not, so the row is mixed and
    // names him. A row is enabled only if there is an active cashier to switch, which is why a
    // list with just an administrator gives off and disabled.
    const Row rows[] = {{"nobody to switch",
                         {admin},
                         CashierPermission::refund,
                         PermissionState::off,
                         false,
                         "Hoy: pide PIN del administrador"},
                        {"everybody holds it",
                         {admin, ana, luis},
                         CashierPermission::refund,
                         PermissionState::on,
                         true,
                         "Hoy: puede"},
                        {"one of two holds it",
                         {ana, luis},
                         CashierPermission::sellOnCredit,
                         PermissionState::mixed,
                         true,
                         "Hoy: sólo Luis"},
                        {"a deactivated holder does not count",
                         {ana, gone},
                         CashierPermission::cashWithdrawal,
                         PermissionState::off,
                         true,
                         "Hoy: pide PIN del administrador"},
                        {"own wording when all may",
                         {luis},
                         CashierPermission::sellOnCredit,
                         PermissionState::on,
                         true,
                         "Hoy: puede, hasta el límite de cada cliente"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const PermissionRow shown = staff::permissionRow(row.permission, row.people, catalogue, spanish);
        EXPECT_EQ(shown.state, row.state);
        EXPECT_EQ(shown.enabled, row.enabled);
        EXPECT_EQ(shown.detail, QString::fromUtf8(row.detail));
    }
    EXPECT_EQ(staff::permissionRow(CashierPermission::voidSale, {ana}, catalogue, spanish).name,
              QStringLiteral("Cancelar una venta ya cobrada"));
    EXPECT_EQ(staff::permissionRow(CashierPermission::refund, {ana}, catalogue, spanish).name,
              QStringLiteral("Hacer devoluciones"));
    // What is shared is what every cashier holds: Ana has refund, Luis has refund and
    // sellOnCredit, so refund remains. Beto's empty set must not empty the result.
    EXPECT_EQ(staff::sharedPermissions({admin, ana, luis}), CashierPermissionSet{CashierPermission::refund});
    // With no cashier to compare, the result is empty rather than every permission.
    EXPECT_TRUE(staff::sharedPermissions({admin}).empty());
}

TEST(StaffLogic, describesEachPersonBelowTheirName)
{
    const AppLocalizationsEs es;
    const AppLocalizationsEn en;
    const Cashier admin = staffMember("Beto", CashierRole::admin);
    EXPECT_EQ(staff::tileLine(staffMember("Dueña", CashierRole::owner), QStringLiteral("Dueña"), es, spanish),
              QStringLiteral("El primero de todos"));
    // The second argument is the owner's name, used in an administrator's line. Without one, as in
    // the next case, the line falls back to a general word for the owner.
    EXPECT_EQ(staff::tileLine(admin, QStringLiteral("Luz"), es, spanish),
              QStringLiteral("Puede todo menos quitar a Luz"));
    EXPECT_EQ(staff::tileLine(admin, std::nullopt, en, english),
              QStringLiteral("Can do everything except remove the owner"));
    // Granted in the opposite order to the one expected, so a line that merely followed the stored
    // order would fail.
    const Cashier cashier = staffMember("Ana", CashierRole::cashier,
                                        {CashierPermission::sellOnCredit, CashierPermission::refund});
    EXPECT_EQ(staff::tileLine(cashier, std::nullopt, es, spanish),
              QStringLiteral("Hacer devoluciones · Fiar"))
        << "in permission order, not in the order granted";
    EXPECT_EQ(staff::tileLine(staffMember("Eva", CashierRole::cashier), std::nullopt, es, spanish),
              QStringLiteral("Todo lo extra pide administrador"));
}

TEST(StaffLogic, namesEveryBrokenRuleInBothLanguages)
{
    struct Row
    {
        CashierRule rule;
        const char *spanish, *english;
    };
    // Three rules about the owner share one sentence in each language, so the person at the screen
    // reads the same text whichever of them was broken.
    const char *owner = "Al dueño no se le quitan permisos ni se le da de baja.";
    const char *ownerEn = "The owner cannot lose permissions or be deactivated.";
    const Row rows[] = {
        {CashierRule::pinMustBeFourDigits, "El PIN son cuatro dígitos.", "The PIN is four digits."},
        {CashierRule::nameRequired, "Captura el nombre.", "Enter the name."},
        {CashierRule::ownerCannotBeDeactivated, owner, ownerEn},
        {CashierRule::ownerIsFixed, owner, ownerEn},
        {CashierRule::ownerIsUnique, owner, ownerEn}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.spanish);
        EXPECT_EQ(staff::ruleText(row.rule, spanish), QString::fromUtf8(row.spanish));
        EXPECT_EQ(staff::ruleText(row.rule, english), QString::fromUtf8(row.english));
    }
}
