/*
 * Checks that opening and closing a shift each happen as one unit across the shift, its cash
 * movements, the event log and the drawer. Triggers that refuse a chosen write make the unit fail
 * at different depths, and the tests then look for anything left behind. The fixture also collects
 * the event log's signals, since an event may be announced only after its unit has been committed.
 */
#include "data/shifts/shift_recorder.h"

#include "data/cash/cash_movement_repository.h"
#include "data/currencies/currency_repository.h"
#include "data/drawer/drawer_repository.h"
#include "data/events/event_log.h"
#include "domain/base/errors.h"
#include "support/sale_test_register.h"

#include <gtest/gtest.h>

namespace {

struct ShiftRecorderTest : ::testing::Test
{
    ShiftRecorderTest()
    {
        // Keeps the keys in the order of the signals, so a test can check both which events were
        // announced and which came first.
        QObject::connect(&shop.reg->eventLog(), &EventLog::recorded,
                         [this](const Event &event) { signalled << eventTypeKey(event.type()); });
        ana.id = QStringLiteral("c-ana");
        ana.name = QStringLiteral("Ana");
        ana.role = CashierRole::cashier;
    }

    // Builds a new recorder on each call over the register's own stores, so a retry in a test
    // depends only on what the stores hold.
    ShiftRecorder recorder()
    {
        Register &reg = *shop.reg;
        return ShiftRecorder(ShiftStores{reg.eventLog(), reg.recorder(), reg.shifts(), reg.cashMovements(),
                                         reg.currencies(), reg.drawer(), reg.currencyCatalog()});
    }

    // A close that counts one 200-peso bill, so a float of 500 pesos comes out 300 short.
    ShiftToClose shortClose()
    {
        DrawerCount drawer(shop.reg->currencies().readCurrencies().primary, 50000);
        // setPieces() takes one of the currency's own denominations, so the 200-peso bill is
        // looked up by its value in cents. The other denominations are left without pieces.
        for (const Denomination &denomination : drawer.currency().denominations) {
            if (denomination.value == 20000) {
                drawer.setPieces(denomination, 1);
            }
        }
        return ShiftToClose{{drawer}, QStringLiteral("Faltó cambio"), 20000, {}};
    }

    qint64 count(const std::string &sql) { return shop.scalar(sql); }

    // Makes the database refuse one write, as a full disk or a broken file would.
    void refuse(const std::string &name, const std::string &when)
    {
        // RAISE(ABORT) undoes only the refused statement and leaves the transaction open with its
        // earlier writes. Taking those back is therefore up to the recorder's unit, which is what
        // the tests examine. The trigger stays until the test drops it by name.
        shop.reg->database().connection().exec("CREATE TRIGGER " + name + " " + when
                                               + " BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
    }

    SaleTestRegister shop;
    Cashier ana;
    QStringList signalled;
};

} // namespace

TEST_F(ShiftRecorderTest, aCloseWritesItsShortageTheCloseItsEventAndTheDrawerTogether)
{
    const Shift shift = recorder().open(ana, 50000);
    // Gives the close a pause to clear, and the signals of the opening are then dropped so that
    // only those of the close are compared.
    shop.reg->drawer().pause(ana.id, ana.name, shift.id);
    signalled.clear();

    const ClosedShift closed = recorder().close(shift, shortClose(), ana);

    ASSERT_TRUE(closed.shortage.has_value());
    // 50000 expected less 20000 counted. The close event still states 50000 as expected, although
    // the shortage was recorded before it.
    EXPECT_EQ(closed.shortage->amount, 30000);
    EXPECT_FALSE(shop.reg->shifts().currentOpen().has_value());
    EXPECT_EQ(closed.closed.countedCash, 20000);
    EXPECT_EQ(closed.event.payload()["expectedCash"], 50000);
    EXPECT_EQ(shop.reg->drawer().knownBalance(), (std::map<QString, qint64>{{QStringLiteral("MXN"), 20000}}));
    EXPECT_FALSE(shop.reg->drawer().readPause().has_value());
    EXPECT_EQ(signalled, (QStringList{"register.cash_movement", "shift.closed"}))
        << "both events are announced once the unit committed";
}

TEST_F(ShiftRecorderTest, aCloseThatFailsAnywhereLeavesTheShiftAsItWas)
{
    struct Row
    {
        const char *name;
        const char *when;
    };
    // Each row fails later than the one before, so there is more to take back: first the shortage
    // alone, then the shortage and the close, and last the close's event as well.
    const Row rows[] = {
        {"the shortage's event", "BEFORE INSERT ON events WHEN NEW.type = 'register.cash_movement'"},
        {"the close's event, after the shortage and the close", "BEFORE INSERT ON events WHEN NEW.type = "
                                                                "'shift.closed'"},
        {"the drawer left, after the event", "BEFORE INSERT ON drawer_balance"},
    };
    const Shift shift = recorder().open(ana, 50000);
    // 77700 is neither the float nor the counted cash, so a drawer balance changed by the failed
    // close can't pass for the old one.
    shop.reg->drawer().setBalance({{QStringLiteral("MXN"), 77700}}, QStringLiteral("Luz"));
    shop.reg->drawer().pause(ana.id, ana.name, shift.id);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const qint64 events = count("SELECT count(*) FROM events");
        const qint64 drawn = count("SELECT value FROM sequence_counter");
        signalled.clear();
        refuse("refused", row.when);

        EXPECT_ANY_THROW(recorder().close(shift, shortClose(), ana));

        ASSERT_TRUE(shop.reg->shifts().currentOpen().has_value());
        EXPECT_EQ(shop.reg->shifts().currentOpen()->id, shift.id);
        EXPECT_EQ(count("SELECT count(*) FROM cash_movements"), 0) << "no shortage";
        EXPECT_EQ(shop.reg->shifts().balance(shift.id), 50000);
        EXPECT_EQ(count("SELECT count(*) FROM events"), events);
        EXPECT_EQ(shop.reg->drawer().knownBalance(),
                  (std::map<QString, qint64>{{QStringLiteral("MXN"), 77700}}));
        EXPECT_TRUE(shop.reg->drawer().readPause().has_value());
        EXPECT_TRUE(signalled.isEmpty()) << "nothing is announced that did not stay";
        EXPECT_EQ(count("SELECT value FROM sequence_counter"), drawn)
            << "the numbers the unit drew went back with it";
        // The next row creates a trigger of the same name, and the close after the loop needs a
        // database that refuses nothing.
        shop.reg->database().connection().exec("DROP TRIGGER refused");
    }

    const ClosedShift closed = recorder().close(shift, shortClose(), ana);
    EXPECT_FALSE(closed.closed.isOpen()) << "the same close goes through once the database takes it";
    EXPECT_EQ(count("SELECT count(*) FROM events WHERE type = 'shift.closed'"), 1);
}

TEST_F(ShiftRecorderTest, anOpeningIsOneUnitAndOnlyOneShiftIsOpenAtATime)
{
    // The dollar has to be one of the register's currencies before a float in it can be opened.
    shop.reg->currencies().saveCurrencies(CurrencySetup{*CurrencyCatalog::byCode(QStringLiteral("MXN")),
                                                        {*CurrencyCatalog::byCode(QStringLiteral("USD"))}});
    // The foreign float is recorded as a cash movement. Refusing that event makes the opening fail
    // on the float, and the shift, its event and its journal must all go with it.
    refuse("refused", "BEFORE INSERT ON events WHEN NEW.type = 'register.cash_movement'");

    EXPECT_ANY_THROW(recorder().open(ana, 50000, {ForeignFloat{QStringLiteral("USD"), 5000, 1725}}));
    EXPECT_EQ(count("SELECT count(*) FROM shifts"), 0) << "a dollar float that fails opens no shift";
    EXPECT_EQ(count("SELECT count(*) FROM events WHERE type = 'shift.opened'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM cash_journal"), 0);
    shop.reg->database().connection().exec("DROP TRIGGER refused");

    const Shift shift = recorder().open(ana, 50000, {ForeignFloat{QStringLiteral("USD"), 5000, 1725}});
    EXPECT_EQ(shop.reg->cashMovements().balance(shift.id, QStringLiteral("USD")), 5000);
    // The second opening is refused while the first shift is open, and the counts show that it
    // left neither a row nor an event.
    EXPECT_THROW(recorder().open(ana, 30000), StateError);
    EXPECT_EQ(count("SELECT count(*) FROM shifts"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM events WHERE type = 'shift.opened'"), 1);
}
