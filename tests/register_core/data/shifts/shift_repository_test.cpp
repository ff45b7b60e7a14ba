/*
 * Checks the cash journal of a shift: what is posted to it, how its sum becomes the shift's
 * balance, and how reconcile() posts again what the event log and the cash movements show but the
 * journal lacks. A posting is known by its kind and reference together, which is what lets a live
 * posting and a later reconcile meet without counting a fact twice. Events that name no shift
 * belong to the one that was open at their time, so the tests move the clock between steps. The
 * last test measures the cost of a post.
 */
#include "data/shifts/shift_repository.h"

#include "data/cash/cash_movement_repository.h"
#include "data/events/legacy_shift_close_repair.h"
#include "domain/base/errors.h"
#include "support/test_business_settings.h"
#include "support/test_register_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

// A journal entry cut down to what the tests compare, so that ids and times don't have to be
// predicted.
struct Posting
{
    std::string kind;
    qint64 amount;

    bool operator==(const Posting &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Posting. Without it a failed comparison would print raw bytes.
void PrintTo(const Posting &posting, std::ostream *out)
{
    *out << posting.kind << " " << posting.amount;
}

Json cashSale(const QString &shiftId, qint64 cash)
{
    return Json{{"shiftId", shiftId.toStdString()},
                {"total", cash},
                {"payments", Json::array({Json{{"method", "cash"}, {"amount", cash}}})}};
}

// SQLite calls this while a statement runs, with the counter's address as its argument. It must
// return 0, as any other value interrupts the statement.
int countJournalVmSteps(void *steps)
{
    ++*static_cast<qint64 *>(steps);
    return 0;
}

class ShiftJournal : public ::testing::Test
{
protected:
    std::vector<Posting> postings(const QString &shiftId)
    {
        std::vector<Posting> result;
        for (const JournalEntry &entry : shifts.journal(shiftId)) {
            result.push_back({entry.kind.toStdString(), entry.amount});
        }
        return result;
    }

    // Puts a second between events, so that their order in time is never a tie.
    void tick() { registerDb.clock.advanceSeconds(1); }

    // A shift row as an older version left it: a cached total and no journal.
    void insertLegacyShift(const QString &id, qint64 cashTotal)
    {
        SQLite::Statement insert(registerDb.db(),
                                 "INSERT INTO shifts (id, cashier_id, cashier_name, opened_at, "
                                 "opening_float, cash_total) VALUES (?, 'c', 'Ana', ?, 0, ?)");
        insert.bind(1, id.toStdString());
        insert.bind(2, registerDb.clock.now().toIso().toStdString());
        insert.bind(3, static_cast<int64_t>(cashTotal));
        insert.exec();
    }

    // The database comes first because the repository is built from it, its clock and its ids.
    TestRegisterDatabase registerDb;
    ShiftRepository shifts{registerDb.database, registerDb.clock, registerDb.ids};
    const QString mxn = QStringLiteral("MXN");
};

} // namespace

TEST_F(ShiftJournal, opensWithAnOpeningEntryEvenForAZeroFloat)
{
    const Shift shift = shifts.open(QStringLiteral("c1"), QStringLiteral("Ana"), 0);

    EXPECT_TRUE(shift.isOpen());
    EXPECT_EQ(shift.id, shift.id.toLower());
    // The zero opening is written although post() skips zeros. A shift without any entry is taken
    // for one that has no journal yet and would be given a balance_forward.
    EXPECT_EQ(postings(shift.id), (std::vector<Posting>{{"opening", 0}}));
    EXPECT_EQ(shifts.balance(shift.id), 0);
    ASSERT_TRUE(shifts.currentOpen());
    EXPECT_EQ(shifts.currentOpen()->cashierName, QStringLiteral("Ana"));
}

TEST_F(ShiftJournal, postsEachFactOnceAndSkipsZero)
{
    const Shift shift = shifts.open(QStringLiteral("c1"), QStringLiteral("Ana"), 1000);

    EXPECT_TRUE(shifts.registerCashSale(shift.id, 2500, QStringLiteral("sale-1")));
    // The same kind and reference again: the call answers false and the balance doesn't move.
    EXPECT_FALSE(shifts.registerCashSale(shift.id, 2500, QStringLiteral("sale-1")));
    EXPECT_FALSE(shifts.post(shift.id, 0, QStringLiteral("sale"), QStringLiteral("sale-2")));
    // The same reference under another kind is another fact.
    EXPECT_TRUE(shifts.post(shift.id, -2500, QStringLiteral("void"), QStringLiteral("sale-1")));

    // The void cancels the sale, 1000 + 2500 - 2500, and the cached total in the shift's row
    // follows the journal.
    EXPECT_EQ(postings(shift.id), (std::vector<Posting>{{"opening", 1000}, {"sale", 2500}, {"void", -2500}}));
    EXPECT_EQ(shifts.balance(shift.id), 1000);
    EXPECT_EQ(registerDb.scalar("SELECT cash_total FROM shifts"), 1000);
    EXPECT_TRUE(shifts.hasEntry(QStringLiteral("sale"), QStringLiteral("sale-1")));
    EXPECT_FALSE(shifts.hasEntry(QStringLiteral("sale"), QStringLiteral("sale-2")));
}

TEST_F(ShiftJournal, aShiftWithoutJournalStartsFromItsCachedTotal)
{
    insertLegacyShift(QStringLiteral("old"), 5000);
    registerDb.clock.advanceSeconds(60);
    // Before the first journal use: it is already in the cached total.
    registerDb.record(EventType::saleRecorded, cashSale(QStringLiteral("old"), 700));
    registerDb.clock.advanceSeconds(60);

    // The first use of the journal starts it with the cached 5000 as balance_forward. From then on
    // only later events may be added, since earlier ones are already inside that sum.
    EXPECT_EQ(shifts.balance(QStringLiteral("old")), 5000);
    EXPECT_EQ(postings(QStringLiteral("old")), (std::vector<Posting>{{"balance_forward", 5000}}));

    registerDb.clock.advanceSeconds(60);
    registerDb.record(EventType::saleRecorded, cashSale(QStringLiteral("old"), 300));
    // Only the sale of 300 is posted. Counting the 700 as well would give 6000 instead of 5300.
    EXPECT_EQ(shifts.reconcile(QStringLiteral("old"), mxn), 1);
    EXPECT_EQ(shifts.balance(QStringLiteral("old")), 5300);
}

TEST_F(ShiftJournal, reconcileRepostsWhatTheLogSaysIsMissing)
{
    // Recorded before the shift opens and under another shift's id, so it must not show up below.
    registerDb.record(EventType::saleRecorded, cashSale(QStringLiteral("any"), 111));
    tick();
    const Shift shift = shifts.open(QStringLiteral("c1"), QStringLiteral("Ana"), 1000);

    tick();
    const Event sale = registerDb.record(EventType::saleRecorded, cashSale(shift.id, 2000));
    tick();
    registerDb.record(EventType::saleRecorded, cashSale(QStringLiteral("other-shift"), 999));
    tick();
    // A card payment puts no cash in the drawer, so this sale leaves no posting.
    registerDb.record(EventType::saleRecorded,
                      Json{{"shiftId", shift.id.toStdString()},
                           {"payments", Json::array({Json{{"method", "card"}, {"amount", 800}}})}});
    tick();
    // A void names only the sale's event. The amount to take back comes from that sale, and so the
    // void below, whose sale isn't in the log, posts nothing.
    registerDb.record(EventType::saleVoided, Json{{"saleEventId", sale.id().toStdString()}});
    tick();
    registerDb.record(EventType::saleVoided, Json{{"saleEventId", "not-in-this-log"}});
    tick();
    // Refunds and credit payments carry no shift id and are matched by their time. The fraction is
    // cut, so 150.7 posts -150; the refund to credit after it moves no cash.
    registerDb.record(EventType::saleRefunded, Json{{"saleEventId", "x"}, {"cashAmount", 150.7}});
    tick();
    registerDb.record(EventType::saleRefunded, Json{{"saleEventId", "x"}, {"creditAmount", 400}});
    tick();
    registerDb.record(EventType::creditPayment,
                      Json{{"customerId", "k"}, {"amount", 600}, {"method", "cash"}});
    tick();
    registerDb.record(EventType::creditPayment,
                      Json{{"customerId", "k"}, {"amount", 600}, {"method", "card"}});
    tick();
    // A credit payment without a method isn't taken as cash, unlike a sale's payment without one.
    registerDb.record(EventType::creditPayment, Json{{"customerId", "k"}, {"amount", 600}});
    tick();
    const TestBusinessSettings business(registerDb);
    CashMovementRepository movements(registerDb.database, shifts, business.settings, registerDb.clock,
                                     registerDb.ids);
    const CashMovement drop =
        movements.record(300, CashMovementReason::safeDrop, shift.id, CashMovementType::withdrawal);
    // A deposit in dollars, which must stay out of the reconciliation of the peso drawer.
    movements.record(5000, CashMovementReason::changeFund, shift.id, CashMovementType::deposit,
                     QStringLiteral("USD"));
    // Lose every posting but the opening, as a crash between recording and posting would.
    registerDb.db().exec("DELETE FROM cash_journal WHERE kind <> 'opening'");
    // Sets the cached total back to the float, to match a journal that now holds only the opening.
    registerDb.db().exec("UPDATE shifts SET cash_total = opening_float");
    tick();
    // The cancellation is made after the first deletion and its own posting is then deleted too,
    // so that reconcile() has to restore both the movement and its reversal.
    movements.cancel(drop.id);
    registerDb.db().exec("DELETE FROM cash_journal WHERE kind = 'movement_cancel'");

    const std::vector<Posting> expected{{"opening", 1000},       {"sale", 2000},          {"void", -2000},
                                        {"refund", -150},        {"credit_payment", 600}, {"movement", -300},
                                        {"movement_cancel", 300}};
    // Six entries return and the opening was still there. The second run adds none, so reconciling
    // can be repeated at will.
    EXPECT_EQ(shifts.reconcile(shift.id, mxn), 6);
    EXPECT_EQ(postings(shift.id), expected);
    EXPECT_EQ(shifts.reconcile(shift.id, mxn), 0);
    EXPECT_EQ(postings(shift.id), expected);
    // The sale and its void cancel out, as do the withdrawal and its cancellation, which leaves
    // 1450.
    EXPECT_EQ(registerDb.scalar("SELECT cash_total FROM shifts"), 1000 - 150 + 600);
}

TEST_F(ShiftJournal, aClosedShiftReconcilesOnlyItsOwnWindow)
{
    const Shift shift = shifts.open(QStringLiteral("c1"), QStringLiteral("Ana"), 0);
    registerDb.clock.advanceSeconds(1);
    registerDb.record(EventType::saleRecorded, cashSale(shift.id, 400));
    registerDb.clock.advanceSeconds(1);
    shifts.close(shift.id, 0);
    registerDb.clock.advanceSeconds(1);
    // Paid a second after the close. With no shift id only its time places it, and that lies
    // outside the shift, so just the sale of 400 is posted.
    registerDb.record(EventType::creditPayment,
                      Json{{"customerId", "k"}, {"amount", 600}, {"method", "cash"}});

    EXPECT_EQ(shifts.reconcile(shift.id, mxn), 1);
    EXPECT_EQ(postings(shift.id), (std::vector<Posting>{{"opening", 0}, {"sale", 400}}));
    // An unknown shift gives 0 here, whereas close() throws for one.
    EXPECT_EQ(shifts.reconcile(QStringLiteral("missing"), mxn), 0);
}

TEST_F(ShiftJournal, aLivePostingAndALaterReconcileCountTheSaleOnce)
{
    const Shift shift = shifts.open(QStringLiteral("c1"), QStringLiteral("Ana"), 0);
    registerDb.clock.advanceSeconds(1);
    const Event sale = registerDb.record(EventType::saleRecorded, cashSale(shift.id, 900));
    // The event's id is the reference. reconcile() looks for the same one, so posting the sale
    // live under another reference would count it twice.
    shifts.registerCashSale(shift.id, ShiftRepository::saleCashEffect(sale.payload(), mxn), sale.id());

    EXPECT_EQ(shifts.reconcile(shift.id, mxn), 0);
    EXPECT_EQ(shifts.balance(shift.id), 900);
}

TEST_F(ShiftJournal, closeStoresExpectedAndDifference)
{
    const Shift shift = shifts.open(QStringLiteral("c1"), QStringLiteral("Ana"), 1000);
    shifts.registerCashSale(shift.id, 4000, QStringLiteral("s1"));
    registerDb.clock.advanceSeconds(3600);

    // Expected is 1000 + 4000 = 5000. The difference is counted less expected, 200 here, so a
    // surplus is positive and a shortage negative.
    const Shift closed = shifts.close(shift.id, 5200);

    EXPECT_FALSE(closed.isOpen());
    EXPECT_EQ(closed.closedAt, registerDb.clock.now());
    EXPECT_EQ(closed.expectedCash, 5000);
    EXPECT_EQ(closed.countedCash, 5200);
    EXPECT_EQ(registerDb.scalar("SELECT difference FROM shifts"), 200);
    EXPECT_FALSE(shifts.currentOpen());
}

TEST_F(ShiftJournal, refusesToCloseAnUnknownOrAClosedShift)
{
    try {
        shifts.close(QStringLiteral("nope"), 0);
        FAIL() << "closed a shift that does not exist";
    } catch (const StateError &error) {
        EXPECT_EQ(error.userMessage(), QStringLiteral("No existe el turno nope"));
    }

    const Shift shift = shifts.open(QStringLiteral("c1"), QStringLiteral("Ana"), 1000);
    shifts.close(shift.id, 900);
    registerDb.clock.advanceSeconds(60);
    try {
        // The refused second close must not touch the first count: 900 stays, with 900 - 1000 =
        // -100.
        shifts.close(shift.id, 5000);
        FAIL() << "closed a shift twice";
    } catch (const StateError &error) {
        EXPECT_TRUE(error.userMessage().contains(QStringLiteral("ya estaba cerrado"))) << error.what();
    }
    EXPECT_EQ(registerDb.scalar("SELECT counted_cash FROM shifts"), 900);
    EXPECT_EQ(registerDb.scalar("SELECT difference FROM shifts"), -100);
}

TEST_F(ShiftJournal, findsTheShiftOpenAtAnInstant)
{
    const Timestamp start = registerDb.clock.now();
    const Shift first = shifts.open(QStringLiteral("c1"), QStringLiteral("Ana"), 0);
    registerDb.clock.advanceSeconds(100);
    shifts.close(first.id, 0);
    const Timestamp firstClosed = registerDb.clock.now();
    registerDb.clock.advanceSeconds(100);
    const Shift second = shifts.open(QStringLiteral("c2"), QStringLiteral("Luis"), 0);

    struct Row
    {
        const char *name;
        Timestamp at;
        std::optional<QString> expected;
    };
    // Both ends belong to the shift: its opening instant and its closing instant find it. The
    // first runs from 0 to 100 seconds and the second starts at 200, so 150 finds none. An open
    // shift has no end and matches any later time.
    const Row rows[] = {
        {"before any shift", start.plusSeconds(-1), std::nullopt},
        {"at the opening", start, first.id},
        {"at the close", firstClosed, first.id},
        {"between shifts", firstClosed.plusSeconds(50), std::nullopt},
        {"while the second is open", registerDb.clock.now().plusSeconds(5000), second.id},
    };
    // The lookup is a function that can be handed to other code, as the repair of old closes does,
    // and it must answer as idAt() does.
    const ShiftLookup lookup = shifts.lookup();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(shifts.idAt(row.at), row.expected);
        EXPECT_EQ(lookup(row.at), row.expected);
    }
    ASSERT_TRUE(shifts.currentOpen());
    EXPECT_EQ(shifts.currentOpen()->id, second.id);
}

TEST_F(ShiftJournal, completesPendingLegacyClosesWithItsShifts)
{
    const Shift shift = shifts.open(QStringLiteral("c1"), QStringLiteral("Ana"), 0);
    registerDb.clock.advanceSeconds(10);
    const Event close =
        registerDb.record(EventType::shiftClosed,
                          Json::parse(R"({"shiftId":"","counts":[{"currency":"MXN","countedCash":500}]})"));

    // The repair asks the lookup which shift was open at the event's time and writes that id into
    // the stored payload. It returns how many events it completed.
    EXPECT_EQ(repairLegacyShiftCloses(registerDb.events, shifts.lookup()), 1);
    SQLite::Statement query(registerDb.db(), "SELECT payload FROM events WHERE id = ?");
    query.bind(1, close.id().toStdString());
    ASSERT_TRUE(query.executeStep());
    EXPECT_EQ(Json::parse(query.getColumn(0).getString()).value("shiftId", ""), shift.id.toStdString());
}

TEST_F(ShiftJournal, readsARecoveredShiftFromItsDerivedTotal)
{
    // The row has a total but no journal, and currentOpen() reports that total as it stands.
    insertLegacyShift(QStringLiteral("rebuilt"), 7300);
    registerDb.db().exec("UPDATE shifts SET recovered = 1");

    const std::optional<Shift> shift = shifts.currentOpen();
    ASSERT_TRUE(shift);
    EXPECT_TRUE(shift->recovered);
    EXPECT_EQ(shift->cashTotal, 7300);
}

// A shift's total grows with each post instead of being summed again: the sale that ends a long
// shift, and each one a rebuild replays, costs what the shift's first sale did.
TEST_F(ShiftJournal, aPostCostsTheSameInALongShiftAndTheTotalStaysTheJournalsSum)
{
    const Shift shift = shifts.open(QStringLiteral("c1"), QStringLiteral("Ana"), 1000);
    qint64 steps = 0;
    const auto stepsOfPost = [&](int n) {
        steps = 0;
        // With an interval of 1 SQLite reports about every instruction it runs. The handler is set
        // for this one post and removed straight after, so the other queries don't count and
        // SQLite keeps no pointer to steps.
        sqlite3_progress_handler(registerDb.db().getHandle(), 1, countJournalVmSteps, &steps);
        // Each post has its own reference, since a repeated one would be refused. The amounts vary
        // from 100 to 106, so that a wrong total is less likely to match by chance.
        EXPECT_TRUE(shifts.registerCashSale(shift.id, 100 + n % 7, QStringLiteral("venta-%1").arg(n)));
        sqlite3_progress_handler(registerDb.db().getHandle(), 0, nullptr, nullptr);
        return steps;
    };
    qint64 expected = 1000;
    qint64 early = 0;
    qint64 late = 0;
    for (int n = 1; n <= 3000; ++n) {
        const qint64 spent = stepsOfPost(n);
        expected += 100 + n % 7;
        if (n == 10) {
            early = spent;
        }
        late = spent;
    }
    // Instructions are counted rather than time, so the machine's load doesn't matter. Summing the
    // journal anew would make the 3000th post far dearer than the 10th; the factor of two leaves
    // room for small variations.
    EXPECT_LT(late, early * 2) << "steps of the 10th post: " << early << ", of the 3000th: " << late;
    // A running total could drift from the journal, so the balance and the cached column are both
    // held against a sum kept by the test itself.
    EXPECT_EQ(shifts.balance(shift.id), expected);
    EXPECT_EQ(registerDb.scalar("SELECT cash_total FROM shifts"), expected);
}
