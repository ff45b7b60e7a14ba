/*
 * Walks a shop's first setup from its name to the summary, mostly by pressing the wizard's own
 * controls in a shown window and reading the state back from its flow, and in a few tests by
 * calling the flow without a window. WizardUnderTest sets the wizard over the repositories of an
 * OpenRegister and gathers the results it ends with, while small coroutines stand in for counting
 * and seeding. The walk is businessInfo, businessType, modules, currencies, catalog, done, and the
 * walking helpers press their way through it in that order, so a step added in between shifts
 * them. The later tests follow the keyboard's focus, which needs an active window and turns of the
 * event loop after each key.
 */
#include "ui/onboarding/onboarding_wizard.h"

#include "app/ui/settings/settings_fixture.h"
#include "data/catalog/catalog_sqlite.h"
#include "domain/cash/currency_catalog.h"
#include "support/window_reach.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/frames/l_boot.h"
#include "ui/design/tokens/l_focus_ring.h"
#include "ui/design/tokens/l_fonts.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/onboarding/onboarding_gate.h"
#include "ui/shell/sync_indicator.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// A shown wizard together with what it reported. Its callback captures this, so the object has to
// stay where it was built, neither copied nor moved. Tests declare their OpenRegister, and the
// counters their operations write to, before it, so that these are destroyed after the wizard that
// uses them.
struct WizardUnderTest
{
    // The defaults make the plainest case: no name from an account, so the name is asked for, no
    // operations, so no panel catalogue is offered, and a desk-sized window.
    explicit WizardUnderTest(Register &reg, OnboardingAccount account = {},
                             OnboardingOperations operations = {}, QSize size = {1280, 800},
                             std::optional<QString> versionText = std::nullopt)
        : window(size)
    {
        // Assigned in the body, once window and finished have been constructed, so the callback
        // has a vector to write to from the start.
        wizard = new OnboardingWizard(
            reg.database(), reg.settings(), reg.currencies(), std::move(account), std::move(operations),
            [this](const OnboardingResult &result) { finished.push_back(result); }, std::move(versionText));
        window.show(wizard);
    }

    // The button is looked up by its key on each press, because a change of step draws new widgets
    // and a pointer kept from the step before would go stale.
    void next() { click(child<QWidget>(window.window, QStringLiteral("siguiente-paso"))); }
    void tap(const QString &key) { click(child<QWidget>(window.window, key)); }
    bool has(const QString &key) { return child<QWidget>(window.window, key) != nullptr; }
    // Only for traces and failure messages, so that a failing walk names the step it stood on.
    std::string stepName() const { return "step " + std::to_string(wizard->flow().stepNumber()); }
    // The key goes to the frame, not to the widget with the focus, so this tests the page's own
    // handling of Enter and Esc. A test about focus sends its keys to QApplication::focusWidget()
    // instead.
    void key(Qt::Key key)
    {
        QTest::keyClick(wizard->findChild<LBootFrame *>(), key);
        QCoreApplication::processEvents();
    }
    // The leading :: is needed: inside the struct the plain name finds this member first, and the
    // free function with the window argument stays hidden.
    void pick(const QString &selectKey, const QString &value) { ::pick(window.window, selectKey, value); }
    // Works only on the first step and only when the account brought no name, as the field does
    // not exist otherwise. A failed assertion leaves this method alone; the test that called it
    // runs on.
    void typeName(const QString &name)
    {
        auto *field = child<QLineEdit>(window.window, QStringLiteral("asistente-nombre"));
        ASSERT_NE(field, nullptr);
        field->setFocus();
        QTest::keyClicks(field, name);
    }

    TestWindow window;
    OnboardingWizard *wizard;
    // One entry for each time the wizard reports its end: an empty vector means the walk is still
    // going on, and a size of 1 that it ended exactly once.
    std::vector<OnboardingResult> finished;
};

} // namespace

// Goes through the six steps, then checks the same answers in three places: the stored settings
// and currencies, the event log, and a second start over the same data.
TEST(OnboardingWizard, aFreshRegisterWithoutServerIsSetUpOnceAndGoesStraightToSignInAfterwards)
{
    OpenRegister open;
    ASSERT_TRUE(needsOnboarding(open.reg().settings()));
    // Taken before the walk so that the later check asks only for more events than there were,
    // without fixing how many of the steps write one.
    const qint64 settingsEventsBefore = open.eventsOf("business.settings_saved");
    {
        // The inner block ends the wizard before the stored data is read, so what is checked below
        // comes from the register and not from a live flow.
        WizardUnderTest ui(open.reg());
        EXPECT_EQ(ui.wizard->flow().current(), OnboardingStep::businessInfo);
        EXPECT_EQ(ui.wizard->flow().country(), QStringLiteral("México"));
        ui.window.sheet(QStringLiteral("asistente-1-tienda"));
        ui.typeName(QStringLiteral("Abarrotes Luz"));
        ui.next();
        ASSERT_EQ(ui.wizard->flow().current(), OnboardingStep::businessType);
        ui.tap(QStringLiteral("giro-grocery"));
        ui.window.sheet(QStringLiteral("asistente-2-giro"));
        ui.next();
        ASSERT_EQ(ui.wizard->flow().current(), OnboardingStep::modules);
        ui.tap(QStringLiteral("modulo-proveedores"));
        ui.window.sheet(QStringLiteral("asistente-3-modulos"));
        ui.next();
        ASSERT_EQ(ui.wizard->flow().current(), OnboardingStep::currencies);
        ui.tap(QStringLiteral("asistente-usd"));
        ui.window.sheet(QStringLiteral("asistente-4-monedas"));
        ui.next();
        ASSERT_EQ(ui.wizard->flow().current(), OnboardingStep::catalog);
        ui.tap(QStringLiteral("catalogo-cero"));
        ui.window.sheet(QStringLiteral("asistente-5-catalogo"));
        ui.next();
        ASSERT_EQ(ui.wizard->flow().current(), OnboardingStep::done);
        ui.window.sheet(QStringLiteral("asistente-6-listo"));
        // Reaching the last step does not yet end the setup: the register still needs onboarding
        // until the button on that step is pressed.
        EXPECT_TRUE(needsOnboarding(open.reg().settings()));
        ui.next();
        ASSERT_EQ(ui.finished.size(), 1u);
        EXPECT_EQ(ui.finished[0].businessName, QStringLiteral("Abarrotes Luz"));
    }

    const std::optional<BusinessSettings> stored = open.reg().settings().read();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->businessName, QStringLiteral("Abarrotes Luz"));
    EXPECT_EQ(stored->businessType, BusinessType::grocery);
    // The tap on "modulo-proveedores" flipped what the grocery type starts with, so the negated
    // default is expected. This holds whichever way that default stands.
    EXPECT_EQ(stored->suppliersEnabled,
              !BusinessSettings::defaultsFor(BusinessType::grocery, QString()).suppliersEnabled);
    EXPECT_EQ(stored->country, QStringLiteral("México"));
    const CurrencySetup currencies = open.reg().currencies().readCurrencies();
    ASSERT_EQ(currencies.additional.size(), 1u);
    EXPECT_EQ(currencies.additional[0].code, QStringLiteral("USD"));
    EXPECT_GT(open.eventsOf("business.settings_saved"), settingsEventsBefore);
    {
        // Only the latest event has to carry the name, hence the descending sequence. The payload
        // is searched as text, so the check does not depend on where in it the name stands.
        SQLite::Statement last(open.db(), "SELECT payload FROM events WHERE type = 'business.settings_saved' "
                                          "ORDER BY sequence DESC LIMIT 1");
        ASSERT_TRUE(last.executeStep());
        EXPECT_NE(last.getColumn(0).getString().find("Abarrotes Luz"), std::string::npos);
    }

    // The sign-in gate comes next: its first person is the owner, published like every cashier.
    EXPECT_FALSE(needsOnboarding(open.reg().settings()));
    const Cashier owner = open.person(CashierRole::owner, QStringLiteral("4821"));
    EXPECT_EQ(open.eventsOf("cashier.saved"), 1);
    EXPECT_EQ(open.reg().cashiers().list().front().role, CashierRole::owner);

    // The first state is closed before a second one is made from the same startup, so the second
    // can know the setup and the owner only from what was stored.
    open.state->closeRegister();
    auto second = open.startup.makeState();
    waitForTask(second->bootstrap());
    ASSERT_NE(second->handedOver(), nullptr);
    EXPECT_FALSE(needsOnboarding(second->handedOver()->settings()));
    EXPECT_EQ(second->handedOver()->cashiers().findById(owner.id)->role, CashierRole::owner);
}

// On a small screen every step keeps its controls within the window, the way on included.
TEST(OnboardingWizard, everyStepFitsASmallScreen)
{
    OpenRegister open;
    WizardUnderTest ui(open.reg(), {}, {}, QSize(800, 600));
    // The name comes first because a blank one keeps the wizard on its first step, and each turn
    // of the loop would then measure that same step.
    ui.typeName(QStringLiteral("Abarrotes Luz"));
    for (int step = 0; step < 6 && ui.finished.empty(); ++step) {
        SCOPED_TRACE(step);
        // The step drawn before goes once the event loop has turned.
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
            // processEvents alone does not hand out deletions that were deferred outside a running
            // event loop, so they are sent by hand. Otherwise widgets of the step before could
            // still be there to be found by key.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // A layout that needs more room can push its window larger. Without this check a window
        // grown to fit its contents would let the next one pass for nothing.
        EXPECT_EQ(ui.window.window.size(), QSize(800, 600));
        ASSERT_TRUE(ui.has(QStringLiteral("siguiente-paso")));
        QWidget *next = child<QWidget>(ui.window.window, QStringLiteral("siguiente-paso"));
        // The button's corner is brought into window coordinates and the whole rectangle has to
        // lie inside. A button 48 high at y = 560 would end at 607, below the window's last row,
        // 599, and fail.
        EXPECT_TRUE(
            ui.window.window.rect().contains(QRect(next->mapTo(&ui.window.window, QPoint()), next->size())))
            << "the way on lies within the window";
        ui.window.sheet(QStringLiteral("asistente-800x600-%1").arg(step));
        ui.next();
    }
}

namespace {

// The two counts and the list of entries agree on 40, so the tile and the preview speak of the
// same catalogue.
QCoro::Task<qint64> starterCount()
{
    co_return 40;
}

QCoro::Task<std::optional<qint64>> starterSetCount()
{
    co_return 40;
}

// Forty products over eight departments: the preview's list is longer than its place.
QCoro::Task<std::vector<BaseCatalogEntry>> starterEntriesLoaded()
{
    std::vector<BaseCatalogEntry> entries;
    const QStringList departments{QStringLiteral("Abarrotes"), QStringLiteral("Lácteos"),
                                  QStringLiteral("Limpieza"),  QStringLiteral("Bebidas"),
                                  QStringLiteral("Botanas"),   QStringLiteral("Dulces"),
                                  QStringLiteral("Higiene"),   QStringLiteral("Enlatados")};
    // The index gives both the code and the department: 7 makes "7501007" in "Enlatados", and 8
    // makes "7501008" back in "Abarrotes", since 8 % 8 is 0. Each of the eight departments ends up
    // with five products.
    for (int index = 0; index < 40; ++index) {
        entries.push_back({QStringLiteral("75010%1").arg(index, 2, 10, QLatin1Char('0')),
                           QStringLiteral("Producto %1").arg(index),
                           departments.at(index % departments.size()), QString()});
    }
    co_return entries;
}

} // namespace

// At the sizes of a small and a desk screen, every step and the starter catalogue's preview show
// each part whole, at once or as Tab reaches it, and draw none over another. At 800 × 600 the
// currencies' note stood below the fold where no Tab brought it, and the version line was drawn
// over the preview's list.
TEST(OnboardingWizard, everyStepShowsItsPartsWholeAndNoneOverAnother)
{
    // The checks below measure drawn texts, so the design's fonts have to be in place before a
    // widget is laid out with them.
    loadDesignFonts();
    for (const QSize size : {QSize(800, 600), QSize(1280, 800)}) {
        SCOPED_TRACE(size.width());
        // Each size gets a register of its own: the first walk stores its answers and ends the
        // setup, and a flow over the same register would not begin at the first step again.
        OpenRegister open;
        OnboardingOperations operations;
        operations.countBaseCatalog = starterCount;
        operations.countDefaultSet = starterSetCount;
        operations.readDefaultSetEntries = starterEntriesLoaded;
        WizardUnderTest ui(open.reg(), {}, operations, size, QStringLiteral("Versión 0.6.1"));
        ui.typeName(QStringLiteral("Abarrotes Luz"));
        // The step drawn before goes, and what a change made is laid out, once the loop has turned.
        const auto settle = [] {
            for (int turn = 0; turn < 3; ++turn) {
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        };
        // Seven views are expected, the six steps and the preview between catalog and done, so the
        // loop should end by finished after seven presses. The bound of eight only keeps a step
        // that refuses to go on from looping without end.
        for (int step = 0; step < 8 && ui.finished.empty(); ++step) {
            settle();
            SCOPED_TRACE(ui.stepName() + (ui.wizard->flow().isPreviewing() ? " preview" : ""));
            ui.window.sheet(
                QStringLiteral("asistente-%1x%2-%3").arg(size.width()).arg(size.height()).arg(step));
            // The helpers return lists of the parts at fault, so comparing with an empty list
            // makes a failure print the offenders instead of a bare false.
            EXPECT_EQ(overlappingWidgets(ui.window.window), QStringList());
            EXPECT_EQ(textsOverRunningContent(ui.window.window), QStringList());
            EXPECT_EQ(cutTexts(ui.window.window), QStringList());
            EXPECT_EQ(partsNeverInSightByTab(ui.window.window), QStringList());
            // Opening a department lengthens the preview's list, so overlap and reach by Tab are
            // checked a second time. The key ends in the department's name and so depends on the
            // list in starterEntriesLoaded.
            if (ui.wizard->flow().isPreviewing()) {
                ui.tap(QStringLiteral("catalog-dept-Abarrotes"));
                settle();
                ui.window.sheet(QStringLiteral("asistente-%1x%2-%3-abierto")
                                    .arg(size.width())
                                    .arg(size.height())
                                    .arg(step));
                EXPECT_EQ(overlappingWidgets(ui.window.window), QStringList()) << "a department open";
                EXPECT_EQ(textsOverRunningContent(ui.window.window), QStringList()) << "a department open";
                EXPECT_EQ(partsNeverInSightByTab(ui.window.window), QStringList()) << "a department open";
            }
            // Choices are made after the checks, so these two steps are measured as they open. USD
            // is added so that the summary has two currencies to show.
            if (ui.wizard->flow().current() == OnboardingStep::businessType) {
                ui.tap(QStringLiteral("giro-grocery"));
            } else if (ui.wizard->flow().current() == OnboardingStep::currencies) {
                ui.tap(QStringLiteral("asistente-usd"));
            }
            ui.next();
        }
        // Tells a complete walk from one that ran out of turns: a step that would not let go
        // leaves finished empty, though every check in the loop passed.
        EXPECT_EQ(ui.finished.size(), 1u) << "every step was walked";
    }
}

// Three spaces count as no name: the press stays on the first step, sets the error and writes
// nothing to the draft.
TEST(OnboardingWizard, aBlankNameIsAskedForAndTheErrorGoesWithTheNextKeystroke)
{
    OpenRegister open;
    WizardUnderTest ui(open.reg());
    ui.typeName(QStringLiteral("   "));
    ui.next();
    EXPECT_EQ(ui.wizard->flow().current(), OnboardingStep::businessInfo);
    EXPECT_EQ(ui.wizard->flow().nameError(), QStringLiteral("Captura el nombre de tu tienda"));
    EXPECT_FALSE(open.reg().settings().readDraft().businessName.has_value());
    // The letter alone clears the error, with no press of the button in between.
    ui.typeName(QStringLiteral("x"));
    EXPECT_FALSE(ui.wizard->flow().nameError().has_value());
}

// Each row writes answers straight into the repository, as a setup broken off earlier would have
// left them, and then builds only the flow. The step it opens on is the first of this run, so
// there is nothing behind it to go back to, even when earlier answers are stored.
TEST(OnboardingWizard, resumesAtTheFirstUnansweredStepWithNothingToGoBackTo)
{
    struct Row
    {
        const char *name;
        std::function<void(BusinessSettingsRepository &)> answered;
        OnboardingStep expected;
    };
    const Row rows[] = {
        {"nothing answered", [](BusinessSettingsRepository &) {}, OnboardingStep::businessInfo},
        {"name only", [](BusinessSettingsRepository &s) { s.saveBusinessName(QStringLiteral("Luz")); },
         OnboardingStep::businessType},
        {"name and type",
         [](BusinessSettingsRepository &s) {
             s.saveBusinessName(QStringLiteral("Luz"));
             s.saveBusinessType(BusinessType::pharmacy);
         },
         OnboardingStep::modules},
        {"modules confirmed",
         [](BusinessSettingsRepository &s) {
             s.saveBusinessName(QStringLiteral("Luz"));
             s.saveBusinessType(BusinessType::pharmacy);
             s.saveModules({true, true, true, false, true, false});
         },
         OnboardingStep::currencies},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new register for each row, since the answers of the row before would otherwise count
        // as given.
        OpenRegister open;
        row.answered(open.reg().settings());
        OnboardingFlow flow(open.reg().database(), open.reg().settings(), open.reg().currencies(), {});
        EXPECT_EQ(flow.current(), row.expected);
        EXPECT_FALSE(flow.canGoBack());
    }
}

TEST(OnboardingFlow, startsWithTheFallbackModulesAndATypeResetsThemToItsDefaults)
{
    OpenRegister open;
    OnboardingFlow flow(open.reg().database(), open.reg().settings(), open.reg().currencies(), {});
    const OnboardingModules fresh = flow.modules();
    EXPECT_TRUE(fresh.inventory && fresh.credit && fresh.shifts && fresh.customers);
    EXPECT_FALSE(fresh.wholesale || fresh.suppliers);
    EXPECT_EQ(flow.primary().code, QStringLiteral("MXN"));
    EXPECT_EQ(flow.locale(), QStringLiteral("es"));

    // These differ from the fresh set, two modules on instead of four, so the flow no longer holds
    // its starting values when the type is chosen.
    flow.setModules({false, false, true, false, false, true});
    flow.chooseBusinessType(BusinessType::clothing);
    // The expected values are read from the same defaults the type is defined by, not written out
    // here, so a change to a type's defaults does not break the test.
    const BusinessSettings defaults = BusinessSettings::defaultsFor(BusinessType::clothing, QString());
    EXPECT_EQ(flow.modules().inventory, defaults.inventoryEnabled);
    EXPECT_EQ(flow.modules().wholesale, defaults.wholesaleEnabled);
    EXPECT_EQ(flow.modules().suppliers, defaults.suppliersEnabled);
}

// The exact Spanish wording is what is tested, including the comma in "1,234" and the singular for
// one product.
TEST(OnboardingFlow, writesTheTextsOfCurrenciesCountsAndTheSummary)
{
    // The two texts differ in shape. From $20 down to 10 centavos each end carries its own unit;
    // from 50 to 1 both are centavos, so the unit stands once, at the end, and in the singular.
    EXPECT_EQ(currencyDescription(CurrencyCatalog::mxn()),
              QStringLiteral("MXN · billetes de $1,000 a $20 y monedas de $20 a 10 centavos"));
    EXPECT_EQ(currencyDescription(CurrencyCatalog::usd()),
              QStringLiteral("USD · billetes de $100 a $1 y monedas de 50 a 1 centavo"));

    OpenRegister open;
    OnboardingFlow flow(open.reg().database(), open.reg().settings(), open.reg().currencies(), {});
    struct Row
    {
        std::optional<qint64> count;
        const char *expected;
    };
    // No way chosen yet reads as starting from nothing, as the summary's "De cero" says.
    const Row rows[] = {
        {std::nullopt, "Empiezas sin productos: das de alta cada uno al venderlo o desde Productos."},
        {1, "1 producto ya en tu caja."},
        {1234, "1,234 productos ya en tu caja."},
        {0, "Empiezas sin productos: das de alta cada uno al venderlo o desde Productos."}};
    // The rows share one flow and depend on their order. The row without a count has to come
    // first, as nothing here takes a count back once it is set; the closing 0 shows the text
    // returning to the first one after 1,234.
    for (const Row &row : rows) {
        if (row.count) {
            flow.setProductCount(*row.count);
        }
        EXPECT_EQ(flow.productCountText(), QString::fromUtf8(row.expected));
    }

    flow.setModules({false, false, false, false, false, false});
    flow.toggleAccepted(QStringLiteral("USD"));
    // The rows are read by position: 0 the shop, 1 the type of business, not chosen here and so a
    // dash, 2 the modules, 3 the currencies, 4 the way the catalogue starts. A row put in between
    // shifts these checks.
    const std::vector<OnboardingSummaryRow> summary = flow.summary();
    EXPECT_EQ(summary[1].value, QStringLiteral("—"));
    EXPECT_EQ(summary[2].value, QStringLiteral("Ninguno"));
    EXPECT_EQ(summary[3].value, QStringLiteral("MXN + USD"));
    EXPECT_EQ(summary[4].value, QStringLiteral("De cero"));

    // Making the additional currency primary drops it from the additional ones.
    flow.choosePrimary(QStringLiteral("USD"));
    EXPECT_FALSE(flow.accepts(QStringLiteral("USD")));
    // The two currencies have changed places: MXN, primary until now, is the one left to offer
    // beside USD.
    ASSERT_EQ(flow.others().size(), 1u);
    EXPECT_EQ(flow.others()[0].code, QStringLiteral("MXN"));
}

// The country is picked on the first step but takes effect on the fifth: there the starter tile is
// missing and importing a file is what stands chosen, where a shop in México has the starter
// catalogue.
TEST(OnboardingWizard, aCountryWithoutStarterCatalogueOffersTheFileInstead)
{
    OpenRegister open;
    WizardUnderTest ui(open.reg());
    ui.typeName(QStringLiteral("Tienda Sol"));
    ui.pick(QStringLiteral("asistente-pais"), QStringLiteral("Colombia"));
    ui.next();
    EXPECT_EQ(open.reg().settings().readCountry(), QStringLiteral("Colombia"));
    ui.tap(QStringLiteral("giro-other"));
    // Three presses leave the type of business, the modules and the currencies, the last two with
    // nothing changed on them.
    ui.next();
    ui.next();
    ui.next();
    ASSERT_EQ(ui.wizard->flow().current(), OnboardingStep::catalog);
    EXPECT_FALSE(ui.has(QStringLiteral("catalogo-abarrotes")));
    EXPECT_EQ(ui.wizard->flow().catalogStart(), CatalogStart::importFile);
    EXPECT_TRUE(ui.wizard->flow().businessHint().startsWith(QStringLiteral("Para Colombia")));
}

namespace {

// Walks a fresh wizard up to the catalogue step.
void walkToCatalog(WizardUnderTest &ui)
{
    // Expects a wizard on its first step with a name to type, so it does not suit one built with a
    // name from the account.
    ui.typeName(QStringLiteral("Abarrotes Luz"));
    ui.next();
    ui.tap(QStringLiteral("giro-grocery"));
    ui.next();
    // These two presses accept the modules and the currencies as they stand.
    ui.next();
    ui.next();
    // A failed assertion ends this helper only. A caller that must not go on from the wrong step
    // wraps the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(ui.wizard->flow().current(), OnboardingStep::catalog);
}

// From the first step to "Todo listo", starting the catalogue from nothing, in a window that has
// the keyboard.
void walkToTheSummary(WizardUnderTest &ui)
{
    // Qt gives the keyboard's focus only within the active window. Without this,
    // QApplication::focusWidget() could be null and the keys would have nowhere to go.
    QApplication::setActiveWindow(&ui.window.window);
    walkToCatalog(ui);
    ui.tap(QStringLiteral("catalogo-cero"));
    ui.next();
    ASSERT_EQ(ui.wizard->flow().current(), OnboardingStep::done);
}

// The count is a parameter by value and so lives in the coroutine's own frame. The lambdas that
// call this only pass its task on; a lambda that was itself a coroutine would read its captures
// from a closure that may already be gone.
QCoro::Task<qint64> countOf(qint64 count)
{
    co_return count;
}

// Adds one entry per seeding run, so the vector's size tells how often the catalogue was seeded.
// The vector is reached by pointer and has to outlive the wizard; the set is taken by value and
// moved in.
QCoro::Task<> noteSeed(std::vector<QSet<QString>> *seeded, QSet<QString> leaveOut)
{
    seeded->push_back(std::move(leaveOut));
    co_return;
}

QCoro::Task<qint64> offline()
{
    throw std::runtime_error("sin conexión");
    // Not reached, yet needed: this keyword makes the function a coroutine, so the exception
    // travels in the task to whoever awaits it. Without it the throw would come straight out of
    // the call.
    co_return 0;
}

} // namespace

// The first press only opens the preview, and Esc closes it without leaving the catalogue step.
// The preview is then opened again and Enter in it seeds and moves on, so two previews lead to a
// single seeding.
TEST(OnboardingWizard, theStarterCatalogueIsPreviewedFirstAndSeededOnTheSecondPress)
{
    OpenRegister open;
    std::vector<QSet<QString>> seeded;
    OnboardingOperations operations;
    // The count has to be above zero: a starter catalogue counted as 0 is treated as unavailable
    // and opens no preview.
    operations.countBaseCatalog = [] { return countOf(1500); };
    operations.countProducts = [] { return countOf(1500); };
    operations.seedBaseCatalog = [&seeded](QSet<QString> leaveOut) {
        return noteSeed(&seeded, std::move(leaveOut));
    };
    WizardUnderTest ui(open.reg(), {}, operations);
    walkToCatalog(ui);
    EXPECT_EQ(ui.wizard->flow().catalogStart(), CatalogStart::baseCatalog);
    ui.next();
    EXPECT_TRUE(ui.wizard->flow().isPreviewing());
    EXPECT_TRUE(seeded.empty());
    ui.key(Qt::Key_Escape);
    EXPECT_FALSE(ui.wizard->flow().isPreviewing());
    EXPECT_EQ(ui.wizard->flow().current(), OnboardingStep::catalog);
    ui.next();
    ui.key(Qt::Key_Return);
    EXPECT_EQ(seeded.size(), 1u);
    ASSERT_EQ(ui.wizard->flow().current(), OnboardingStep::done);
    EXPECT_EQ(ui.wizard->flow().summary()[4].value, QStringLiteral("Catálogo de abarrotes"));
    EXPECT_EQ(ui.wizard->flow().productCountText(), QStringLiteral("1,500 productos ya en tu caja."));
}

// The count line says what is true for the way chosen: nothing comes down for a shop that starts
// from nothing, while the panel's catalogue does.
TEST(OnboardingWizard, theSummarysCountLineSaysWhatTheChosenCatalogueDoes)
{
    struct Row
    {
        const char *tile;
        const char *summary;
        const char *count;
    };
    const Row rows[] = {
        {"catalogo-cero", "De cero",
         "Empiezas sin productos: das de alta cada uno al venderlo o desde Productos."},
        {"catalogo-panel", "Del panel", "Tu catálogo está bajando; puede tardar según tu conexión."}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.tile);
        OpenRegister open;
        OnboardingOperations operations;
        operations.countProducts = [] { return countOf(0); };
        // An empty function is enough: the panel's tile is offered because the operation is set,
        // whatever the call then does.
        operations.syncFromPanel = [] {};
        WizardUnderTest ui(open.reg(), {}, operations);
        walkToCatalog(ui);
        ui.tap(QString::fromLatin1(row.tile));
        ui.next();
        ASSERT_EQ(ui.wizard->flow().current(), OnboardingStep::done);
        // The count arrives by a coroutine after the step is drawn. A missing count and a count of
        // 0 read alike for "De cero", so without the wait the check could pass on the line drawn
        // before the answer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ui.wizard->flow().productCount().has_value(); }, 3000));
        EXPECT_EQ(ui.wizard->flow().summary()[4].value, QString::fromUtf8(row.summary));
        auto *count = child<LTextLabel>(ui.window.window, QStringLiteral("asistente-productos"));
        ASSERT_NE(count, nullptr);
        // The expected texts carry accents and are UTF-8 in this source, so they are decoded as
        // such. The tile keys are plain ASCII, for which fromLatin1 does.
        EXPECT_EQ(count->text(), QString::fromUtf8(row.count));
    }
}

// A count that fails leaves the tile in place but unchecked and the flow's count at 0. Pressing
// the tile asks again.
TEST(OnboardingWizard, anOfflineStarterCatalogueOffersARetry)
{
    OpenRegister open;
    int attempts = 0;
    OnboardingOperations operations;
    operations.countBaseCatalog = [&attempts] {
        ++attempts;
        return offline();
    };
    WizardUnderTest ui(open.reg(), {}, operations);
    walkToCatalog(ui);
    auto *tile = child<LBootOption>(ui.window.window, QStringLiteral("catalogo-abarrotes"));
    ASSERT_NE(tile, nullptr);
    EXPECT_FALSE(tile->isChecked());
    EXPECT_EQ(ui.wizard->flow().baseCatalogCount(), 0);
    ui.tap(QStringLiteral("catalogo-abarrotes"));
    // One attempt was made on the way to this step and one by the tap. The second fails like the
    // first, so the count stays at 0.
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(ui.wizard->flow().baseCatalogCount(), 0);
}

// A starter catalogue that could not be brought is no choice: "Continuar" does not open a preview
// that cannot load, by the button or by Enter, until another way is chosen.
TEST(OnboardingWizard, anUnavailableStarterCatalogueIsNeverPreviewed)
{
    OpenRegister open;
    OnboardingOperations operations;
    operations.countBaseCatalog = [] { return offline(); };
    operations.countProducts = [] { return countOf(0); };
    WizardUnderTest ui(open.reg(), {}, operations);
    walkToCatalog(ui);
    // The walk goes on only once the failure is known, which the flow shows as a count of 0. With
    // the answer still open, the presses below would test a different state.
    ASSERT_EQ(ui.wizard->flow().baseCatalogCount(), 0);
    ui.next();
    EXPECT_FALSE(ui.wizard->flow().isPreviewing());
    ui.key(Qt::Key_Return);
    EXPECT_FALSE(ui.wizard->flow().isPreviewing());
    EXPECT_EQ(ui.wizard->flow().current(), OnboardingStep::catalog);
    ui.tap(QStringLiteral("catalogo-cero"));
    ui.next();
    ASSERT_EQ(ui.wizard->flow().current(), OnboardingStep::done);
    EXPECT_EQ(ui.wizard->flow().summary()[4].value, QStringLiteral("De cero"));
}

// The panel's catalogue comes down only to a register with a server: one without is not offered
// it, and its summary never says a catalogue is on its way, whatever way was chosen.
TEST(OnboardingWizard, withoutAServerNoCatalogueIsSaidToComeFromThePanel)
{
    for (const bool server : {true, false}) {
        SCOPED_TRACE(server ? "with a server" : "without a server");
        OpenRegister open;
        OnboardingOperations operations;
        operations.countProducts = [] { return countOf(0); };
        // Having a server is expressed only by this operation being set; the rest of the setup is
        // the same in both rounds.
        if (server) {
            operations.syncFromPanel = [] {};
        }
        WizardUnderTest ui(open.reg(), {}, operations);
        walkToCatalog(ui);
        EXPECT_EQ(ui.has(QStringLiteral("catalogo-panel")), server);
        // Importing a file is a way of starting that has nothing to do with the panel, so on a
        // register without a server the count line must not speak of a download.
        ui.tap(QStringLiteral("catalogo-archivo"));
        ui.next();
        ASSERT_EQ(ui.wizard->flow().current(), OnboardingStep::done);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ui.wizard->flow().productCount().has_value(); }, 3000));
        auto *count = child<LTextLabel>(ui.window.window, QStringLiteral("asistente-productos"));
        ASSERT_NE(count, nullptr);
        if (!server) {
            EXPECT_FALSE(count->text().contains(QStringLiteral("bajando"))) << count->text().toStdString();
        }
    }
}

// The write that ends the setup is made to fail. The wizard has to stay on its last step, report
// no result, show the problem, and leave the register still in need of onboarding.
TEST(OnboardingWizard, aFailedLastStepStoresNothingAndSaysSo)
{
    OpenRegister open;
    WizardUnderTest ui(open.reg());
    walkToCatalog(ui);
    ui.tap(QStringLiteral("catalogo-cero"));
    ui.next();
    ASSERT_EQ(ui.wizard->flow().current(), OnboardingStep::done);
    // The condition matches only writes that set onboarding_done, and it is put in place after the
    // earlier steps have been saved, so nothing but the last write is refused.
    open.failSettingsWrites("NEW.onboarding_done = 1");
    ui.next();
    EXPECT_TRUE(ui.finished.empty());
    EXPECT_EQ(ui.wizard->flow().current(), OnboardingStep::done);
    EXPECT_TRUE(needsOnboarding(open.reg().settings()));
    auto *problem = child<QWidget>(ui.window.window, QStringLiteral("asistente-problema"));
    ASSERT_NE(problem, nullptr);
    // Asserted first because the next line reads through the optional, which must not be done
    // while it is empty.
    ASSERT_TRUE(ui.wizard->flow().problem());
    EXPECT_TRUE(ui.wizard->flow().problem()->startsWith(QStringLiteral("No se pudo guardar este paso")));
    ui.window.sheet(QStringLiteral("asistente-6-error"));
}

// A step opened from the summary has two ways out: Esc returns to the summary at once, while going
// on leads to the step that follows in the walk, here from modules to currencies.
TEST(OnboardingWizard, changingTheModulesFromTheSummaryWalksForwardAgain)
{
    OpenRegister open;
    WizardUnderTest ui(open.reg());
    walkToCatalog(ui);
    ui.tap(QStringLiteral("catalogo-cero"));
    ui.next();
    ui.tap(QStringLiteral("cambiar-Módulos"));
    EXPECT_EQ(ui.wizard->flow().current(), OnboardingStep::modules);
    ui.key(Qt::Key_Escape);
    EXPECT_EQ(ui.wizard->flow().current(), OnboardingStep::done);
    ui.tap(QStringLiteral("cambiar-Módulos"));
    // Read before the tap so that the stored value can be compared with its opposite, whatever the
    // type of business starts with.
    const bool wholesale = ui.wizard->flow().modules().wholesale;
    ui.tap(QStringLiteral("modulo-mayoreo"));
    ui.next();
    EXPECT_EQ(open.reg().settings().readDraft().wholesaleEnabled, !wholesale);
    EXPECT_EQ(ui.wizard->flow().current(), OnboardingStep::currencies);
}

TEST(OnboardingWizard, aNameFromTheAccountIsShownNotAskedAndHasNoChangeLink)
{
    OpenRegister open;
    WizardUnderTest ui(open.reg(),
                       {QStringLiteral("  Farmacia Lupita "), std::nullopt, QStringLiteral("Centro")});
    EXPECT_FALSE(ui.has(QStringLiteral("asistente-nombre")));
    EXPECT_TRUE(ui.has(QStringLiteral("asistente-de-la-cuenta")));
    ui.window.sheet(QStringLiteral("asistente-1-cuenta"));
    ui.next();
    // The name comes with spaces around it and is stored without them: "  Farmacia Lupita "
    // becomes "Farmacia Lupita".
    EXPECT_EQ(open.reg().settings().readDraft().businessName, QStringLiteral("Farmacia Lupita"));
    EXPECT_FALSE(ui.wizard->flow().summary()[0].changeStep.has_value());
}

TEST(OnboardingWizard, aNarrowWindowShowsTheStepUnderTheTopBar)
{
    OpenRegister open;
    WizardUnderTest ui(open.reg());
    ui.window.window.resize(420, 800);
    // The wizard is given the new size as well, so the narrow layout does not hang on the window
    // handing its own size down first.
    ui.wizard->resize(420, 800);
    ui.typeName(QStringLiteral("Tienda Sol"));
    EXPECT_NE(child<QWidget>(ui.window.window, QStringLiteral("boot-top-bar")), nullptr);
    ui.window.sheet(QStringLiteral("asistente-angosto"));
    ui.next();
    EXPECT_EQ(ui.wizard->flow().current(), OnboardingStep::businessType);
}

TEST(OnboardingWizard, theSummaryShowsTheSyncPillTheShellMakesBesideTheProductCount)
{
    OpenRegister open;
    OnboardingOperations operations;
    int made = 0;
    operations.syncPill = [&made] {
        ++made;
        // Made without a parent: the wizard puts it in place, which the check on parentWidget()
        // below confirms by comparing it with the product count's parent.
        return new QWidget;
    };
    WizardUnderTest ui(open.reg(), {}, std::move(operations));
    walkToCatalog(ui);
    EXPECT_FALSE(ui.has(QStringLiteral("asistente-sincronizacion")));
    ui.tap(QStringLiteral("catalogo-cero"));
    ui.next();
    ASSERT_EQ(ui.wizard->flow().current(), OnboardingStep::done);
    QWidget *pill = child<QWidget>(ui.window.window, QStringLiteral("asistente-sincronizacion"));
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->parentWidget(),
              child<QWidget>(ui.window.window, QStringLiteral("asistente-productos"))->parentWidget());
    // At least one, not exactly one: the summary may be drawn again, and a new drawing may ask for
    // a new pill.
    EXPECT_GE(made, 1);
}

// A register without a server: its pill says nothing goes up until one is linked, read whole beside
// the product count on the small screen and the desk's.
TEST(OnboardingWizard, aRegisterWithoutAServerSaysSoWholeInTheSummary)
{
    for (const QSize size : {QSize(800, 600), QSize(1280, 800)}) {
        SCOPED_TRACE(size.width());
        OpenRegister open;
        OnboardingOperations operations;
        operations.syncPill = [] {
            SyncStatus waiting;
            // Twelve entries are waiting, yet the text expected below is the one about the missing
            // server and mentions no number.
            waiting.pendingCount = 12;
            return new SyncIndicator(SyncIndicatorStyle::pill, waiting, Timestamp(), {}, false,
                                     SyncServer::none);
        };
        WizardUnderTest ui(open.reg(), {}, std::move(operations), size);
        ASSERT_NO_FATAL_FAILURE(walkToTheSummary(ui));
        auto *pill = child<SyncIndicator>(ui.window.window, QStringLiteral("asistente-sincronizacion"));
        ASSERT_NE(pill, nullptr);
        EXPECT_EQ(pill->accessibleName(), QStringLiteral("Sin servidor: nada sube hasta conectar uno"));
        // The size hint is the width the pill asks for to show its text whole. A pill that asks
        // for 340 and is laid out at 300 would fail here.
        EXPECT_GE(pill->width(), pill->sizeHint().width()) << "the text is cut";
        ui.window.sheet(QStringLiteral("asistente-sin-servidor-%1").arg(size.width()));
    }
}

// A shopkeeper without a mouse: the steps of choices keep the keyboard on an option that shows it,
// Space chooses or toggles it and keeps the focus there, Tab moves on, Enter goes to the next step.
TEST(OnboardingWizard, theChoicesAreMadeWithTheKeyboardAlone)
{
    OpenRegister open;
    WizardUnderTest ui(open.reg());
    ui.typeName(QStringLiteral("Abarrotes Luz"));
    ui.key(Qt::Key_Return);
    ASSERT_EQ(ui.wizard->flow().current(), OnboardingStep::businessType);

    auto focusedKey = [] {
        QWidget *focused = QApplication::focusWidget();
        return focused != nullptr ? focused->objectName() : QString();
    };
    // Sends the key to whatever has the focus at that moment, looked up again for each press, as a
    // real keyboard would. ui.key() goes to the frame and would hide a focus that was lost.
    auto press = [](Qt::Key key) {
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), key);
        QCoreApplication::processEvents();
    };
    EXPECT_EQ(focusedKey(), QStringLiteral("giro-grocery")) << "the first option waits for the keyboard";
    press(Qt::Key_Tab);
    press(Qt::Key_Space);
    EXPECT_EQ(ui.wizard->flow().businessType(), BusinessType::stationery);
    EXPECT_EQ(focusedKey(), QStringLiteral("giro-stationery")) << "the choice keeps the focus";
    press(Qt::Key_Return);
    ASSERT_EQ(ui.wizard->flow().current(), OnboardingStep::modules);

    // Kept so that the check asks for a change, not for a fixed value, as the type chosen above
    // decides what the module starts with.
    const bool inventoryBefore = ui.wizard->flow().modules().inventory;
    EXPECT_EQ(focusedKey(), QStringLiteral("modulo-inventario"));
    press(Qt::Key_Space);
    EXPECT_NE(ui.wizard->flow().modules().inventory, inventoryBefore);
    EXPECT_EQ(focusedKey(), QStringLiteral("modulo-inventario"));
    press(Qt::Key_Return);
    EXPECT_EQ(ui.wizard->flow().current(), OnboardingStep::currencies);
}

namespace {

// A product count that answers once the test lets it, as a catalogue still coming down does.
QCoro::Task<qint64> countOnceReleased(QTimer *release, qint64 count)
{
    // Only a timeout that comes after this line is reached lets the count go on, so a test has to
    // see that the count was asked for before it starts the timer. The timer must outlive the
    // waiting coroutine.
    co_await qCoro(release, &QTimer::timeout);
    co_return count;
}

// The count timer of the summary, stopped so that a test draws the step again when it says.
QTimer *heldCountTimer(OnboardingWizard &wizard)
{
    // The timer is known only by its interval of 2000 among the wizard's direct children; with
    // another interval this returns null. The tests later call start(0), which changes that
    // interval, so this can find the timer once per wizard.
    for (QTimer *timer : wizard.findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (timer->interval() == 2000) {
            timer->stop();
            // Single shot, because start(0) on a repeating timer would fire at each turn of the
            // loop and keep drawing the step again.
            timer->setSingleShot(true);
            return timer;
        }
    }
    return nullptr;
}

QString focusedKey()
{
    // "(none)" tells a lost focus from a focus on a widget that has no object name, which would
    // give an empty text.
    QWidget *focused = QApplication::focusWidget();
    return focused != nullptr ? focused->objectName() : QStringLiteral("(none)");
}

} // namespace

// "Todo listo" walked by Tab while its product count keeps coming in: every "Cambiar" is reached in
// turn, each showing the keyboard's ring, and a count that draws the step again leaves the keyboard
// where it was, never on a stop that shows nothing.
TEST(OnboardingWizard, tabReachesEveryChangeOfTheSummaryWhileItsCountComesIn)
{
    const LFocusRing ring;
    for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        OpenRegister open;
        QTimer release;
        release.setSingleShot(true);
        qint64 counted = 0;
        OnboardingOperations operations;
        // The number serves twice: it tells the test how often the count was asked for, and as the
        // answer it is one higher each time.
        operations.countProducts = [&release, &counted] { return countOnceReleased(&release, ++counted); };
        WizardUnderTest ui(open.reg(), {}, std::move(operations), size);
        ASSERT_NO_FATAL_FAILURE(walkToTheSummary(ui));
        QTimer *countTimer = heldCountTimer(*ui.wizard);
        ASSERT_NE(countTimer, nullptr);
        // Lets go the count that was asked for when the summary opened, so the loop below begins
        // with no answer outstanding.
        release.start(0);
        QCoreApplication::processEvents();

        QStringList reached;
        // Twelve presses are ample for four stops; the bound ends the loop when one of them is not
        // reached by Tab.
        for (int press = 0; press < 12 && reached.size() < 4; ++press) {
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCoreApplication::processEvents();
            const QString key = focusedKey();
            // The ring is demanded only of the "cambiar-" stops. For another key the second half
            // is true, and the stop passes.
            EXPECT_TRUE(LFocusRing::isShownOn(QApplication::focusWidget())
                        || !key.startsWith(QStringLiteral("cambiar-")))
                << key.toStdString();
            if (key.startsWith(QStringLiteral("cambiar-")) && !reached.contains(key)) {
                reached << key;
            }
            // The count is asked again and comes in, and draws the step again.
            auto *before = ui.wizard->findChild<LBootFrame *>();
            const qint64 asked = counted;
            countTimer->start(0);
            // The order matters: first wait until the count has been asked for, then release it. A
            // timeout sent before anyone waits for it would be lost, and the answer would not
            // come.
            ASSERT_TRUE(QTest::qWaitFor([&] { return counted > asked; }, 3000));
            release.start(0);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    // The old frame can live on beside the new one until its deletion is handed
                    // out, so all frames are searched for a visible one other than the frame from
                    // before.
                    const QList<LBootFrame *> frames = ui.wizard->findChildren<LBootFrame *>();
                    return std::any_of(frames.begin(), frames.end(), [&](LBootFrame *frame) {
                        return frame != before && frame->isVisible();
                    });
                },
                3000));
            QCoreApplication::processEvents();
            EXPECT_EQ(focusedKey(), key) << "the count's redraw moved the keyboard";
        }
        EXPECT_EQ(reached,
                  (QStringList{QStringLiteral("cambiar-Tienda"), QStringLiteral("cambiar-Giro"),
                               QStringLiteral("cambiar-Módulos"), QStringLiteral("cambiar-Monedas")}));
        ui.window.sheet(QStringLiteral("asistente-listo-teclado-%1").arg(size.width()));
    }
}

namespace {

// The count comes in once more and the step is drawn again, as every two seconds in the program.
void countAgain(OnboardingWizard &wizard, QTimer &countTimer)
{
    // Kept only to be compared, not read: by the time the new frame is shown, this one may be
    // gone. The timer has to be the one from heldCountTimer, and the count operation one that
    // answers without being released.
    auto *before = wizard.findChild<LBootFrame *>();
    countTimer.start(0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<LBootFrame *> frames = wizard.findChildren<LBootFrame *>();
            return std::any_of(frames.begin(), frames.end(),
                               [&](LBootFrame *frame) { return frame != before && frame->isVisible(); });
        },
        3000));
    QCoreApplication::processEvents();
}

} // namespace

// "Todo listo" by Tab alone, from a fresh start: the keyboard goes round every "Cambiar" and the
// footer's two buttons and comes back to the first, and Shift+Tab the other way, each stop a shown
// control of the wizard wearing the ring, also when the count draws the step again meanwhile.
TEST(OnboardingWizard, tabGoesRoundTheSummaryAndItsFooterBothWays)
{
    const LFocusRing ring;
    const QStringList round{QStringLiteral("cambiar-Tienda"),  QStringLiteral("cambiar-Giro"),
                            QStringLiteral("cambiar-Módulos"), QStringLiteral("cambiar-Monedas"),
                            QStringLiteral("boot-atras"),      QStringLiteral("siguiente-paso")};
    for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
        for (const bool countComesIn : {false, true}) {
            SCOPED_TRACE(std::to_string(size.width()) + (countComesIn ? " with the count" : " still"));
            OpenRegister open;
            OnboardingOperations operations;
            // Answers at once, so here a redraw needs only the count timer and no release.
            operations.countProducts = [] { return countOf(0); };
            operations.syncPill = [] {
                return new SyncIndicator(SyncIndicatorStyle::pill, SyncStatus{}, Timestamp(), {}, false,
                                         SyncServer::none);
            };
            WizardUnderTest ui(open.reg(), {}, std::move(operations), size);
            ASSERT_NO_FATAL_FAILURE(walkToTheSummary(ui));
            QTimer *countTimer = heldCountTimer(*ui.wizard);
            ASSERT_NE(countTimer, nullptr);
            QCoreApplication::processEvents();

            // Presses Tab once from wherever the focus is, redraws the step if asked to, and only
            // then checks the stop. The focus is fetched afresh after the redraw because the
            // widget that had it may have been replaced.
            const auto pressAndCheck = [&](Qt::KeyboardModifiers modifiers, const QString &expected) {
                QWidget *from = QApplication::focusWidget();
                ASSERT_NE(from, nullptr) << "nothing has the keyboard before " << expected.toStdString();
                // Qt takes Key_Tab with Shift held as a step backwards, so one key serves both
                // directions.
                QTest::keyClick(from, Qt::Key_Tab, modifiers);
                QCoreApplication::processEvents();
                if (countComesIn) {
                    ASSERT_NO_FATAL_FAILURE(countAgain(*ui.wizard, *countTimer));
                }
                QWidget *focused = QApplication::focusWidget();
                ASSERT_NE(focused, nullptr) << "nothing has the keyboard for " << expected.toStdString();
                EXPECT_EQ(focused->objectName(), expected);
                EXPECT_TRUE(focused->isVisible()) << focused->objectName().toStdString();
                EXPECT_TRUE(ui.wizard->isAncestorOf(focused)) << focused->objectName().toStdString();
                // isVisible() stays true for a control scrolled out of its area, so the part that
                // really shows in the window is checked as well.
                EXPECT_FALSE(shownRect(focused, ui.window.window).isEmpty())
                    << focused->objectName().toStdString() << " shows nowhere";
                EXPECT_TRUE(LFocusRing::isShownOn(focused)) << focused->objectName().toStdString();
            };
            // The summary opens with the focus on "siguiente-paso", the last entry of the round,
            // so the first Tab lands on the first entry. The second lap shows that the round
            // closes.
            for (int lap = 0; lap < 2; ++lap) {
                for (const QString &expected : round) {
                    ASSERT_NO_FATAL_FAILURE(pressAndCheck(Qt::NoModifier, expected));
                }
            }
            // One more Tab moves from the last entry to the first, so that the first Shift+Tab
            // below is expected at index 5, "siguiente-paso". Each backward lap ends at index 0,
            // from where the next one starts in the same way.
            ASSERT_NO_FATAL_FAILURE(pressAndCheck(Qt::NoModifier, round.first()));
            for (int lap = 0; lap < 2; ++lap) {
                for (qsizetype at = round.size() - 1; at >= 0; --at) {
                    ASSERT_NO_FATAL_FAILURE(pressAndCheck(Qt::ShiftModifier, round.at(at)));
                }
            }
            ui.window.sheet(QStringLiteral("asistente-listo-vuelta-%1").arg(size.width()));
        }
    }
}

// Back from the type of business with Esc, one Enter in the name goes one step forward, to the
// type again: the name's own Enter and the page's were both taken, and the type was skipped.
TEST(OnboardingWizard, oneEnterInTheNameAfterGoingBackGoesOneStepForward)
{
    OpenRegister open;
    WizardUnderTest ui(open.reg());
    ui.typeName(QStringLiteral("Abarrotes Luz"));
    // Sent to the name field itself, not through ui.key(): the case is about the field and the
    // page both hearing one Enter, and a key sent to the frame would pass the field by.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(ui.wizard->flow().current(), OnboardingStep::businessType);
    ui.tap(QStringLiteral("giro-grocery"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    ASSERT_EQ(ui.wizard->flow().current(), OnboardingStep::businessInfo);
    // The focus may reach the name only after the step is drawn, so it is waited for. An Enter
    // sent earlier could go to another widget and miss the case.
    ASSERT_TRUE(QTest::qWaitFor([] { return focusedKey() == QStringLiteral("asistente-nombre"); }, 2000))
        << focusedKey().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.wizard->flow().current(), OnboardingStep::businessType) << ui.stepName();
}

// "Todo listo" opens with the keyboard on "Empezar a vender", wearing the ring, so that one Enter
// starts; back from a "Cambiar" with Esc, the keyboard is on that "Cambiar" again, and one Enter
// opens its step once more, never the one after it. Walked forward again, the summary opens on its
// start once more.
TEST(OnboardingWizard, theSummaryOpensOnItsStartAndEscBringsTheKeyboardBackToTheChangeUsed)
{
    const LFocusRing ring;
    const std::vector<std::pair<QString, OnboardingStep>> changes{
        {QStringLiteral("cambiar-Tienda"), OnboardingStep::businessInfo},
        {QStringLiteral("cambiar-Giro"), OnboardingStep::businessType},
        {QStringLiteral("cambiar-Módulos"), OnboardingStep::modules},
        {QStringLiteral("cambiar-Monedas"), OnboardingStep::currencies}};
    for (const QSize size : {QSize(1280, 800), QSize(800, 600)}) {
        SCOPED_TRACE(size.width());
        OpenRegister open;
        OnboardingOperations operations;
        operations.countProducts = [] { return countOf(3); };
        WizardUnderTest ui(open.reg(), {}, std::move(operations), size);
        // The window is made active here because this test does not use walkToTheSummary: it
        // enters the summary with Enter and not with the button, as the focus on arrival is what
        // it checks.
        QApplication::setActiveWindow(&ui.window.window);
        ASSERT_NO_FATAL_FAILURE(walkToCatalog(ui));
        ui.tap(QStringLiteral("catalogo-cero"));
        const auto press = [](Qt::Key key) {
            ASSERT_NE(QApplication::focusWidget(), nullptr) << "nothing has the keyboard";
            QTest::keyClick(QApplication::focusWidget(), key);
            // Several turns, since a key can change the step and the focus can follow in a later
            // turn.
            for (int round = 0; round < 3; ++round) {
                QCoreApplication::processEvents();
            }
        };
        // The keyboard counts as being on a stop only when the widget has the expected key, is
        // visible, belongs to the wizard and wears the ring.
        const auto holds = [&](const QString &expected) {
            QWidget *focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr) << "nothing has the keyboard";
            EXPECT_EQ(focused->objectName(), expected);
            EXPECT_TRUE(focused->isVisible() && ui.wizard->isAncestorOf(focused));
            EXPECT_TRUE(LFocusRing::isShownOn(focused)) << focused->objectName().toStdString();
        };
        ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Return));
        ASSERT_EQ(ui.wizard->flow().current(), OnboardingStep::done) << ui.stepName();
        ASSERT_NO_FATAL_FAILURE(holds(QStringLiteral("siguiente-paso")));
        ui.window.sheet(QStringLiteral("asistente-listo-llegada-%1").arg(size.width()));

        for (const auto &[key, step] : changes) {
            SCOPED_TRACE(key.toStdString());
            // The summary has six stops, so eight presses are more than a full round. The
            // assertion after the loop catches a key that was not reached.
            for (int tab = 0; tab < 8 && focusedKey() != key; ++tab) {
                ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Tab));
            }
            ASSERT_EQ(focusedKey(), key);
            ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Return));
            ASSERT_EQ(ui.wizard->flow().current(), step) << ui.stepName();
            ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Escape));
            ASSERT_EQ(ui.wizard->flow().current(), OnboardingStep::done) << ui.stepName();
            ASSERT_NO_FATAL_FAILURE(holds(key));
            // The second Enter shows where the focus really is: had it come back to another stop,
            // a different step would open.
            ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Return));
            EXPECT_EQ(ui.wizard->flow().current(), step) << ui.stepName();
            ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Escape));
            ASSERT_NO_FATAL_FAILURE(holds(key));
        }
        ui.window.sheet(QStringLiteral("asistente-listo-de-vuelta-%1").arg(size.width()));

        // Forward again from the type of business, one Enter a step, the summary opens on its start.
        for (int tab = 0; tab < 8 && focusedKey() != QStringLiteral("cambiar-Giro"); ++tab) {
            ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Tab));
        }
        ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Return));
        ASSERT_EQ(ui.wizard->flow().current(), OnboardingStep::businessType) << ui.stepName();
        // The answers given earlier still stand, starting from nothing included, so one Enter
        // leaves each step and the catalogue goes to the summary without a preview.
        for (const OnboardingStep step : {OnboardingStep::modules, OnboardingStep::currencies,
                                          OnboardingStep::catalog, OnboardingStep::done}) {
            ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Return));
            ASSERT_EQ(ui.wizard->flow().current(), step) << ui.stepName();
        }
        ASSERT_NO_FATAL_FAILURE(holds(QStringLiteral("siguiente-paso")));
        ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Return));
        EXPECT_EQ(ui.finished.size(), 1u);
    }
}
