/*
 * Exercises saveEdit, which changes a person's names, PIN, role, permissions and language in one
 * call, and updatePermissionsOfAll, which changes several people together. The tests create people
 * with make, call the store, then compare the returned or reloaded Cashier with the raw columns
 * and the published payloads. The first person created becomes the owner, so "Dueña" comes before
 * the cashiers the tests edit. Event counts are taken just before the call under test, so that
 * earlier steps do not enter the comparison.
 */
#include "cashier_store_fixture.h"
#include "data/cashiers/cashier_repository.h"

namespace {

using Edit = CashierStoreTest;

// Fields other than the given names and the PIN keep the defaults of CashierEdit, so a test spells
// out just what matters to it. An empty pin means that the stored one is kept.
CashierEdit editOf(const char *given, std::optional<QString> pin = std::nullopt)
{
    CashierEdit edit;
    edit.givenNames = QString::fromUtf8(given);
    edit.pin = std::move(pin);
    return edit;
}

} // namespace

TEST_F(Edit, storesNamesPinRolePermissionsAndLanguageAsOneEvent)
{
    make("Dueña", "1111");
    const Cashier ana = make("Ana", "2222");
    const std::size_t before = published().size();

    // Outer spaces are trimmed but the double space inside survives: " Ana  María " is stored as
    // "Ana  María". The display name leaves "María" out and becomes "Ana Paz".
    CashierEdit edit = editOf(" Ana  María ", QStringLiteral("3333"));
    edit.surnames = QStringLiteral(" Paz ");
    edit.role = CashierRole::admin;
    edit.permissions = CashierPermissionSet{CashierPermission::refund};
    edit.locale = QStringLiteral("en");
    // Raised by hand so that the edit has a flag to clear; without it the check on mustChangePin
    // could pass with nothing having been cleared.
    setColumn(ana.id, "must_change_pin", QStringLiteral("1"));
    const Cashier stored = waitForTask(store().saveEdit(ana.id, edit));

    EXPECT_EQ(stored.name, QStringLiteral("Ana Paz"));
    EXPECT_EQ(stored.givenNames, QStringLiteral("Ana  María"));
    EXPECT_EQ(stored.role, CashierRole::admin);
    EXPECT_EQ(stored.permissions, CashierPermissionSet{CashierPermission::refund});
    EXPECT_EQ(stored.locale, QStringLiteral("en"));
    EXPECT_FALSE(stored.mustChangePin);
    EXPECT_TRUE(waitForTask(hasher.verify(QStringLiteral("3333"), *column(ana.id, "pin_verifier"))));
    ASSERT_EQ(published().size(), before + 1) << "one edit, one event carrying the whole person";
    EXPECT_EQ(published().back()["name"], "Ana Paz");
}

TEST_F(Edit, keepsThePinWhenNoneIsTypedAndClearsTheLanguage)
{
    make("Dueña", "1111");
    const Cashier ana = make("Ana", "2222", "", NewCashier{CashierRole::cashier, {}, QStringLiteral("en")});
    const std::optional<QString> verifier = column(ana.id, "pin_verifier");

    // The two empty optionals mean different things: no PIN keeps the stored verifier, while no
    // locale erases the "en" Ana was created with.
    const Cashier stored = waitForTask(store().saveEdit(ana.id, editOf("Anita")));

    EXPECT_EQ(column(ana.id, "pin_verifier"), verifier);
    EXPECT_EQ(stored.locale, std::nullopt);
    EXPECT_EQ(stored.name, QStringLiteral("Anita"));
}

// Whatever the edit breaks, the person stays exactly as stored and nothing is published.
TEST_F(Edit, refusesTheWholeEditWhenAnyPartIsRefused)
{
    const Cashier owner = make("Dueña", "1111");
    const Cashier ana = make("Ana", "2222");
    struct Row
    {
        const char *name;
        bool onOwner;
        CashierEdit edit;
        std::optional<CashierRule> rule; // none: the PIN is in use
    };
    // The bad part travels with changes that would be valid alone, such as the name "Otra" or a
    // new role, so a partial write would show up in the payload comparison.
    CashierEdit shortPin = editOf("Otra", QStringLiteral("123"));
    shortPin.role = CashierRole::admin;
    CashierEdit takenPin = editOf("Otra", QStringLiteral("1111"));
    takenPin.permissions = CashierPermissionSet{CashierPermission::refund};
    CashierEdit ownerRole = editOf("Otra");
    ownerRole.role = CashierRole::owner;
    CashierEdit ownerPermissions = editOf("Otra");
    ownerPermissions.permissions = CashierPermissionSet{};
    const Row rows[] = {
        {"three-digit PIN", false, shortPin, CashierRule::pinMustBeFourDigits},
        {"PIN of somebody else", false, takenPin, std::nullopt},
        {"blank given names", false, editOf("  ", QStringLiteral("4444")), CashierRule::nameRequired},
        {"asks for the owner role", false, ownerRole, CashierRule::ownerIsUnique},
        {"changes the owner's permissions", true, ownerPermissions, CashierRule::ownerIsFixed}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString id = row.onOwner ? owner.id : ana.id;
        // Taken again for each row because the rows share the same two people; a leak is then
        // reported under the row that caused it.
        const Json before = *store().payloadFor(id);
        const std::size_t events = published().size();
        // Both start as "not refused", so a save that wrongly succeeds fails one of the two checks
        // below.
        std::optional<CashierRule> refused;
        bool inUse = false;
        try {
            waitForTask(store().saveEdit(id, row.edit));
        } catch (const CashierRuleError &error) {
            refused = error.rule();
        } catch (const PinInUseError &) {
            inUse = true;
        }
        EXPECT_EQ(refused, row.rule);
        EXPECT_EQ(inUse, !row.rule.has_value());
        EXPECT_EQ(*store().payloadFor(id), before);
        EXPECT_EQ(published().size(), events);
    }
}

TEST_F(Edit, writesThePermissionsOfSeveralPeopleOrOfNobody)
{
    const Cashier owner = make("Dueña", "1111");
    const Cashier ana = make("Ana", "2222");
    const Cashier luis = make("Luis", "3333");
    const CashierPermissionSet refund{CashierPermission::refund};

    // The owner stands between Ana and Luis on purpose: a valid change has to come before the
    // refused one for a rollback to be visible.
    const auto refused = errorOf<CashierRuleError>([&] {
        store().updatePermissionsOfAll({{ana.id, refund}, {owner.id, refund}, {luis.id, refund}});
    });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->rule(), CashierRule::ownerIsFixed);
    EXPECT_TRUE(store().findById(ana.id)->permissions.empty()) << "the first change was rolled back";

    const std::size_t events = published().size();
    store().updatePermissionsOfAll({{ana.id, refund}, {luis.id, refund}});
    EXPECT_EQ(store().findById(ana.id)->permissions, refund);
    EXPECT_EQ(store().findById(luis.id)->permissions, refund);
    // Here the events count people: two changed persons give two events.
    EXPECT_EQ(published().size(), events + 2);
}
