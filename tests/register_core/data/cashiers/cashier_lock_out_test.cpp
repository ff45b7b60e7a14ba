/*
 * Covers how wrong PINs are counted and when a lock follows, with reopen in between to prove that
 * counts and locks are read back from storage and not just held in memory. One scenario runs over
 * the five PinRoad entries, each a different way of checking a PIN. The tests after it cover what
 * a right PIN resets, PINs shared by several people, closing a shift, and the separation between
 * the lock on a PIN typed alone and the count of each person number. On every road four wrong
 * guesses are answered and the fifth locks.
 */
#include "cashier_store_fixture.h"
#include "data/cashiers/cashier_repository.h"

#include <functional>

namespace {

class LockOut : public CashierStoreTest
{
protected:
    // Assigns the number through an event made from the person's current payload, stamped one
    // second ahead so that it is newer than the row and gets applied.
    void giveNumber(const Cashier &person, qint64 number)
    {
        Json payload = *store().payloadFor(person.id);
        payload["personNumber"] = number;
        store().applyEvent(incoming(std::move(payload), clock.now().plusSeconds(1)));
    }

    // Whether the check is refused by a lock rather than answered.
    static bool isLocked(const std::function<void()> &check)
    {
        return errorOf<PinLockedError>(check).has_value();
    }
};

} // namespace

// One road by which a PIN is checked; `check` throws PinLockedError while the road is locked.
struct PinRoad
{
    // Becomes part of the GoogleTest test name, so it has to be unique and free of spaces.
    const char *name;
    // Set for the roads whose check passes person number 7; the person must hold that number
    // before the first guess.
    bool numbered;
    std::function<void(CashierRepository &, const Cashier &, const char *)> check;
};

class LockOutRoads : public LockOut, public testing::WithParamInterface<PinRoad>
{
};

TEST_P(LockOutRoads, survivesAReopenOfTheRegister)
{
    const PinRoad &road = GetParam();
    const Cashier owner = make("Dueña", "1111");
    if (road.numbered) {
        giveNumber(owner, 7);
    }
    // Four guesses, one fewer than it takes to lock. After the reopen, "0005" is refused only if
    // these four were stored.
    for (const char *guess : {"0001", "0002", "0003", "0004"}) {
        EXPECT_FALSE(isLocked([&] { road.check(store(), owner, guess); }));
    }
    reopen();
    EXPECT_TRUE(isLocked([&] { road.check(store(), owner, "0005"); })) << "the count outlives the restart";
    reopen();
    EXPECT_TRUE(isLocked([&] { road.check(store(), owner, "1111"); })) << "so does the lock";
    // The lock has run out after 300 seconds of the fixture clock, so the right PIN is answered
    // again without any real waiting.
    clock.advanceSeconds(300);
    EXPECT_FALSE(isLocked([&] { road.check(store(), owner, "1111"); }));
}

INSTANTIATE_TEST_SUITE_P(
    EveryRoad, LockOutRoads,
    testing::Values(
        PinRoad{"signInByNumber", true,
                [](CashierRepository &store, const Cashier &, const char *pin) {
                    // signIn reports a lock as a status and does not throw, so it is turned into
                    // PinLockedError here to let one test body serve every road. lockedUntil is
                    // read just in the locked case.
                    const SignInResult result =
                        waitForTask(store.signIn(QStringLiteral("branch-1"), 7, QString::fromLatin1(pin),
                                                 QStringLiteral("register-1")));
                    if (result.status == SignInStatus::locked) {
                        throw PinLockedError(*result.lockedUntil);
                    }
                }},
        PinRoad{"authorisationWithANumber", true,
                [](CashierRepository &store, const Cashier &, const char *pin) {
                    waitForTask(store.authorize(QString::fromLatin1(pin), CashierPermission::voidSale, 7));
                }},
        PinRoad{"signInByPinAlone", false,
                [](CashierRepository &store, const Cashier &, const char *pin) {
                    waitForTask(store.lookUpPin(QString::fromLatin1(pin)));
                }},
        PinRoad{"authorisationByPinAlone", false,
                [](CashierRepository &store, const Cashier &, const char *pin) {
                    waitForTask(store.authorize(QString::fromLatin1(pin), CashierPermission::refund));
                }},
        PinRoad{"onePersonsPin", false,
                [](CashierRepository &store, const Cashier &person, const char *pin) {
                    waitForTask(store.verifyPinOf(person.id, QString::fromLatin1(pin)));
                }}),
    [](const testing::TestParamInfo<PinRoad> &road) { return std::string(road.param.name); });

TEST_F(LockOut, aRightPinForgetsTheFailuresOfItsNumberForGood)
{
    const Cashier owner = make("Dueña", "1111");
    giveNumber(owner, 7);
    const auto signIn = [&](const char *pin) {
        return waitForTask(store().signIn(QStringLiteral("branch-1"), 7, QString::fromLatin1(pin),
                                          QStringLiteral("register-1")));
    };
    for (const char *guess : {"0001", "0002", "0003"}) {
        signIn(guess);
    }
    EXPECT_EQ(signIn("1111").status, SignInStatus::ok);
    reopen();
    // A wrong guess out of five leaves four. Had the three failures before the success been kept,
    // "0004" would be the fourth and leave one.
    EXPECT_EQ(signIn("0004").remainingAttempts, 4) << "a success starts the count afresh";
}

TEST_F(LockOut, tellsAPinThatSeveralPeopleShareFromOneNobodyHas)
{
    const Cashier owner = make("Dueña", "1111");
    const Cashier ana = make("Ana", "2222");
    Json payload = *store().payloadFor(ana.id);
    // The shared PIN has to arrive by event, because the store refuses to give a person a PIN that
    // somebody else already uses.
    payload["pinVerifier"] = verifierOf("1111").toStdString();
    store().applyEvent(incoming(payload, clock.now().plusSeconds(5)));
    const Cashier eva = make("Eva", "3333");

    struct Row
    {
        const char *pin;
        std::optional<QString> who;
        bool shared;
    };
    // A shared PIN and an unknown one both come back without a person; the shared flag is what
    // tells them apart.
    const Row rows[] = {{"1111", std::nullopt, true}, {"3333", eva.id, false}, {"4444", std::nullopt, false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.pin);
        const PinLookup lookup = waitForTask(store().lookUpPin(QString::fromLatin1(row.pin)));
        EXPECT_EQ(lookup.cashier ? std::optional<QString>(lookup.cashier->id) : std::nullopt, row.who);
        EXPECT_EQ(lookup.shared, row.shared);
    }
    EXPECT_FALSE(waitForTask(store().findByPin(QStringLiteral("1111")))) << "nobody signs in with it";
    (void)owner;
}

TEST_F(LockOut, anAdministratorsPinClosesAShiftWithoutCountingAgainstItsCashier)
{
    const Cashier owner = make("Dueña", "1111");
    const Cashier beto = make("Beto", "2222");
    // Turns "nobody" into an empty id for short comparisons, and lets PinLockedError through for
    // isLocked to see.
    const auto closer = [&](const char *pin) {
        const std::optional<Cashier> found =
            waitForTask(store().shiftCloser(beto.id, QString::fromLatin1(pin)));
        return found ? found->id : QString();
    };
    // Six closes are one more than the five failures that lock, so if the owner's PIN counted as a
    // wrong guess for Beto, the check after the loop would find him locked.
    for (int close = 0; close < 6; ++close) {
        EXPECT_EQ(closer("1111"), owner.id) << "close " << close + 1;
    }
    EXPECT_EQ(closer("2222"), beto.id) << "the cashier was never locked by the owner's closes";

    for (const char *guess : {"0001", "0002", "0003", "0004"}) {
        EXPECT_EQ(closer(guess), QString());
    }
    EXPECT_TRUE(isLocked([&] { closer("0005"); }));
    reopen();
    // The lock belongs to Beto's own PIN: after the restart it is still in force for "2222", while
    // the owner's PIN goes through.
    EXPECT_EQ(closer("1111"), owner.id) << "a locked cashier's shift still closes with the owner's PIN";
    EXPECT_TRUE(isLocked([&] { closer("2222"); })) << "but not with the locked cashier's own";
}

TEST_F(LockOut, thePinOnlyLockLeavesEveryPersonNumberItsOwnCountedRoad)
{
    const Cashier owner = make("Dueña", "1111");
    const Cashier eva = make("Eva", "3333");
    giveNumber(owner, 7);
    giveNumber(eva, 8);
    const auto signIn = [&](qint64 number, const char *pin) {
        return waitForTask(store().signIn(QStringLiteral("branch-1"), number, QString::fromLatin1(pin),
                                          QStringLiteral("register-1")))
            .status;
    };
    for (const char *guess : {"0001", "0002", "0003", "0004", "0005"}) {
        // The fifth guess throws; errorOf catches it so that the loop can finish and leave the
        // PIN-only road locked.
        errorOf<PinLockedError>([&] { waitForTask(store().lookUpPin(QString::fromLatin1(guess))); });
    }
    EXPECT_TRUE(isLocked([&] { waitForTask(store().lookUpPin(QStringLiteral("1111"))); }))
        << "a PIN alone stays locked, even the owner's";
    EXPECT_EQ(signIn(7, "1111"), SignInStatus::ok);
    reopen();
    EXPECT_EQ(signIn(7, "1111"), SignInStatus::ok) << "also after a restart";

    // Number 7 has a count of its own, untouched by the five guesses above: four wrong answers,
    // then the lock, which also refuses the right PIN.
    for (const char *guess : {"0001", "0002", "0003", "0004"}) {
        EXPECT_EQ(signIn(7, guess), SignInStatus::wrong);
    }
    EXPECT_EQ(signIn(7, "0005"), SignInStatus::locked);
    EXPECT_EQ(signIn(7, "1111"), SignInStatus::locked);
    EXPECT_EQ(signIn(8, "3333"), SignInStatus::ok) << "another number keeps its road";
}
