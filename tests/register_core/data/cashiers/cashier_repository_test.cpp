/*
 * Checks the cashier store against a real SQLite database: creating, renaming, ranking,
 * deactivating and listing people, and bringing an old table up to date. A test goes in through
 * the repository, then reads the outcome back three ways: from the returned person, from the raw
 * table columns, and from the recorded events. The fixture builds its repository at the first
 * store() call, so rows meant to look old must be inserted before that call. The clock is a fake
 * one that stands still until a test moves it, which lets stamps be compared exactly.
 */
#include "data/cashiers/cashier_repository.h"

#include "cashier_store_fixture.h"
#include "data/pin/sha256.h"

namespace {

using Store = CashierStoreTest;

// Reads the first column of the first row without looking at the result of the step. That suits
// COUNT(*), which yields a row even for an empty table; a query that can come back empty does not
// belong here.
qint64 count(SQLite::Database &db, const char *sql)
{
    SQLite::Statement query(db, sql);
    query.executeStep();
    return query.getColumn(0).getInt64();
}

} // namespace

TEST_F(Store, makesTheFirstPersonOwnerWhateverRoleWasAsked)
{
    // The outer blanks go, while the double blank inside the given names stays. The display name
    // joins the first word of each part: "Luz  Elena" and "Vega Ríos" give "Luz Vega".
    const Cashier first =
        make(" Luz  Elena ", "1111", " Vega Ríos ", NewCashier{CashierRole::cashier, {}, {}});
    const Cashier second = make("Ana", "2222", "", NewCashier{CashierRole::admin, {}, QStringLiteral("en")});

    EXPECT_EQ(first.role, CashierRole::owner);
    EXPECT_EQ(first.name, QStringLiteral("Luz Vega"));
    EXPECT_EQ(first.givenNames, QStringLiteral("Luz  Elena"));
    EXPECT_EQ(first.surnames, QStringLiteral("Vega Ríos"));
    EXPECT_EQ(second.role, CashierRole::admin);
    EXPECT_EQ(second.locale, QStringLiteral("en"));
    EXPECT_EQ(second.surnames, QString());

    // Once an owner exists, asking for that role is refused outright and not lowered to another
    // role. The count of 2 shows that no row was left behind.
    const auto refused = errorOf<CashierRuleError>([&] {
        make("Eva", "3333", "", NewCashier{CashierRole::owner, {}, {}});
    });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->rule(), CashierRule::ownerIsUnique);
    EXPECT_EQ(count(db(), "SELECT COUNT(*) FROM cashiers"), 2);
}

TEST_F(Store, keepsOnlySlowPinMaterialForANewPerson)
{
    const Cashier person = make("Ana", "0420");

    // An empty string is expected here, not NULL: column() gives an empty optional for NULL, and
    // that would not equal QString().
    EXPECT_EQ(column(person.id, "pin_hash"), QString()) << "no fast hash is written any more";
    EXPECT_TRUE(column(person.id, "pin_verifier")->startsWith(QStringLiteral("pbkdf2-sha256$")));
    EXPECT_EQ(column(person.id, "pin_index")->size(), 53);
    EXPECT_EQ(column(person.id, "source"), QStringLiteral("register"));
    EXPECT_EQ(column(person.id, "publish_pending"), QStringLiteral("0"));
}

TEST_F(Store, writesVerifiersOfTheStandardFormWithTheDefaultHasher)
{
    // The fixture's hasher takes 64 iterations to stay quick, so a second repository with the
    // default hasher is built on the same database to see the form that is stored in normal use.
    const PinHasher slowHasher(random);
    CashierRepository slowStore(database, slowHasher, clock, ids, recorder());
    const Cashier person =
        waitForTask(slowStore.create(QStringLiteral("Ana"), QStringLiteral("0420"), QString()));

    // The prefix checked below takes 20 of the 89 characters and carries the iteration count, so a
    // change of the default count shows up here.
    const QString verifier = *column(person.id, "pin_verifier");
    EXPECT_EQ(verifier.size(), 89);
    EXPECT_TRUE(verifier.startsWith(QStringLiteral("pbkdf2-sha256$30000$")));
    EXPECT_TRUE(waitForTask(slowHasher.verify(QStringLiteral("0420"), verifier)));
}

TEST_F(Store, refusesANewPersonWithoutNameOrWithABadPinAndWritesNothing)
{
    struct Row
    {
        const char *name;
        const char *givenNames;
        const char *pin;
        CashierRule expected;
    };
    // The row with digits of another script has four characters that Unicode counts as digits, so
    // a check for digits in general would let it through. Only 0 to 9 may pass.
    const Row rows[] = {{"blank given names", "   ", "1234", CashierRule::nameRequired},
                        {"three digits", "Ana", "123", CashierRule::pinMustBeFourDigits},
                        {"five digits", "Ana", "12345", CashierRule::pinMustBeFourDigits},
                        {"a letter", "Ana", "12a4", CashierRule::pinMustBeFourDigits},
                        {"digits of another script", "Ana", "١٢٣٤", CashierRule::pinMustBeFourDigits},
                        {"empty", "Ana", "", CashierRule::pinMustBeFourDigits}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto error = errorOf<CashierRuleError>([&] {
            // Calls create() directly because make() reads the PIN as Latin-1. Each of those
            // foreign digits takes two bytes in UTF-8, so that way the PIN would become eight
            // characters and fail for its length instead.
            waitForTask(
                store().create(QString::fromUtf8(row.givenNames), QString::fromUtf8(row.pin), QString()));
        });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->rule(), row.expected);
    }
    EXPECT_EQ(count(db(), "SELECT COUNT(*) FROM cashiers"), 0);
    EXPECT_TRUE(published().empty());
}

TEST_F(Store, protectsTheOwner)
{
    const Cashier owner = make("Dueña", "1111");
    const Cashier clerk = make("Ana", "2222");

    struct Row
    {
        const char *name;
        std::function<void()> change;
        CashierRule expected;
    };
    // The changes are stored as functions and run later, inside the loop, so that errorOf can
    // catch what each one throws. The first person made is the owner, which is why Dueña needs no
    // role.
    const Row rows[] = {
        {"demoting the owner", [&] { store().updateRole(owner.id, CashierRole::admin); },
         CashierRule::ownerIsFixed},
        {"making another owner", [&] { store().updateRole(clerk.id, CashierRole::owner); },
         CashierRule::ownerIsUnique},
        {"narrowing the owner's permissions", [&] { store().updatePermissions(owner.id, {}); },
         CashierRule::ownerIsFixed},
        {"deactivating the owner", [&] { store().deactivate(owner.id); },
         CashierRule::ownerCannotBeDeactivated},
    };
    // Taken after both people exist, so that events from creating them do not blur the check that
    // refused changes record nothing.
    const std::size_t before = published().size();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto error = errorOf<CashierRuleError>(row.change);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->rule(), row.expected);
    }
    EXPECT_EQ(published().size(), before);
    EXPECT_EQ(store().findById(owner.id)->role, CashierRole::owner);
    EXPECT_EQ(store().findById(clerk.id)->role, CashierRole::cashier);

    // The owner is not frozen altogether: reactivating one who is already active does no harm, and
    // the language can still be changed.
    store().reactivate(owner.id);
    store().setLocale(owner.id, QStringLiteral("en"));
    EXPECT_EQ(store().findById(owner.id)->locale, QStringLiteral("en"));
    EXPECT_TRUE(store().findById(owner.id)->active);
}

TEST_F(Store, publishesEveryLocalChangeWithTheWholePersonAndTheEventsStamp)
{
    const Cashier owner = make("Dueña", "1111");
    const Cashier clerk = make("Ana", "2222", "Paz");
    struct Row
    {
        const char *name;
        std::function<void()> change;
        const char *key;
        Json expected;
    };
    // The rows run in order on the same person and build on each other: the language is set before
    // it is cleared, and deactivation comes before reactivation. The permissions are passed with
    // viewReports first but expected with voidSale first, so the payload does not follow the order
    // of the call. The PIN row can name only the person's id, since the new verifier is not known
    // beforehand.
    const Row rows[] = {
        {"rename",
         [&] { store().rename(clerk.id, QStringLiteral(" Ana María "), QStringLiteral("Paz Luna")); }, "name",
         "Ana Paz"},
        {"role", [&] { store().updateRole(clerk.id, CashierRole::admin); }, "role", "admin"},
        {"permissions",
         [&] {
             store().updatePermissions(clerk.id,
                                       {CashierPermission::viewReports, CashierPermission::voidSale});
         },
         "permissions", Json::array({"voidSale", "viewReports"})},
        {"language", [&] { store().setLocale(clerk.id, QStringLiteral("en")); }, "locale", "en"},
        {"no language", [&] { store().setLocale(clerk.id, std::nullopt); }, "locale", nullptr},
        {"deactivation", [&] { store().deactivate(clerk.id); }, "active", false},
        {"reactivation", [&] { store().reactivate(clerk.id); }, "active", true},
        {"new PIN", [&] { waitForTask(store().changePin(clerk.id, QStringLiteral("3333"))); }, "cashierId",
         clerk.id.toStdString()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Moves time on before each change, so a stamp left over from the previous row cannot pass
        // as the new one.
        clock.advanceSeconds(10);
        const std::size_t before = published().size();
        row.change();
        const std::vector<Json> payloads = published();
        // One change must record exactly one event. The test stops here otherwise, because back()
        // below would then belong to another change.
        ASSERT_EQ(payloads.size(), before + 1);
        EXPECT_EQ(payloads.back()["cashierId"], clerk.id.toStdString());
        EXPECT_EQ(payloads.back()[row.key], row.expected);
        EXPECT_EQ(column(clerk.id, "updated_at"), clock.now().toIso());
        EXPECT_EQ(column(clerk.id, "publish_pending"), QStringLiteral("0"));
    }
    // Relies on the PIN change being the last row: the newest event must carry the verifier now in
    // the table.
    EXPECT_EQ(published().back()["pinVerifier"], column(clerk.id, "pin_verifier")->toStdString());
    EXPECT_EQ(store().findById(owner.id)->role, CashierRole::owner);
}

TEST_F(Store, requiresANameWhenRenaming)
{
    const Cashier person = make("Ana", "2222");
    // A blank and a tab count as no name, and the refused rename must leave the old name in place.
    const auto error =
        errorOf<CashierRuleError>([&] { store().rename(person.id, QStringLiteral(" \t"), QString()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rule(), CashierRule::nameRequired);
    EXPECT_EQ(store().findById(person.id)->name, QStringLiteral("Ana"));
}

TEST_F(Store, listsPeopleOldestFirstAndSignInCandidatesByName)
{
    const Cashier zoe = make("Zoe", "1111");
    clock.advanceSeconds(1);
    const Cashier ana = make("Ana", "2222");
    clock.advanceSeconds(1);
    const Cashier eli = make("Eli", "3333");
    clock.advanceSeconds(1);
    const Cashier gone = make("Beto", "4444");
    store().deactivate(gone.id);
    // Limits Eli to branch-2 through an event, stamped five seconds ahead of the clock and so
    // later than the local row.
    const Event restricted = incoming(Json{{"cashierId", eli.id.toStdString()},
                                           {"name", "Eli"},
                                           {"createdAt", "2025-03-07T18:04:07.120Z"},
                                           {"branchIds", Json::array({"branch-2"})}},
                                      clock.now().plusSeconds(5));
    store().applyEvent(restricted);

    const auto namesOf = [](const std::vector<Cashier> &people) {
        QStringList result;
        for (const Cashier &person : people) {
            result.append(person.name);
        }
        return result;
    };
    EXPECT_EQ(namesOf(store().list()), (QStringList{"Zoe", "Ana", "Eli"}));
    EXPECT_EQ(namesOf(store().list(IncludeInactive::yes)), (QStringList{"Zoe", "Ana", "Eli", "Beto"}));
    // Eli is missing because of the branch and Beto because he is inactive. Ana and Zoe have no
    // branch list and so appear in both branches.
    EXPECT_EQ(namesOf(store().signInCandidates(QStringLiteral("branch-1"), QStringLiteral("register-1"))),
              (QStringList{"Ana", "Zoe"}));
    EXPECT_EQ(namesOf(store().signInCandidates(QStringLiteral("branch-2"), QStringLiteral("register-1"))),
              (QStringList{"Ana", "Eli", "Zoe"}));
    EXPECT_FALSE(store().findById(QStringLiteral("nobody")));
}

TEST_F(Store, widensAnOldTableKeepingItsRowsAndCreatesTheKeyOnce)
{
    db().exec("INSERT INTO cashiers (id, name, pin_hash, created_at, active) VALUES "
              "('01old', 'Vieja', 'abc', '2024-01-01T00:00:00.000Z', 0), "
              "('02old', 'Otra', '', '2024-02-01T00:00:00.000Z', 1)");

    // Called just for its effect: building the repository adds what the old table lacks and picks
    // an owner. The rows above had to be there first.
    store();
    const Cashier oldest = *store().findById(QStringLiteral("01old"));
    EXPECT_EQ(oldest.role, CashierRole::owner) << "with no owner the oldest person becomes owner";
    EXPECT_TRUE(oldest.active) << "the owner is always active";
    EXPECT_EQ(store().findById(QStringLiteral("02old"))->role, CashierRole::cashier);
    EXPECT_EQ(column(QStringLiteral("01old"), "pin_hash"), QStringLiteral("abc"));

    SQLite::Statement key(db(), "SELECT key FROM cashier_pin_key WHERE id = 1");
    ASSERT_TRUE(key.executeStep());
    const std::string firstKey = key.getColumn(0).getString();
    EXPECT_EQ(firstKey.size(), 32u);

    CashierRepository again(database, hasher, clock, ids, recorder());
    // Reads without a WHERE clause, so a second key row would be noticed; the last step below must
    // find none. A new key on reopening would no longer match what was made with the first.
    SQLite::Statement keyAgain(db(), "SELECT key FROM cashier_pin_key");
    ASSERT_TRUE(keyAgain.executeStep());
    EXPECT_EQ(keyAgain.getColumn(0).getString(), firstKey);
    EXPECT_FALSE(keyAgain.executeStep());
}

TEST_F(Store, keepsOneOwnerWhenSeveralAreStored)
{
    db().exec("INSERT INTO cashiers (id, name, pin_hash, created_at, active) VALUES "
              "('01a', 'Primera', '', '2024-01-01T00:00:00.000Z', 1), "
              "('02b', 'Segunda', '', '2024-02-01T00:00:00.000Z', 1)");
    // Built for what its constructor does to the old table, so that the role can be set on both
    // rows afterwards.
    CashierRepository first(database, hasher, clock, ids, recorder());
    db().exec("UPDATE cashiers SET role = 'owner'");

    CashierRepository reopened(database, hasher, clock, ids, recorder());
    // Of the two owners the older by creation date keeps the role, and the other becomes an
    // administrator, not a plain cashier.
    EXPECT_EQ(reopened.findById(QStringLiteral("01a"))->role, CashierRole::owner);
    EXPECT_EQ(reopened.findById(QStringLiteral("02b"))->role, CashierRole::admin);
}
