/*
 * Tests RegisterShell against a real register in a temporary database: which gate it shows, when
 * it rebuilds a screen, when it asks for full screen, and how it treats pages, the suggestions
 * badge and the offline notice. The fixture gives each gate a plain widget named after it, so a
 * test reads the gate from the screen's object name and sees rebuilds in a counter. Stored state
 * is prepared first, and signing in or refreshing then makes the shell look at it. Clock time is
 * moved by hand, and long timers are fired by the tests instead of waited for.
 */
#include "ui/shell/register_shell.h"

#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "data/sync/no_server_sync_client.h"
#include "data/sync/push_synchronizer.h"
#include "data/sync/sync_connectivity.h"
#include "data/sync/sync_status.h"
#include "domain/base/ulid.h"
#include "domain/cash/currency_catalog.h"
#include "domain/catalog/product.h"
#include "domain/sale/cart.h"
#include "platform/host_api.h"
#include "session/register.h"
#include "support/fake_clock.h"
#include "support/fake_random.h"
#include "support/fake_timers.h"
#include "ui/access/permission_gate.h"
#include "ui/shell/module_frame.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Notes each call as method and argument, for example setFullScreen:true, and answers ok, so a
// test can compare the whole sequence in order.
class RecordingChannel final : public MethodChannel
{
public:
    ChannelReply invoke(const QString &method, const QVariant &argument) override
    {
        calls.push_back(method + QLatin1Char(':') + argument.toString());
        return ChannelReply::ok();
    }
    QStringList calls;
};

Cashier person(const char *id, CashierRole role)
{
    Cashier cashier;
    cashier.id = QString::fromUtf8(id);
    cashier.name = QStringLiteral("Ana");
    cashier.role = role;
    return cashier;
}

struct RegisterShellTest : ::testing::Test
{
    // Members are initialised in the order they are declared, not the order written here. The
    // directory, clock, random source and currencies must therefore stay declared above ids and
    // reg, which are built from them.
    RegisterShellTest()
        : ids(clock, random)
        , reg(Register::open(dir.filePath(QStringLiteral("caja.db")), std::make_unique<NoServerSyncClient>(),
                             Identity{QStringLiteral("org"), QStringLiteral("b1"), QStringLiteral("r1"),
                                      QStringLiteral("u"), QStringLiteral("A")},
                             RegisterContext{clock, ids, currencies, random}))
    {
    }

    // With shifts off, a signed-in cashier goes straight to the sale, which spares tests that are
    // not about shifts from opening one.
    void finishOnboarding(bool shifts = true)
    {
        BusinessSettings settings =
            BusinessSettings::defaultsFor(BusinessType::grocery, QStringLiteral("Abarrotes"));
        settings.shiftsEnabled = shifts;
        reg->settings().save(settings);
        reg->settings().markOnboardingDone();
    }

    // Every gate gets a page named after it; the sale page holds a capture field.
    ShellScreens screens()
    {
        // Returns a builder, not a widget: the shell calls it when it needs the screen, and each
        // call adds one to built. The key is captured as a pointer, so it must outlive the
        // builder, as the string literals below do.
        auto page = [this](const char *key) {
            return [this, key](RegisterShell &) {
                ++built;
                auto *widget = new QWidget;
                widget->setObjectName(QString::fromUtf8(key));
                return widget;
            };
        };
        // Filled by position; the last slot is the sale, left empty here and set just below.
        ShellScreens screens{page("onboarding"), page("sign-in"), page("pending-cut"),
                             page("open-shift"), page("rates"),   {}};
        screens.sale = [this](RegisterShell &) {
            ++built;
            auto *widget = new QWidget;
            widget->setObjectName(QStringLiteral("sale"));
            auto *capture = new QLineEdit(widget);
            capture->setObjectName(QStringLiteral("captura"));
            return widget;
        };
        return screens;
    }

    std::unique_ptr<RegisterShell> makeShell()
    {
        // The shell has no parent and refers to the register, cart and channel of the fixture, so
        // the caller's pointer must be released before the fixture is. A local variable in the
        // test does that.
        return std::make_unique<RegisterShell>(
            ShellInputs{.reg = *reg, .cart = cart, .windowChannel = &channel}, screens());
    }

    QTemporaryDir dir;
    FakeClock clock;
    FakeRandom random;
    CurrencyCatalog currencies;
    UlidGenerator ids;
    std::unique_ptr<Register> reg;
    Cart cart;
    RecordingChannel channel;
    int built = 0;
};

// Finished onboarding, a signed-in cashier and an open shift clear the gates one after another.
// After signing out the shift is still open, yet the shell returns to sign-in, so a missing
// cashier is dealt with before the shift.
TEST_F(RegisterShellTest, aWorkingDayWalksTheGatesInOrder)
{
    auto shell = makeShell();
    EXPECT_EQ(shell->currentScreen()->objectName(), QStringLiteral("onboarding"));

    finishOnboarding();
    shell->refresh();
    EXPECT_EQ(shell->currentScreen()->objectName(), QStringLiteral("sign-in"));

    shell->signIn(person("c1", CashierRole::cashier));
    EXPECT_EQ(shell->currentScreen()->objectName(), QStringLiteral("open-shift"));

    reg->shifts().open(QStringLiteral("c1"), QStringLiteral("Ana"), 50000);
    shell->refresh();
    EXPECT_EQ(shell->currentScreen()->objectName(), QStringLiteral("sale"));
    EXPECT_EQ(shell->gate(), ShellGate::selling);

    shell->signOut();
    EXPECT_EQ(shell->currentScreen()->objectName(), QStringLiteral("sign-in"));
    // A refused sign-in starts the sign-in screen afresh.
    QWidget *signInScreen = shell->currentScreen();
    shell->refuseSignIn();
    EXPECT_NE(shell->currentScreen(), signInScreen);
    EXPECT_EQ(shell->loginGeneration(), 1);
}

TEST_F(RegisterShellTest, aRefreshKeepsTheSaleScreenAndWhatTheCashierTyped)
{
    finishOnboarding(false);
    auto shell = makeShell();
    shell->signIn(person("c1", CashierRole::cashier));
    // The pointer tells the same widget from a rebuilt one with the same name; the build count and
    // the typed text back that up.
    QWidget *sale = shell->currentScreen();
    ASSERT_EQ(sale->objectName(), QStringLiteral("sale"));
    auto *capture = sale->findChild<QLineEdit *>(QStringLiteral("captura"));
    capture->setText(QStringLiteral("7501"));
    const int builtBefore = built;

    QSignalSpy refreshes(shell.get(), &RegisterShell::refreshed);
    // A pull of thousands of events: each status asks for a refresh; one refresh answers them.
    for (int status = 0; status < 5000; ++status) {
        emit reg->pushSynchronizer().statusChanged(SyncStatus{});
    }
    // The refresh waits for the event loop, so 5000 signals sent in a row collapse into one. This
    // short wait lets it run before it is counted.
    QTest::qWait(20);
    EXPECT_EQ(refreshes.count(), 1);
    EXPECT_EQ(built, builtBefore);
    EXPECT_EQ(shell->currentScreen(), sale);
    EXPECT_EQ(capture->text(), QStringLiteral("7501"));
}

TEST_F(RegisterShellTest, fullScreenIsAskedOnlyWhenTheSellingStageChanges)
{
    finishOnboarding(false);
    {
        // The inner scope destroys the shell before the calls are compared, because going away
        // makes it ask for the normal window one last time. The refreshes in between add no call.
        auto shell = makeShell();
        shell->refresh();
        shell->signIn(person("c1", CashierRole::cashier));
        shell->refresh();
        shell->refresh();
        shell->signOut();
        shell->signIn(person("c1", CashierRole::cashier));
    }
    // Signed in (full), signed out (normal), signed in again (full), the shell gone (normal).
    EXPECT_EQ(channel.calls,
              (QStringList{QStringLiteral("setFullScreen:true"), QStringLiteral("setFullScreen:false"),
                           QStringLiteral("setFullScreen:true"), QStringLiteral("setFullScreen:false")}));
}

TEST_F(RegisterShellTest, aPendingCutStopsTheShellUntilAnAdministratorPassesIt)
{
    finishOnboarding();
    const Shift shift = reg->shifts().open(QStringLiteral("c1"), QStringLiteral("Ana"), 0);
    // 19 × 3600 is 68400 seconds, by which time the shift is old enough for its cut to be pending.
    clock.advanceSeconds(qint64{19} * 3600);
    auto shell = makeShell();
    shell->signIn(person("a1", CashierRole::admin));
    EXPECT_EQ(shell->gate(), ShellGate::pendingCut);
    // The acknowledgement names this shift. The refresh that follows checks that the shell
    // remembers it instead of stopping at the cut again.
    shell->acknowledgeCut(shift.id);
    EXPECT_EQ(shell->gate(), ShellGate::selling);
    shell->refresh();
    EXPECT_EQ(shell->gate(), ShellGate::selling);
}

TEST_F(RegisterShellTest, pagesOpenInTheModuleFrameWithTheActingCashierAndCloseWithF1OrEsc)
{
    finishOnboarding(false);
    auto shell = makeShell();
    shell->resize(900, 600);
    shell->show();
    shell->signIn(person("c1", CashierRole::owner));

    // Both keys must close the page, run the callback given to push() and leave no page on top.
    // The flag is declared inside the loop so each key starts from false; the callback refers to
    // it and runs during the key press, while it still exists.
    for (const Qt::Key key : {Qt::Key_F1, Qt::Key_Escape}) {
        bool closed = false;
        ModuleFrame *frame =
            shell->push(new QWidget, QStringLiteral("productos"), [&closed] { closed = true; });
        // The lookup starts from the page, so a page can learn who is acting without being handed
        // the cashier.
        ASSERT_NE(ActingCashier::maybeOf(frame->page()), nullptr);
        EXPECT_EQ(ActingCashier::maybeOf(frame->page())->cashier().id, QStringLiteral("c1"));
        QTest::keyClick(frame, key);
        EXPECT_TRUE(closed);
        EXPECT_EQ(shell->topPage(), nullptr);
    }

    auto *stubborn = new QWidget;
    // A page can hold itself open through this property: Escape then leaves its frame on top.
    stubborn->setProperty("refusesClose", true);
    ModuleFrame *frame = shell->push(stubborn, QStringLiteral("ajustes"));
    QTest::keyClick(frame, Qt::Key_Escape);
    EXPECT_EQ(shell->topPage(), frame);
}

} // namespace

namespace {

TEST_F(RegisterShellTest, theSuggestionsCountIsKeptAndNeverTakenDuringASale)
{
    finishOnboarding(false);
    int counts = 0;
    // The counter gives 10 the first time and 20 the second, so a kept figure can be told from a
    // new count.
    auto shell = std::make_unique<RegisterShell>(
        ShellInputs{
            .reg = *reg, .cart = cart, .countPendingSuggestions = [&counts] { return ++counts * 10; }},
        screens());
    // The count waits two seconds on its timer; the timer is fired here instead of waited for.
    auto *timer = shell->findChild<QTimer *>(QStringLiteral("suggestions-count-timer"));
    ASSERT_NE(timer, nullptr);
    // Tells whether a count was scheduled and, if so, runs it now. The interval is checked first
    // because start(0) overwrites it, and the short wait gives the event loop time to fire the
    // timer.
    const auto fireIfArmed = [timer] {
        const bool armed = timer->isActive();
        if (armed) {
            EXPECT_GE(timer->interval(), 2000) << "the count waits before it runs";
            timer->start(0);
            QTest::qWait(20);
        }
        return armed;
    };
    // Without the permission the answer is 0 and no count is even scheduled.
    Cashier cashier = person("c1", CashierRole::cashier);
    EXPECT_EQ(shell->pendingSuggestions(cashier), 0) << "a cashier who may not see reports";
    EXPECT_FALSE(fireIfArmed());
    EXPECT_EQ(counts, 0);

    cashier.permissions = {CashierPermission::viewReports};
    // Still 0 because asking merely schedules the count; the figure of 10 is there for the call
    // after the timer has run.
    EXPECT_EQ(shell->pendingSuggestions(cashier), 0);
    EXPECT_TRUE(fireIfArmed());
    EXPECT_EQ(counts, 1);
    EXPECT_EQ(shell->pendingSuggestions(cashier), 10) << "fresh: kept, not recounted";
    EXPECT_FALSE(fireIfArmed());
    EXPECT_EQ(counts, 1);

    // Back from the intelligence screen with a sale in progress: postponed, not counted.
    shell->forgetSuggestionsCount();
    Product milk;
    milk.id = QStringLiteral("p1");
    milk.code = QStringLiteral("7501");
    milk.description = QStringLiteral("Leche");
    milk.price = 2500;
    cart.add(milk, 1);
    shell->pendingSuggestions(cashier);
    // The timer does fire, but with a line in the cart it is armed again instead of counting, so
    // counts stays at 1.
    EXPECT_TRUE(fireIfArmed());
    EXPECT_TRUE(timer->isActive()) << "tried again later";
    EXPECT_EQ(counts, 1);
}

} // namespace

namespace {

// A module switched in the settings changes what is suggested (with inventory off nothing rests on
// the stock): the badge is counted again at once, not left with the old figure for five minutes.
TEST_F(RegisterShellTest, theSuggestionsAreCountedAgainWhenAModuleIsSwitched)
{
    finishOnboarding(false);
    BusinessSettings settings = *reg->settings().read();
    settings.inventoryEnabled = true;
    reg->settings().save(settings);
    // Reads the setting at the moment of counting: 4 with inventory on, 1 with it off. The figure
    // therefore shows which setting was in force when it was taken.
    const auto countNow = [this] { return reg->settings().read()->inventoryEnabled ? 4 : 1; };
    auto shell = std::make_unique<RegisterShell>(
        ShellInputs{.reg = *reg, .cart = cart, .countPendingSuggestions = countNow}, screens());
    auto *timer = shell->findChild<QTimer *>(QStringLiteral("suggestions-count-timer"));
    ASSERT_NE(timer, nullptr);
    // The count waits two seconds on its timer; the timer is fired here instead of waited for.
    const auto counted = [&](const Cashier &cashier) {
        // The first call may schedule a count, firing the timer runs it, and the second call
        // returns the figure. With the timer idle, the kept figure comes back unchanged.
        shell->pendingSuggestions(cashier);
        if (timer->isActive()) {
            timer->start(0);
            QTest::qWait(20);
        }
        return shell->pendingSuggestions(cashier);
    };
    const Cashier owner = person("c1", CashierRole::owner);
    ASSERT_EQ(counted(owner), 4);

    settings.inventoryEnabled = false;
    reg->settings().save(settings);
    // The refresh notices the switched module and drops the kept figure, so the next request
    // counts again and 4 becomes 1.
    shell->refresh();
    EXPECT_EQ(counted(owner), 1) << "counted again after the switch";

    // A refresh that switched nothing keeps the fresh count.
    shell->refresh();
    shell->pendingSuggestions(owner);
    EXPECT_FALSE(timer->isActive());
}

TEST_F(RegisterShellTest, theOfflineNoticeShowsOncePerOutageAndGoesWhenTheServerAnswers)
{
    finishOnboarding(false);
    // The timers and the connectivity are declared before the shell, which is given a pointer to
    // the latter, so they are destroyed after it.
    FakeTimerFactory timers;
    SyncConnectivity connectivity(clock, timers, 2);
    auto shell = std::make_unique<RegisterShell>(
        ShellInputs{.reg = *reg, .cart = cart, .connectivity = &connectivity}, screens());
    const auto noticeShown = [&] {
        // The caller owns the column it gets, so the unique_ptr deletes it after each look. A null
        // column counts as no notice.
        std::unique_ptr<QWidget> column(shell->buildNoticeColumn());
        return column && column->findChild<QWidget *>(QStringLiteral("multi-register-offline")) != nullptr;
    };

    connectivity.reportUnreachable();
    EXPECT_FALSE(noticeShown()) << "not before 30 s out of reach";
    // 31 seconds is just past the 30-second limit. The clock is moved before the timers are fired,
    // so that what they run sees the limit passed.
    clock.advanceSeconds(31);
    timers.fireAll();
    EXPECT_TRUE(noticeShown());

    connectivity.reportContact();
    EXPECT_FALSE(shell->offlineNoticeShown()) << "the server answers: gone at once";

    // The contact ended the first outage; this report begins a second one, which is what allows
    // the notice to show again.
    connectivity.reportUnreachable();
    clock.advanceSeconds(31);
    timers.fireAll();
    EXPECT_TRUE(noticeShown()) << "a new outage shows it again";
}

} // namespace
