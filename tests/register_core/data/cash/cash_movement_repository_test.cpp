/*
 * Checks how drawer movements are recorded, cancelled, summed and limited for a shift. A movement
 * in the primary currency is stored and also posted to the shift's cash journal with its sign,
 * while a foreign one is kept apart and balanced from the movements alone. The tests therefore
 * compare both sides: the movement repository's balances and the journal read through the shift
 * repository. Amounts are integers in hundredths, and most tests start from an open shift with a
 * float of 10000. A controllable clock supplies the times used for ordering and cancellation.
 */
#include "data/cash/cash_movement_repository.h"

#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "domain/base/errors.h"
#include "domain/cash/currency_catalog.h"
#include "support/test_register_database.h"

#include <gtest/gtest.h>

namespace {

class CashMovements : public ::testing::Test
{
protected:
    // The shift is opened in the initializer list, which works only because registerDb and shifts
    // are declared above it. Moving shift higher among the members would use them before they are
    // constructed.
    CashMovements()
        : shift(shifts.open(QStringLiteral("c1"), QStringLiteral("Ana"), 10000))
    {
        settings.migrate();
    }

    void setMaximum(const char *currency, std::optional<qint64> maxInDrawer)
    {
        // The second limit stays at 50000 in each call, so passing nullopt for maxInDrawer still
        // saves a rule for the currency, just one without a drawer maximum.
        settings.saveCashRules(CashRules{false, {{QString::fromLatin1(currency), {maxInDrawer, 50000}}}});
    }

    qint64 journalRows(const char *kind)
    {
        SQLite::Statement query(registerDb.db(), "SELECT count(*) FROM cash_journal WHERE kind = ?");
        query.bind(1, kind);
        // A count(*) query yields exactly one row even when nothing matches, so the step's result
        // needs no check.
        query.executeStep();
        return query.getColumn(0).getInt64();
    }

    TestRegisterDatabase registerDb;
    CurrencyCatalog formatting;
    BusinessSettingsRepository settings{registerDb.database, std::nullopt, formatting, registerDb.clock,
                                        registerDb.ids};
    ShiftRepository shifts{registerDb.database, registerDb.clock, registerDb.ids};
    CashMovementRepository movements{registerDb.database, shifts, settings, registerDb.clock, registerDb.ids};
    Shift shift;
};

} // namespace

TEST_F(CashMovements, aPrimaryWithdrawalPostsToTheJournal)
{
    const CashMovement drop =
        movements.record(500, CashMovementReason::safeDrop, shift.id, CashMovementType::withdrawal,
                         std::nullopt, QStringLiteral("  Caja fuerte "));

    EXPECT_EQ(drop.currency, QStringLiteral("MXN"));
    EXPECT_EQ(drop.reference, QStringLiteral("Caja fuerte"));
    // 10000 of float less the 500 withdrawn. The movement keeps a positive amount with a type, and
    // the minus sign appears only in the journal entry, which points back to the movement by its
    // id.
    EXPECT_EQ(movements.balance(shift.id), 9500);
    EXPECT_EQ(shifts.journal(shift.id).back(),
              (JournalEntry{-500, registerDb.clock.now(), QStringLiteral("movement"), drop.id}));
    const std::optional<CashMovement> stored = movements.byId(drop.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->reason, CashMovementReason::safeDrop);
    EXPECT_EQ(stored->reference, QStringLiteral("Caja fuerte"));
    EXPECT_FALSE(stored->eventId);
}

TEST_F(CashMovements, foreignCashIsBalancedApartFromTheJournal)
{
    movements.record(2000, CashMovementReason::changeFund, shift.id, CashMovementType::deposit,
                     QStringLiteral("USD"), QStringLiteral("   "));
    const CashMovement out = movements.record(300, CashMovementReason::other, shift.id,
                                              CashMovementType::withdrawal, QStringLiteral("USD"));
    movements.record(100, CashMovementReason::other, shift.id, CashMovementType::withdrawal,
                     QStringLiteral("EUR"));
    // Cancelling takes the 300 out of the sums, so USD goes back to 2000 and its withdrawals to 0.
    movements.cancel(out.id);

    EXPECT_EQ(movements.balance(shift.id, QStringLiteral("USD")), 2000);
    // A foreign balance may go below zero: nothing was deposited in EUR before the 100 was taken
    // out.
    EXPECT_EQ(movements.balance(shift.id, QStringLiteral("EUR")), -100);
    EXPECT_EQ(movements.balance(shift.id), 10000);
    EXPECT_EQ(journalRows("movement") + journalRows("movement_cancel"), 0);
    // The primary currency leads although it has no movements here. EUR then comes before USD even
    // though USD was recorded first, so the list does not follow recording order.
    EXPECT_EQ(movements.currenciesOf(shift.id),
              (QStringList{QStringLiteral("MXN"), QStringLiteral("EUR"), QStringLiteral("USD")}));
    const CashDrawerSummary usd = movements.summary(shift.id, QStringLiteral("USD"));
    EXPECT_EQ(usd.deposits, 2000);
    EXPECT_EQ(usd.withdrawals, 0);
    EXPECT_EQ(usd.openingFloat, 0);
    EXPECT_EQ(usd.fromSales, 0);
}

TEST_F(CashMovements, refusesNothingToMoveAndWritesNothing)
{
    // Direction comes from the movement type, so a negative amount is refused just like zero
    // instead of being taken as a withdrawal.
    for (const qint64 amount : {0LL, -5LL}) {
        SCOPED_TRACE(amount);
        try {
            movements.record(amount, CashMovementReason::other, shift.id, CashMovementType::deposit);
            // Reached only if record() did not throw. FAIL() returns from the test, so a later
            // amount is not tried after a failure.
            FAIL() << "recorded an empty movement";
        } catch (const ArgumentError &error) {
            EXPECT_EQ(error.argumentName(), QStringLiteral("amount"));
            EXPECT_EQ(error.userMessage(), QStringLiteral("Un movimiento de caja mueve más que cero"));
        }
    }
    EXPECT_EQ(registerDb.scalar("SELECT count(*) FROM cash_movements"), 0);
}

TEST_F(CashMovements, aShortCountRecordsTheShortageAndTheCutShowsIt)
{
    struct Row
    {
        const char *name;
        qint64 counted;
        std::optional<qint64> shortage;
    };
    const Row rows[] = {{"short", 9500, 500}, {"exact", 10000, std::nullopt}, {"over", 10500, std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Shift open = shifts.open(QStringLiteral("c1"), QStringLiteral("Ana"), 10000);
        // Only a count below the expected cash yields a movement: 10000 expected and 9500 counted
        // gives a shortage of 500. An exact or higher count gives nullopt, and a surplus is not
        // recorded as a movement.
        const std::optional<CashMovement> shortage = movements.recordShortage(row.counted, open.id);
        EXPECT_EQ(shortage.has_value(), row.shortage.has_value());
        if (shortage) {
            EXPECT_EQ(shortage->amount, *row.shortage);
            EXPECT_EQ(shortage->reason, CashMovementReason::shortage);
            EXPECT_EQ(shortage->type, CashMovementType::withdrawal);
            EXPECT_EQ(shifts.journal(open.id).back().kind, QStringLiteral("shortage"));
            // The shortage is withdrawn from the drawer, so the balance comes down to what was
            // counted.
            EXPECT_EQ(movements.balance(open.id), row.counted);
        }
    }
}

TEST_F(CashMovements, closingAfterAShortageKeepsWhatTheDrawerShouldHaveHeld)
{
    // This posts -1000 and brings the running balance to 9000. The close must still expect 10000,
    // because measuring against the lowered balance would give a difference of 0 and hide the
    // loss; the stored difference is 9000 - 10000 = -1000.
    movements.recordShortage(9000, shift.id);
    const Shift closed = shifts.close(shift.id, 9000);

    EXPECT_EQ(closed.expectedCash, 10000);
    EXPECT_EQ(closed.countedCash, 9000);
    EXPECT_EQ(closed.cashTotal, 9000);
    EXPECT_EQ(registerDb.scalar("SELECT difference FROM shifts"), -1000);
}

TEST_F(CashMovements, aCancelledShortagePostsItsOppositeAndNeitherCountsAtTheCut)
{
    // Dereferencing is valid because 9000 is below the 10000 float, so a shortage is certain to be
    // returned.
    const CashMovement shortage = *movements.recordShortage(9000, shift.id);
    // Moves the clock so that the cancellation time differs from the recording time and the checks
    // below can tell them apart.
    registerDb.clock.advanceSeconds(5);
    const CashMovement cancelled = movements.cancel(shortage.id);

    EXPECT_EQ(cancelled.cancelledAt, registerDb.clock.now());
    // A cancelled movement keeps its row but weighs nothing in sums, which is how it drops out of
    // the totals.
    EXPECT_EQ(cancelled.signedAmount(), 0);
    const std::vector<JournalEntry> journal = shifts.journal(shift.id);
    // The journal is append-only here: the -1000 entry stays and a +1000 entry of its own kind
    // follows it. Together they cancel out, so both the balance and the cash expected at close are
    // 10000.
    ASSERT_EQ(journal.size(), 3U);
    EXPECT_EQ(journal[1].kind, QStringLiteral("shortage"));
    EXPECT_EQ(journal[1].amount, -1000);
    EXPECT_EQ(journal[2].kind, QStringLiteral("shortage_cancel"));
    EXPECT_EQ(journal[2].amount, 1000);
    EXPECT_EQ(journal[2].at, registerDb.clock.now());
    EXPECT_EQ(shifts.expectedForClose(shift.id), 10000);
    EXPECT_EQ(movements.balance(shift.id), 10000);
    EXPECT_EQ(movements.ofShift(shift.id).front().cancelledAt, registerDb.clock.now());
}

TEST_F(CashMovements, refusesToCancelTwiceOrWhatDoesNotExist)
{
    const CashMovement loan =
        movements.record(700, CashMovementReason::loan, shift.id, CashMovementType::withdrawal);
    movements.cancel(loan.id);
    struct Row
    {
        QString id;
        QString message;
    };
    // The two refusals share the StateError type and differ only in message, so the text is what
    // tells a repeated cancel from an unknown id.
    const Row rows[] = {{loan.id, QStringLiteral("El movimiento %1 ya estaba cancelado").arg(loan.id)},
                        {QStringLiteral("nope"), QStringLiteral("No existe el movimiento nope")}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.id.toStdString());
        try {
            movements.cancel(row.id);
            FAIL() << "cancelled";
        } catch (const StateError &error) {
            EXPECT_EQ(error.userMessage(), row.message);
        }
    }
    // One row comes from the first, valid cancel. A second would mean that a refused cancel had
    // returned the 700 to the drawer again.
    EXPECT_EQ(journalRows("movement_cancel"), 1);
}

TEST_F(CashMovements, aFailedJournalPostingLeavesNoMovement)
{
    // Without the table the journal insert must fail. The movement row has to disappear with it,
    // since a stored movement lacking its posting would make the two records disagree.
    registerDb.db().exec("DROP TABLE cash_journal");
    EXPECT_ANY_THROW(
        movements.record(500, CashMovementReason::safeDrop, shift.id, CashMovementType::withdrawal));
    EXPECT_EQ(registerDb.scalar("SELECT count(*) FROM cash_movements"), 0);
}

TEST_F(CashMovements, keepsTheEventIdsOfTheRecordingAndTheCancel)
{
    const CashMovement drop =
        movements.record(500, CashMovementReason::safeDrop, shift.id, CashMovementType::withdrawal);
    movements.attachEvent(drop.id, QStringLiteral("ev-1"));
    // Cancelling between the two attachments shows that it leaves the recording's event id in
    // place, and that the cancel's id goes to a separate field.
    movements.cancel(drop.id);
    movements.attachCancelEvent(drop.id, QStringLiteral("ev-2"));

    const CashMovement stored = *movements.byId(drop.id);
    EXPECT_EQ(stored.eventId, QStringLiteral("ev-1"));
    EXPECT_EQ(stored.cancelEventId, QStringLiteral("ev-2"));
}

TEST_F(CashMovements, listsTheShiftsMovementsNewestFirst)
{
    const CashMovement first =
        movements.record(100, CashMovementReason::other, shift.id, CashMovementType::deposit);
    // Gives the two movements different times, so newest first has a definite answer.
    registerDb.clock.advanceSeconds(1);
    const CashMovement second =
        movements.record(200, CashMovementReason::other, shift.id, CashMovementType::deposit);
    // Belongs to another shift id, so it must be missing from the list below.
    movements.record(300, CashMovementReason::other, QStringLiteral("another"), CashMovementType::deposit);

    const std::vector<CashMovement> listed = movements.ofShift(shift.id);
    ASSERT_EQ(listed.size(), 2U);
    EXPECT_EQ(listed[0].id, second.id);
    EXPECT_EQ(listed[1].id, first.id);
}

TEST_F(CashMovements, summarisesThePrimaryDrawer)
{
    shifts.registerCashSale(shift.id, 4000, QStringLiteral("sale-1"));
    movements.record(1500, CashMovementReason::changeFund, shift.id, CashMovementType::deposit);
    movements.record(700, CashMovementReason::safeDrop, shift.id, CashMovementType::withdrawal);

    // Sales and the opening float are reported apart from deposits, although all of them add to
    // the same drawer.
    const CashDrawerSummary summary = movements.summary(shift.id, QStringLiteral("MXN"));
    EXPECT_EQ(summary.openingFloat, 10000);
    EXPECT_EQ(summary.deposits, 1500);
    EXPECT_EQ(summary.withdrawals, 700);
    EXPECT_EQ(summary.fromSales, 4000);
}

TEST_F(CashMovements, readsTheDrawerMaximumFromThePrimaryCurrencysCashRule)
{
    // With no cash rule saved yet, there is no maximum to pass.
    EXPECT_FALSE(movements.limitStatus(shift.id).exceeded());
    EXPECT_FALSE(movements.cashSalesBlocked(shift.id));

    // The drawer holds the 100.00 float.
    struct Row
    {
        const char *name;
        const char *currency;
        std::optional<qint64> maxInDrawer;
        bool exceeded;
    };
    const Row rows[] = {
        {"only a maximum after the cut", "MXN", std::nullopt, false},
        {"another currency's maximum", "USD", 9999, false},
        {"at the maximum", "MXN", 10000, false},
        {"over the maximum", "MXN", 9999, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        setMaximum(row.currency, row.maxInDrawer);
        const CashLimitStatus status = movements.limitStatus(shift.id);
        EXPECT_EQ(status.exceeded(), row.exceeded);
        // The limit is passed only strictly above the maximum: 10000 against 10000 is allowed,
        // while against 9999 it is exceeded by 1. When it is not exceeded the excess reads 0.
        EXPECT_EQ(status.excess(), row.exceeded ? 1 : 0);
        EXPECT_EQ(movements.cashSalesBlocked(shift.id), row.exceeded)
            << "passing the maximum stops cash sales";
    }
}

TEST_F(CashMovements, theOldDrawerLimitRowNoLongerLimits)
{
    // The drawer's 10000 is far above this row's 10, so both checks would turn true if the table
    // were still consulted.
    registerDb.db().exec(
        "INSERT OR REPLACE INTO cash_settings (id, max_cash, block_cash_sales) VALUES (1, 10, 1)");
    EXPECT_FALSE(movements.limitStatus(shift.id).exceeded());
    EXPECT_FALSE(movements.cashSalesBlocked(shift.id));
}

TEST(CashMovementCurrency, isTheStoredPrimaryOrMxn)
{
    TestRegisterDatabase registerDb;
    CurrencyCatalog formatting;
    const BusinessSettingsRepository settings(registerDb.database, std::nullopt, formatting, registerDb.clock,
                                              registerDb.ids);
    ShiftRepository shifts(registerDb.database, registerDb.clock, registerDb.ids);
    // Runs before money_settings exists, as the plain CREATE TABLE below would fail otherwise. A
    // missing table and an empty one both fall back to MXN.
    EXPECT_EQ(CashMovementRepository(registerDb.database, shifts, settings, registerDb.clock, registerDb.ids)
                  .primaryCurrency(),
              QStringLiteral("MXN"));

    registerDb.db().exec("CREATE TABLE money_settings (id INTEGER PRIMARY KEY, primary_currency TEXT)");
    EXPECT_EQ(CashMovementRepository(registerDb.database, shifts, settings, registerDb.clock, registerDb.ids)
                  .primaryCurrency(),
              QStringLiteral("MXN"));

    registerDb.db().exec("INSERT INTO money_settings VALUES (1, 'USD')");
    // A repository is built anew for each state of the table, so the result does not depend on
    // whether the currency is read at construction or later.
    CashMovementRepository inDollars(registerDb.database, shifts, settings, registerDb.clock, registerDb.ids);
    EXPECT_EQ(inDollars.primaryCurrency(), QStringLiteral("USD"));
    const Shift shift = shifts.open(QStringLiteral("c"), QStringLiteral("Ana"), 0);
    inDollars.record(300, CashMovementReason::other, shift.id, CashMovementType::deposit);
    // The movement named no currency, so it took USD as primary and was posted to the shift's
    // journal: 0 of float plus 300.
    EXPECT_EQ(shifts.balance(shift.id), 300);
}
