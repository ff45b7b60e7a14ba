/*
 * Checks how the receipt template is edited, previewed and saved, first through
 * ReceiptTemplateLogic and then through the screen that wraps it. Edits change a copy and its
 * preview at once; a save merges the changed parts into the settings stored at that moment and
 * publishes an event. The screen asks a permission task before saving and reports the outcome in a
 * toast. The tests run against a register database, where migrate() has to come before onboard()
 * or any other use of the store.
 */
#include "data/settings/business_settings_repository.h"
#include "domain/cash/currency_catalog.h"
#include "support/test_register_database.h"
#include "support/wait_for_task.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/printing/receipt_template_logic.h"
#include "ui/printing/receipt_template_screen.h"

#include <QDir>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Plays the permission prompt with an answer that is ready at once. The flag is taken by value, so
// the coroutine keeps its own copy and does not depend on the lambda that called it.
QCoro::Task<bool> permissionAnswer(bool allowed)
{
    co_return allowed;
}

class ReceiptTemplateTest : public ::testing::Test
{
protected:
    // Stores the first settings, with a footer the tests can later clear. This save may publish as
    // well, so tests that count events take their starting count after it.
    void onboard()
    {
        BusinessSettings settings =
            BusinessSettings::defaultsFor(BusinessType::grocery, QStringLiteral("Tienda"));
        settings.profile.ticketFooter = QStringLiteral("Vuelva pronto");
        store.save(settings);
    }

    // Counts events of every kind, so tests compare it with zero or with an earlier count.
    qint64 events() { return register_.scalar("SELECT count(*) FROM events"); }

    // Has to stay above `store`, which is built from its database, recorder, clock and ids.
    // Members are initialized in the order they are declared.
    TestRegisterDatabase register_;
    CurrencyCatalog currencies;
    BusinessSettingsRepository store{register_.database, register_.recorder(), currencies, register_.clock,
                                     register_.ids};
};

} // namespace

TEST_F(ReceiptTemplateTest, beforeOnboardingItOpensOnDefaultsAndPublishesNothing)
{
    // The tables exist but no settings are stored, so the page has to fall back on a placeholder
    // name and the default template.
    store.migrate();
    ReceiptTemplateLogic logic(store, currencies, std::nullopt, PaperWidth::mm58);
    EXPECT_EQ(logic.shownBusinessName(), QStringLiteral("Lumaro"));
    EXPECT_EQ(logic.edited().profile.receipt, ReceiptTemplate{});
    EXPECT_TRUE(logic.footer().isEmpty());
    EXPECT_TRUE(logic.previewText().contains(QStringLiteral("¡Gracias por su compra!")));
    logic.setSection(&ReceiptTemplate::showCashier, false);
    // With no stored settings to merge into, saving a changed template publishes nothing.
    logic.save();
    EXPECT_EQ(events(), 0);
}

TEST_F(ReceiptTemplateTest, savesOnlyWhatChangedOverTheSettingsStoredMeanwhile)
{
    store.migrate();
    onboard();
    ReceiptTemplateLogic logic(store, currencies, QStringLiteral("Factura en línea con el folio {folio}"),
                               PaperWidth::mm58);
    // The preview fills the {folio} mark with a sample number, so the raw mark must not show.
    const QString before = logic.previewText();
    EXPECT_TRUE(before.contains(QStringLiteral("Le atendió")));
    EXPECT_TRUE(before.contains(QStringLiteral("A-000123")));
    EXPECT_FALSE(before.contains(QStringLiteral("{folio}")));
    logic.setSection(&ReceiptTemplate::showCashier, false);
    EXPECT_FALSE(logic.previewText().contains(QStringLiteral("Le atendió")));
    // A footer of spaces counts as none: the preview returns to the default thanks, and the save
    // below stores an empty text.
    logic.setFooter(QStringLiteral("   "));
    EXPECT_TRUE(logic.previewText().contains(QStringLiteral("¡Gracias por su compra!")));
    logic.setPreviewPaper(PaperWidth::mm80);
    // The position of the first line break is the length of the first line, so this says that 80
    // mm paper fits longer lines than 58 mm.
    EXPECT_GT(logic.previewText().indexOf(QLatin1Char('\n')), before.indexOf(QLatin1Char('\n')));

    // Another register's change arrives while the page is open.
    BusinessSettings pulled = *store.read();
    pulled.profile.phone = QStringLiteral("555 000 1111");
    pulled.profile.receipt.showNote = false;
    store.save(pulled);
    // Counted after the other register's save, so the check at the end sees just the one event
    // from the page's own save.
    const qint64 published = events();

    // The page still holds the settings it opened with. Writing them whole would bring back the
    // old phone and the note, so only the cashier line and the footer, changed here, may replace
    // what is stored.
    logic.save();
    const BusinessSettings stored = *store.read();
    EXPECT_FALSE(stored.profile.receipt.showCashier);
    EXPECT_FALSE(stored.profile.receipt.showNote);
    EXPECT_EQ(stored.profile.phone, QStringLiteral("555 000 1111"));
    EXPECT_TRUE(stored.profile.ticketFooter.isEmpty());
    EXPECT_EQ(events(), published + 1);
}

TEST_F(ReceiptTemplateTest, theScreenAsksFirstAndShowsAFailedSave)
{
    store.migrate();
    onboard();
    QWidget window;
    window.resize(1100, 900);
    LOverlay::install(&window);
    // Captured by reference in the permission lambda, so the test can change the answer between
    // saves on the same screen.
    bool allowed = false;
    int savedCalls = 0;
    auto *screen = new ReceiptTemplateScreen(
        [&allowed] { return permissionAnswer(allowed); }, store, currencies, std::nullopt, PaperWidth::mm58,
        [&savedCalls](const BusinessSettings &) { ++savedCalls; }, &window);
    // The screen is a plain child with no layout around it, so it must be sized by hand whenever
    // the window is.
    screen->resize(window.size());
    window.show();
    QTest::mouseClick(screen->findChild<QWidget *>(QStringLiteral("receipt-cashier")), Qt::LeftButton);
    EXPECT_FALSE(screen->logic().edited().profile.receipt.showCashier);
    waitForTask(screen->saveAsync());
    // A refused permission is silent: nothing is stored and no toast appears, while the edit stays
    // on the page.
    EXPECT_TRUE(store.read()->profile.receipt.showCashier);
    EXPECT_EQ(window.findChild<LToast *>(), nullptr);

    allowed = true;
    // Makes each update of the settings fail inside the database, while reads still work. It is
    // set after the permission is granted, so the save gets as far as the store.
    register_.db().exec("CREATE TRIGGER refuse BEFORE UPDATE ON business_settings BEGIN "
                        "SELECT RAISE(ABORT, 'database or disk is full'); END");
    waitForTask(screen->saveAsync());
    ASSERT_NE(window.findChild<LToast *>(), nullptr);
    EXPECT_EQ(window.findChild<LToast *>()->tone(), LTone::red);
    // The callback runs only after a successful save, and the failed one keeps the edit so that it
    // can be tried again.
    EXPECT_EQ(savedCalls, 0);
    EXPECT_FALSE(screen->logic().edited().profile.receipt.showCashier);

    register_.db().exec("DROP TRIGGER refuse");
    waitForTask(screen->saveAsync());
    // Carries out pending deletions, so the red toast from the failure is gone before the count
    // and the one left is the new message.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(window.findChildren<LToast *>().size(), 1);
    EXPECT_EQ(window.findChild<LToast *>()->message(), QStringLiteral("Configuración guardada."));
    EXPECT_EQ(savedCalls, 1);
    EXPECT_FALSE(store.read()->profile.receipt.showCashier);

    if (const QString sheets = qEnvironmentVariable("LUMARO_SHEETS_DIR"); !sheets.isEmpty()) {
        for (const int width : {360, 800, 1280}) {
            window.resize(width, 1400);
            screen->resize(window.size());
            QCoreApplication::processEvents();
            screen->grab().save(QDir(sheets).filePath(QStringLiteral("receipt-template-%1.png").arg(width)));
        }
    }
}

TEST_F(ReceiptTemplateTest, aSectionsCheckShowsWhatTheTemplateHoldsAfterEachPress)
{
    store.migrate();
    onboard();
    QWidget window;
    window.resize(1100, 900);
    LOverlay::install(&window);
    // The saved callback is left empty, so the save at the end also shows that the screen works
    // without one.
    auto *screen = new ReceiptTemplateScreen([] { return permissionAnswer(true); }, store, currencies,
                                             std::nullopt, PaperWidth::mm58, {}, &window);
    screen->resize(window.size());
    window.show();
    auto *cashier = screen->findChild<LSwitchRow *>(QStringLiteral("receipt-cashier"));
    ASSERT_NE(cashier, nullptr);
    auto *preview = screen->findChild<QLabel *>(QStringLiteral("receipt-preview-text"));
    ASSERT_NE(preview, nullptr);
    // Three presses starting from on. The third matters: a switch that drifted from the template
    // after a redraw could still look right on the first.
    const bool stored[] = {false, true, false};
    for (const bool expected : stored) {
        SCOPED_TRACE(expected ? "on again" : "off");
        cashier->setFocus(Qt::TabFocusReason);
        QTest::keyClick(cashier, Qt::Key_Space);
        // The template, the switch and the preview are compared after each press, since each could
        // fall behind the others. The same pointers serve all three presses, so the widgets have
        // to outlive them.
        EXPECT_EQ(screen->logic().edited().profile.receipt.showCashier, expected);
        EXPECT_EQ(cashier->value(), expected) << "the box shows what is kept";
        EXPECT_EQ(preview->text().contains(QStringLiteral("Le atendió")), expected);
    }
    waitForTask(screen->saveAsync());
    EXPECT_FALSE(store.read()->profile.receipt.showCashier);
}
