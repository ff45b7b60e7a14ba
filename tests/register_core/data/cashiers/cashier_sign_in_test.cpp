/*
 * Checks how people prove who they are by PIN, with or without a person number, and how wrong
 * guesses are held back. Five misses on one count lock it for 300 seconds; a number, a person's id
 * and the PIN-only prompt each have a count of their own. signIn reports a lock as a status, while
 * the other checks throw PinLockedError. A PIN alone identifies people only while nobody has a
 * number, and in that state two active people may not choose the same PIN. Tests switch to numbers
 * by applying an event and pass the time by moving the fake clock.
 */
#include "cashier_store_fixture.h"
#include "data/cashiers/cashier_repository.h"
#include "data/pin/sha256.h"

namespace {

// Adds shortcuts for numbers, old PIN hashes and locks to the store fixture. They wait for the
// store's tasks to finish, so the tests read as plain sequential steps.
class SignIn : public CashierStoreTest
{
protected:
    // Person numbers are given elsewhere and arrive in `cashier.saved` events.
    void giveNumber(const Cashier &person, qint64 number)
    {
        // Starts from the person's whole current payload so that the event changes nothing but the
        // number. It is stamped one second ahead of the clock, hence later than a row just
        // written.
        Json payload = *store().payloadFor(person.id);
        payload["personNumber"] = number;
        store().applyEvent(incoming(std::move(payload), clock.now().plusSeconds(1)));
    }

    // A person as older versions stored them: only the fast hash of the PIN.
    void makeLegacyOnly(const Cashier &person, const char *pin)
    {
        // Both newer columns are cleared so that the hash is the only proof left. The hash covers
        // the person's id as well as the PIN, so the same PIN gives different hashes for different
        // people. Writing to the table directly records no event.
        setColumn(person.id, "pin_verifier", std::nullopt);
        setColumn(person.id, "pin_index", std::nullopt);
        setColumn(person.id, "pin_hash",
                  sha256HexSync(QStringLiteral("clerk-token:") + person.id + QLatin1Char(':')
                                + QString::fromLatin1(pin)));
    }

    SignInResult signIn(qint64 number, const char *pin, const char *branch = "branch-1")
    {
        return waitForTask(store().signIn(QString::fromLatin1(branch), number, QString::fromLatin1(pin),
                                          QStringLiteral("register-1")));
    }

    std::optional<Cashier> authorize(const char *pin, CashierPermission permission,
                                     std::optional<qint64> number = std::nullopt)
    {
        // Without a number this is the PIN-only prompt; with one, the PIN is checked for that
        // number alone.
        return waitForTask(store().authorize(QString::fromLatin1(pin), permission, number));
    }

    template <typename Call> std::optional<Timestamp> lockOf(Call call)
    {
        // Gives the end of the lock, or nothing when the call went through. Errors of other kinds
        // are not caught and fail the test.
        const auto error = errorOf<PinLockedError>(call);
        return error ? std::optional<Timestamp>(error->lockedUntil()) : std::nullopt;
    }
};

} // namespace

TEST_F(SignIn, locksANumberForFiveMinutesAtTheFifthWrongPin)
{
    const Cashier ana = make("Ana", "1234");
    giveNumber(ana, 7);
    // Each miss takes one of five attempts, so the first leaves 4 and the fourth leaves 1.
    for (const int remaining : {4, 3, 2, 1}) {
        SCOPED_TRACE(remaining);
        const SignInResult result = signIn(7, "9999");
        EXPECT_EQ(result.status, SignInStatus::wrong);
        EXPECT_EQ(result.remainingAttempts, remaining);
        EXPECT_FALSE(result.cashier);
    }
    // The fifth miss already answers with the lock itself, not with zero attempts left.
    const SignInResult locked = signIn(7, "9999");
    EXPECT_EQ(locked.status, SignInStatus::locked);
    EXPECT_EQ(locked.lockedUntil, clock.now().plusSeconds(300));

    // Together with the next step this pins down the edge: at 299 seconds the lock still holds, at
    // exactly 300 it is over.
    clock.advanceSeconds(299);
    EXPECT_EQ(signIn(7, "1234").status, SignInStatus::locked) << "even the right PIN waits for the lock";

    clock.advanceSeconds(1);
    const SignInResult after = signIn(7, "1234");
    EXPECT_EQ(after.status, SignInStatus::ok);
    EXPECT_EQ(after.cashier->id, ana.id);
    EXPECT_EQ(signIn(7, "0000").remainingAttempts, 4) << "the count starts again from zero";
}

TEST_F(SignIn, countsAndLocksNumbersThatNobodyHas)
{
    make("Ana", "1234");
    for (int attempt = 0; attempt < 4; ++attempt) {
        // The PIN is Ana's, but nobody has number 42. The number is counted and locked just like a
        // real one, so the answers do not tell whether it exists.
        EXPECT_EQ(signIn(42, "1234").status, SignInStatus::wrong);
    }
    EXPECT_EQ(signIn(42, "1234").status, SignInStatus::locked);
}

TEST_F(SignIn, recognisesAPersonWhoWorksElsewhereAndClearsTheirCount)
{
    const Cashier ana = make("Ana", "1234");
    giveNumber(ana, 7);
    // Read again after the number was given, so the new event keeps it. Its stamp of five seconds
    // ahead comes after the one second used by giveNumber.
    Json payload = *store().payloadFor(ana.id);
    payload["branchIds"] = Json::array({"branch-2"});
    store().applyEvent(incoming(payload, clock.now().plusSeconds(5)));

    signIn(7, "0000");
    signIn(7, "0000");
    // The right PIN at the wrong branch still proves who it is, and clears the two misses. The
    // next wrong PIN therefore leaves 4 attempts, where an uncleared count would leave 2.
    const SignInResult result = signIn(7, "1234");
    EXPECT_EQ(result.status, SignInStatus::notInBranch);
    EXPECT_EQ(result.cashier->id, ana.id);
    EXPECT_EQ(signIn(7, "0000").remainingAttempts, 4);
    EXPECT_EQ(signIn(7, "1234", "branch-2").status, SignInStatus::ok);
}

TEST_F(SignIn, acceptsAnOldFastHashOnceAndReplacesItWithAVerifier)
{
    make("Dueña", "1111");
    const Cashier ana = make("Ana", "1234");
    giveNumber(ana, 7);
    makeLegacyOnly(ana, "1234");
    const std::size_t before = published().size();

    EXPECT_EQ(signIn(7, "4321").status, SignInStatus::wrong);
    EXPECT_EQ(column(ana.id, "pin_verifier"), std::nullopt) << "a wrong PIN upgrades nothing";

    // The first right PIN is the moment to replace the hash, because the PIN itself is at hand
    // then. The hash becomes empty, a verifier is stored, and one event carries it to others.
    EXPECT_EQ(signIn(7, "1234").status, SignInStatus::ok);
    EXPECT_EQ(column(ana.id, "pin_hash"), QString());
    const std::optional<QString> verifier = column(ana.id, "pin_verifier");
    ASSERT_TRUE(verifier);
    EXPECT_TRUE(waitForTask(hasher.verify(QStringLiteral("1234"), *verifier)));
    ASSERT_EQ(published().size(), before + 1);
    EXPECT_EQ(published().back()["pinVerifier"], verifier->toStdString());
    // With the hash gone, this sign-in can succeed only through the new verifier.
    EXPECT_EQ(signIn(7, "1234").status, SignInStatus::ok);
}

TEST_F(SignIn, dropsAnOldFastHashKeptBesideAVerifier)
{
    const Cashier ana = make("Ana", "1234");
    giveNumber(ana, 7);
    const QString legacy = sha256HexSync(QStringLiteral("clerk-token:") + ana.id + QStringLiteral(":1234"));
    // The hash matches the PIN, yet it must go as soon as a sign-in succeeds, since the verifier
    // already does its work.
    setColumn(ana.id, "pin_hash", legacy);

    EXPECT_EQ(signIn(7, "1234").status, SignInStatus::ok);
    EXPECT_EQ(column(ana.id, "pin_hash"), QString());
}

TEST_F(SignIn, authorisesByPinAloneOnlyWhilePersonNumbersAreUnused)
{
    const Cashier owner = make("Dueña", "1111");
    const Cashier admin = make("Admin", "2222", "", NewCashier{CashierRole::admin, {}, {}});
    const Cashier clerk =
        make("Ana", "3333", "", NewCashier{CashierRole::cashier, {CashierPermission::refund}, {}});

    struct Row
    {
        const char *pin;
        CashierPermission permission;
        std::optional<QString> expected;
    };
    // The owner and the administrator pass without any listed permission, while the clerk passes
    // for the one listed and no other. PIN 4444 belongs to nobody.
    const Row rows[] = {{"1111", CashierPermission::voidSale, owner.id},
                        {"2222", CashierPermission::viewReports, admin.id},
                        {"3333", CashierPermission::refund, clerk.id},
                        {"3333", CashierPermission::voidSale, std::nullopt},
                        {"4444", CashierPermission::refund, std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.pin);
        const std::optional<Cashier> authoriser = authorize(row.pin, row.permission);
        EXPECT_EQ(authoriser ? std::optional<QString>(authoriser->id) : std::nullopt, row.expected);
    }
    // administratorByPin turns the clerk away although the PIN is right, whereas findByPin looks
    // at no role. The owner also passes as an administrator.
    EXPECT_EQ(waitForTask(store().administratorByPin(QStringLiteral("2222")))->id, admin.id);
    EXPECT_FALSE(waitForTask(store().administratorByPin(QStringLiteral("3333"))));
    EXPECT_EQ(waitForTask(store().findByPin(QStringLiteral("3333")))->id, clerk.id);
    EXPECT_EQ(waitForTask(store().authorizeAdministrator(QStringLiteral("1111")))->id, owner.id);

    // One numbered person is enough to end PIN-only checks for all: the owner has no number, yet
    // her PIN alone is now refused. Giving the clerk's number does not widen the clerk's
    // permissions.
    giveNumber(clerk, 5);
    EXPECT_FALSE(authorize("1111", CashierPermission::voidSale))
        << "a PIN alone names nobody once numbers are used";
    EXPECT_FALSE(waitForTask(store().authorizeAdministrator(QStringLiteral("1111"))));
    EXPECT_EQ(authorize("3333", CashierPermission::refund, 5)->id, clerk.id);
    EXPECT_FALSE(authorize("3333", CashierPermission::voidSale, 5));
}

TEST_F(SignIn, boundsPinGuessingAtThePinOnlyPrompt)
{
    make("Dueña", "1111");
    make("Ana", "3333");
    for (const char *guess : {"0001", "0002", "0003", "0004"}) {
        EXPECT_FALSE(authorize(guess, CashierPermission::voidSale));
    }
    // Her own PIN neither adds to the four misses nor clears them. Had it counted, this call would
    // have thrown the lock; had it cleared them, the next miss would be the first and not the
    // fifth.
    EXPECT_EQ(authorize("3333", CashierPermission::refund), std::nullopt)
        << "her own PIN, without the permission";
    const auto lockedUntil = lockOf([&] { authorize("0005", CashierPermission::voidSale); });
    ASSERT_TRUE(lockedUntil) << "knowing one's own PIN does not buy more guesses";
    EXPECT_EQ(*lockedUntil, clock.now().plusSeconds(300));

    struct Row
    {
        const char *name;
        std::function<void()> check;
    };
    // The rows use the owner's right PIN, so the lock is the one reason to refuse. Misses made
    // through authorize close the other three ways in as well.
    const Row rows[] = {
        {"authorize", [&] { authorize("1111", CashierPermission::voidSale); }},
        {"authorizeAdministrator",
         [&] { waitForTask(store().authorizeAdministrator(QStringLiteral("1111"))); }},
        {"findByPin", [&] { waitForTask(store().findByPin(QStringLiteral("1111"))); }},
        {"administratorByPin", [&] { waitForTask(store().administratorByPin(QStringLiteral("1111"))); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const auto error = errorOf<PinLockedError>(row.check);
        ASSERT_TRUE(error);
        EXPECT_FALSE(error->userMessage().isEmpty());
    }
    clock.advanceSeconds(300);
    EXPECT_TRUE(authorize("1111", CashierPermission::voidSale));
}

TEST_F(SignIn, forgetsPinOnlyFailuresAfterAQuietSpell)
{
    make("Dueña", "1111");
    // Twelve misses in all, but never five without a pause. If 300 quiet seconds did not clear the
    // count, the first guess of the second round would be the fifth miss and throw.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (const char *guess : {"0001", "0002", "0003", "0004"}) {
            EXPECT_FALSE(waitForTask(store().findByPin(QString::fromLatin1(guess))));
        }
        clock.advanceSeconds(300);
    }
}

TEST_F(SignIn, sharesTheCountOfANumberBetweenSignInAndAuthorisation)
{
    const Cashier owner = make("Dueña", "1111");
    giveNumber(owner, 1);
    // Two misses through signIn, one through verifyNumberAndPin and one through authorize make
    // four, so the next one locks the number whichever way it comes in.
    signIn(1, "0001");
    signIn(1, "0002");
    EXPECT_FALSE(waitForTask(store().verifyNumberAndPin(1, QStringLiteral("0003"))));
    EXPECT_FALSE(authorize("0004", CashierPermission::voidSale, 1));
    EXPECT_TRUE(lockOf([&] { authorize("0005", CashierPermission::voidSale, 1); }));
    EXPECT_EQ(signIn(1, "1111").status, SignInStatus::locked);
    EXPECT_TRUE(lockOf([&] { waitForTask(store().verifyNumberAndPin(1, QStringLiteral("1111"))); }));
}

TEST_F(SignIn, boundsGuessesOfOnePersonsPin)
{
    make("Dueña", "1111");
    const Cashier ana = make("Ana", "1234");
    for (const char *guess : {"0001", "0002", "0003", "0004"}) {
        EXPECT_FALSE(waitForTask(store().verifyPinOf(ana.id, QString::fromLatin1(guess))));
    }
    // The fifth miss throws at once, and the right PIN is then refused too until 300 seconds have
    // passed.
    EXPECT_TRUE(lockOf([&] { waitForTask(store().verifyPinOf(ana.id, QStringLiteral("0005"))); }));
    EXPECT_TRUE(lockOf([&] { waitForTask(store().verifyPinOf(ana.id, QStringLiteral("1234"))); }));
    clock.advanceSeconds(300);
    EXPECT_EQ(waitForTask(store().verifyPinOf(ana.id, QStringLiteral("1234")))->id, ana.id);

    store().deactivate(ana.id);
    EXPECT_FALSE(waitForTask(store().verifyPinOf(ana.id, QStringLiteral("1234"))))
        << "inactive people never pass";
}

TEST_F(SignIn, checksOnePinOfAKindAtATimeSoParallelGuessesCannotOutrunTheCount)
{
    const Cashier owner = make("Dueña", "1111");
    const Cashier ana = make("Ana", "2222");
    giveNumber(ana, 2);
    // A full-strength verifier keeps the first check on its worker while the second one arrives.
    const PinHasher fullStrength(random);
    // The fixture's verifiers take 64 iterations and could be checked before the second call
    // arrives; the default hasher takes 30000.
    setColumn(ana.id, "pin_verifier", waitForTask(fullStrength.create(QStringLiteral("2222"))));
    const QString busy =
        QStringLiteral("Ya se está revisando un PIN. Espera a que termine y vuelve a intentarlo.");

    struct Row
    {
        const char *name;
        std::function<QCoro::Task<>()> start;
        std::function<void()> again;
        std::function<void()> other;
    };
    // Turns tasks with different results into one type, so the rows can share a field. The task is
    // taken by value and so lives as long as the coroutine that awaits it. The lambda captures
    // nothing, so a suspended coroutine does not depend on it.
    const auto discard = [](auto task) -> QCoro::Task<> { co_await std::move(task); };
    const Row rows[] = {
        {"a person number",
         [&] {
             return discard(store().signIn(QStringLiteral("branch-1"), 2, QStringLiteral("0001"),
                                           QStringLiteral("register-1")));
         },
         [&] { waitForTask(store().verifyNumberAndPin(2, QStringLiteral("0002"))); },
         [&] { waitForTask(store().verifyNumberAndPin(7, QStringLiteral("0002"))); }},
        {"one person", [&] { return discard(store().verifyPinOf(ana.id, QStringLiteral("0001"))); },
         [&] { waitForTask(store().verifyPinOf(ana.id, QStringLiteral("0002"))); },
         [&] { waitForTask(store().verifyPinOf(owner.id, QStringLiteral("0002"))); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A QCoro task starts running when it is called, so the first check is already under way
        // here, before anything waits for it. The wrong PINs used in a row stay below five on any
        // one count, so no lock gets in the way.
        QCoro::Task<> first = row.start();
        const auto refused = errorOf<StateError>(row.again);
        ASSERT_TRUE(refused) << "a second check of the same kind waits for the first";
        EXPECT_EQ(refused->userMessage(), busy);
        EXPECT_NO_THROW(row.other()) << "checks of other people go on";
        // The first check must finish before the same call is tried again; its turn is given back
        // only then.
        waitForTask(std::move(first));
        EXPECT_NO_THROW(row.again()) << "and the next one is taken once the first is done";
    }

    // The PIN-only prompt and choosing a PIN share one count, and so one turn.
    setColumn(ana.id, "person_number", std::nullopt);
    // Ana was the only one with a number, so with it removed PINs alone identify people again and
    // findByPin can find her.
    QCoro::Task<> prompt = discard(store().findByPin(QStringLiteral("2222")));
    EXPECT_TRUE(errorOf<StateError>([&] { waitForTask(store().findByPin(QStringLiteral("0002"))); }));
    EXPECT_TRUE(errorOf<StateError>([&] { waitForTask(store().changePin(ana.id, QStringLiteral("3333"))); }));
    waitForTask(std::move(prompt));
    EXPECT_EQ(waitForTask(store().findByPin(QStringLiteral("2222")))->id, ana.id);
}

TEST_F(SignIn, refusesAPinAnotherActivePersonHasWhilePinsAloneIdentifyPeople)
{
    const Cashier owner = make("Dueña", "1111");
    const Cashier ana = make("Ana", "2222");

    // The clash shows up at creation as well as at a change of PIN, and the refused change must
    // leave the old PIN working.
    const auto taken = errorOf<PinInUseError>([&] { make("Beto", "1111"); });
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->userMessage(), QStringLiteral("Ese PIN ya lo usa otra persona. Elige otro."));
    EXPECT_TRUE(
        errorOf<PinInUseError>([&] { waitForTask(store().changePin(ana.id, QStringLiteral("1111"))); }));
    EXPECT_EQ(waitForTask(store().findByPin(QStringLiteral("2222")))->id, ana.id)
        << "the refused PIN was not set";

    // Choosing one's own current PIN again is no clash, so the comparison must leave the person
    // herself out.
    waitForTask(store().changePin(ana.id, QStringLiteral("2222")));
    store().deactivate(ana.id);
    EXPECT_EQ(make("Beto", "2222").name, QStringLiteral("Beto")) << "an inactive person's PIN is free";

    // A single number, even on someone else, lifts the ban on equal PINs: Caro may now take the
    // owner's.
    giveNumber(owner, 1);
    EXPECT_EQ(make("Caro", "1111").name, QStringLiteral("Caro")) << "numbers tell people apart";
}

TEST_F(SignIn, boundsProbingForPinsInUseByChangingOnesOwn)
{
    make("Dueña", "1111");
    make("Beto", "3333");
    const Cashier ana = make("Ana", "2222");
    const auto changeTo = [&](const char *pin) {
        waitForTask(store().changePin(ana.id, QString::fromLatin1(pin)));
    };
    // A refusal tells that a PIN is in use, so each one counts as a miss, even when the same PIN
    // is tried twice. These three and the miss at the prompt make four.
    for (const char *taken : {"1111", "3333", "1111"}) {
        SCOPED_TRACE(taken);
        EXPECT_TRUE(errorOf<PinInUseError>([&] { changeTo(taken); }));
    }
    EXPECT_FALSE(waitForTask(store().findByPin(QStringLiteral("0001"))))
        << "a miss at the prompt adds to the same count";
    // The fifth refusal arrives as PinLockedError in place of PinInUseError.
    const auto lockedUntil = lockOf([&] { changeTo("3333"); });
    ASSERT_TRUE(lockedUntil) << "the fifth refusal locks";
    EXPECT_EQ(*lockedUntil, clock.now().plusSeconds(300));
    EXPECT_TRUE(lockOf([&] { changeTo("4444"); })) << "even a free PIN waits while the lock lasts";
    EXPECT_TRUE(lockOf([&] { waitForTask(store().findByPin(QStringLiteral("1111"))); }));
    // Works during the lock because checks of one person's PIN keep a separate count.
    EXPECT_EQ(waitForTask(store().verifyPinOf(ana.id, QStringLiteral("2222")))->id, ana.id)
        << "her PIN is unchanged";

    clock.advanceSeconds(300);
    changeTo("4444");
    EXPECT_EQ(waitForTask(store().findByPin(QStringLiteral("4444")))->id, ana.id);
}

TEST_F(SignIn, refusesToBringBackAPersonWhosePinAnActivePersonTookMeanwhile)
{
    const Cashier owner = make("Dueña", "1111");
    const Cashier ana = make("Ana", "2222");
    store().deactivate(ana.id);
    const Cashier beto = make("Beto", "2222");
    const std::size_t before = published().size();

    // While Ana was inactive her PIN was free, and Beto took it. Bringing her back would leave two
    // active people with the same PIN, so she must stay inactive until one of them changes.
    const auto refused = errorOf<PinInUseError>([&] { store().reactivate(ana.id); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->userMessage(), QStringLiteral("No se puede reactivar: su PIN ya lo usa otra persona "
                                                     "activa. Cambia antes uno de los dos PIN."));
    EXPECT_FALSE(store().findById(ana.id)->active);
    EXPECT_EQ(published().size(), before) << "nothing changed, nothing published";

    waitForTask(store().changePin(beto.id, QStringLiteral("3333")));
    store().reactivate(ana.id);
    EXPECT_EQ(waitForTask(store().findByPin(QStringLiteral("2222")))->id, ana.id);

    // Sets up the same clash again, this time with a number in use, and now the reactivation goes
    // through.
    store().deactivate(ana.id);
    waitForTask(store().changePin(beto.id, QStringLiteral("2222")));
    giveNumber(owner, 1);
    store().reactivate(ana.id);
    EXPECT_TRUE(store().findById(ana.id)->active) << "numbers tell people apart";
}

TEST_F(SignIn, authorisesNobodyWithAPinThatTwoActivePeopleShare)
{
    make("Dueña", "1111");
    const Cashier ana = make("Ana", "2222", "", NewCashier{CashierRole::admin, {}, {}});
    Json payload = *store().payloadFor(ana.id);
    // Creating a person or changing a PIN here would refuse the duplicate, but an event from
    // another register can still bring one in. The new verifier accepts the owner's PIN.
    payload["pinVerifier"] = verifierOf("1111").toStdString();
    store().applyEvent(incoming(payload, clock.now().plusSeconds(5)));

    // Both people rank as administrators, so the refusal comes from the shared PIN and not from a
    // missing right. These are four refusals, one short of a lock, so the calls return nothing and
    // do not throw.
    EXPECT_FALSE(authorize("1111", CashierPermission::voidSale));
    EXPECT_FALSE(waitForTask(store().findByPin(QStringLiteral("1111"))));
    EXPECT_FALSE(waitForTask(store().administratorByPin(QStringLiteral("1111"))));
    EXPECT_FALSE(waitForTask(store().authorizeAdministrator(QStringLiteral("1111"))));
}
