#include "app/ui/sale/sale_fixture.h"
#include "data/catalog/catalog_changes.h"
#include "domain/business/cashier.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_text_label.h"

namespace {

// The action keeps a reference to `runs` and the bare `id` pointer, so the list must outlive the
// action and the id must be lasting text, such as the literals passed here.
SaleAction counting(const char *id, const char *label, int key, const char *keyLabel, QStringList &runs)
{
    return {.id = QString::fromUtf8(id),
            .label = QString::fromUtf8(label),
            .activator = KeyActivator{key},
            .keyLabel = QString::fromUtf8(keyLabel),
            .run = [&runs, id](QWidget *, std::optional<int>) {
                runs << QString::fromUtf8(id);
                return done();
            }};
}

// The pointers are filled at two moments: `*page` when the shell calls the factory, `*result` and
// `*finished` after the section has closed. A test can therefore work on the page while the
// coroutine is still suspended, and its variables must live until it ends.
QCoro::Task<> openCashSection(SaleScreen *screen, QWidget **page, QVariant *result, bool *finished)
{
    *result = co_await openInShell(
        screen, [page] { return *page = new QWidget; }, QStringLiteral("cash"));
    *finished = true;
}

QStringList labelsOf(const std::vector<SaleAction> &actions)
{
    QStringList labels;
    for (const SaleAction &action : actions) {
        // An action without a key label still gets its slash, so a missing label shows up in the
        // comparison.
        labels << action.label + QLatin1Char('/') + action.keyLabel.value_or(QString());
    }
    return labels;
}

} // namespace

class SaleScreenKeys : public SaleFixture
{
protected:
    SaleScreenKeys()
    {
        inputs.railActions = {counting("products", "Productos", Qt::Key_F4, "F4", runs)};
        // Listed from F10 down to F8 on purpose for the order test: a screen that kept the given
        // order would fail it.
        inputs.functionActions = {counting("note", "Nota", Qt::Key_F10, "F10", runs),
                                  counting("discount", "Descuento", Qt::Key_F9, "F9", runs),
                                  counting("customer", "Cliente", Qt::Key_F8, "F8", runs)};
        inputs.tools = {counting("hold", "En espera", Qt::Key_End, "Fin", runs)};
    }

    // A member rather than a local, because the actions built in the constructor write to it
    // during the test body.
    QStringList runs;
};

TEST_F(SaleScreenKeys, runsTheBoundActionOncePerPress)
{
    // One key from each group: a function, a rail entry and a tool.
    open();
    press(Qt::Key_F9);
    press(Qt::Key_F4);
    press(Qt::Key_End);
    EXPECT_EQ(runs,
              (QStringList{QStringLiteral("discount"), QStringLiteral("products"), QStringLiteral("hold")}));

    runs.clear();
    // A press without its release, followed by an event whose last argument marks it as an
    // auto-repeat, is what a held key looks like. Only the first may run the action.
    QTest::sendKeyEvent(QTest::KeyAction::Press, captureInput(), Qt::Key_F9, QString(), Qt::NoModifier);
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_F9, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(captureInput(), &repeat);
    QApplication::processEvents();
    EXPECT_EQ(runs, QStringList{QStringLiteral("discount")}) << "key repeats are ignored";
}

TEST_F(SaleScreenKeys, showsTheFunctionsInKeyOrderAndAddsItsOwnNote)
{
    open();
    EXPECT_EQ(labelsOf(screen->functions()),
              (QStringList{QStringLiteral("Cliente/F8"), QStringLiteral("Descuento/F9"),
                           QStringLiteral("Nota/F10")}));
    // The first entry is "note", so the F10 label found after reopening can only come from the
    // screen itself.
    inputs.functionActions.erase(inputs.functionActions.begin());
    open();
    EXPECT_EQ(labelsOf(screen->functions()).last(), QStringLiteral("Nota/F10"));
}

TEST_F(SaleScreenKeys, answerNoKeyWhileADialogStandsAbove)
{
    open();
    // The dialog is left unanswered, so it still stands when F9 is pressed.
    showLConfirm(screen, {.title = QStringLiteral("¿Seguro?"), .confirmLabel = QStringLiteral("Sí")},
                 [](bool) {});
    QApplication::processEvents();
    press(Qt::Key_F9);
    EXPECT_TRUE(runs.isEmpty());
}

TEST_F(SaleScreenKeys, deleteRemovesOnlyASelectedLineAndHomeStaysWithATypedCode)
{
    open();
    scan(QStringLiteral("7501"));
    scan(QStringLiteral("7502"));
    // No line is selected yet, so both must survive this press.
    press(Qt::Key_Delete);
    EXPECT_EQ(cart.lines().size(), 2u);
    screen->toggleLine(0);
    QTest::keyClicks(captureInput(), QStringLiteral("75"));
    press(Qt::Key_Delete);
    EXPECT_EQ(cart.lines().size(), 1u);
    EXPECT_EQ(cart.lines()[0].product().id, QStringLiteral("p-arroz"));
    press(Qt::Key_Home);
    EXPECT_EQ(captureInput()->cursorPosition(), 0) << "Home moved the caret in the field";
}

TEST_F(SaleScreenKeys, aSectionTakesModuleKeysAndEscBringsTheSaleBack)
{
    inputs.railActions = {{.id = QStringLiteral("products"),
                           .label = QStringLiteral("Productos"),
                           .activator = KeyActivator{Qt::Key_F4},
                           .keyLabel = QStringLiteral("F4"),
                           .run = [this](QWidget *context, std::optional<int>) -> QCoro::Task<> {
                               runs << QStringLiteral("products");
                               // The outer lambda is no coroutine: it notes the run and passes the
                               // context on as a parameter. Parameters are copied into the
                               // coroutine frame, while captures stay in the closure object, which
                               // may be gone by the time a suspended coroutine resumes.
                               return [](QWidget *place) -> QCoro::Task<> {
                                   co_await openInShell(
                                       place, [] { return new QWidget; }, QStringLiteral("products"));
                               }(context);
                           }}};
    open();
    press(Qt::Key_F4);
    EXPECT_EQ(screen->section(), QStringLiteral("products"));
    press(Qt::Key_F9);
    // Filtered by id because `runs` rightly holds "products" from the F4 presses.
    EXPECT_TRUE(runs.filter(QStringLiteral("discount")).isEmpty()) << "function keys are off in a section";
    press(Qt::Key_F4);
    EXPECT_TRUE(screen->sectionOpen());
    press(Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(screen->sectionOpen());
    EXPECT_EQ(QApplication::focusWidget(), captureInput());
}

TEST_F(SaleScreenKeys, aFailingActionLeavesANoticeAndIsReported)
{
    inputs.functionActions = {{.id = QStringLiteral("discount"),
                               .label = QStringLiteral("Descuento"),
                               .activator = KeyActivator{Qt::Key_F9},
                               .keyLabel = QStringLiteral("F9"),
                               .run = [](QWidget *, std::optional<int>) { return fails(); }}};
    open();
    press(Qt::Key_F9);
    // The notice names the action by its label, for the cashier, while the report below carries
    // its id.
    EXPECT_EQ(screen->logic().notice().text, QStringLiteral("No se pudo abrir Descuento. Intenta de nuevo."));
    EXPECT_EQ(screen->logic().notice().tone, NoticeTone::bad);
    EXPECT_EQ(reported, QStringList{QStringLiteral("discount")});
    EXPECT_EQ(QApplication::focusWidget(), captureInput());
}

TEST_F(SaleScreenKeys, theNoShiftStateRefusesCartActionsButNotModules)
{
    inputs.sellingBlocked = true;
    open();
    // F9 and End belong to the cart and are refused; F4 opens a module and still runs.
    press(Qt::Key_F9);
    press(Qt::Key_End);
    press(Qt::Key_F4);
    EXPECT_EQ(runs, QStringList{QStringLiteral("products")});
}

TEST_F(SaleScreenKeys, f12OnAnEmptyCartAsksForAProduct)
{
    int charges = 0;
    needs.charge = [&](QWidget *, const QString &) {
        ++charges;
        return done();
    };
    open();
    press(Qt::Key_F12);
    EXPECT_EQ(screen->logic().notice().text, QStringLiteral("Agrega un producto para cobrar"));
    EXPECT_EQ(screen->logic().notice().tone, NoticeTone::info);
    scan(QStringLiteral("7501"));
    press(Qt::Key_F12);
    // A total of one also proves that the first F12, on the empty cart, charged nothing.
    EXPECT_EQ(charges, 1);
}

TEST_F(SaleScreenKeys, f12WithoutAnOpenShiftSaysWhatTheCheckoutSaysAndChargesNothing)
{
    int charges = 0;
    needs.charge = [&](QWidget *, const QString &) {
        ++charges;
        return done();
    };
    // The cart is filled so that the notice can only be about the shift, not about a missing
    // product.
    cart.add(catalogue.value(QStringLiteral("7501")), 1);
    inputs.sellingBlocked = true;
    open();
    press(Qt::Key_F12);
    EXPECT_EQ(screen->logic().notice().text, QStringLiteral("Abre el turno para cobrar."));
    EXPECT_EQ(screen->logic().notice().tone, NoticeTone::info);
    EXPECT_EQ(charges, 0);
}

TEST_F(SaleScreenKeys, escClearsTheCartOnlyWhenConfirmed)
{
    open();
    scan(QStringLiteral("7501"));
    press(Qt::Key_Escape);
    auto *cancel = window->findChild<QAbstractButton *>(QStringLiteral("cancelar-vaciar"));
    ASSERT_TRUE(cancel);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // The first dialog must be gone before Esc is pressed again, or the key would reach the dialog
    // instead of the sale.
    settle();
    EXPECT_EQ(cart.lines().size(), 1u);
    press(Qt::Key_Escape);
    auto *confirm = window->findChild<QAbstractButton *>(QStringLiteral("confirmar-vaciar"));
    ASSERT_TRUE(confirm);
    QTest::mouseClick(confirm, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(cart.isEmpty());
}

using SaleScreenEntries = SaleFixture;

TEST_F(SaleScreenEntries, actOnTheLiveScreenAndDoNothingWithoutOne)
{
    QStringList runs;
    inputs.railActions = {counting("products", "Productos", Qt::Key_F4, "F4", runs)};
    inputs.registerLabel = QStringLiteral("Caja 2");
    // No screen is open yet. The single entry expected in `runs` further down also shows that this
    // call was not kept for later.
    runSaleAction(QStringLiteral("products"));
    EXPECT_EQ(registerLabelOf(), std::nullopt);
    EXPECT_FALSE(openShiftInShell());

    open();
    runSaleAction(QStringLiteral("products"));
    runSaleAction(QStringLiteral("missing"));
    QApplication::processEvents();
    EXPECT_EQ(runs, QStringList{QStringLiteral("products")});
    EXPECT_EQ(registerLabelOf(), QStringLiteral("Caja 2"));

    // The live screen goes with its window, so the fixture's pointer is cleared too.
    window.reset();
    screen = nullptr;
    EXPECT_EQ(registerLabelOf(), std::nullopt);
}

TEST_F(SaleScreenEntries, aSectionCompletesWithItsPageResult)
{
    open();
    QVariant result;
    bool finished = false;
    QWidget *page = nullptr;
    runDetached(openCashSection(screen, &page, &result, &finished), QStringLiteral("seccion"));
    ASSERT_TRUE(page);
    EXPECT_EQ(screen->section(), QStringLiteral("cash"));
    // The section's result is read from this property, so it has to be set before the close.
    page->setProperty("sectionResult", 7);
    closeInShell();
    settle();
    EXPECT_TRUE(finished);
    EXPECT_EQ(result.toInt(), 7);
    EXPECT_FALSE(screen->sectionOpen());
}

using SaleScreenCatalogue = SaleFixture;

TEST_F(SaleScreenCatalogue, aBurstOfWritesRepricesTheCartOnceWithTheLatestPrices)
{
    CatalogChanges changes;
    inputs.catalogChanges = &changes;
    open();
    scan(QStringLiteral("7501"));
    scan(QStringLiteral("7502"));
    // Counted after the scans, which look products up as well.
    const int before = lookups;
    // Events are not processed inside the loop, so the 50 announcements pile up. The last write
    // sets 2900 + 49 = 2949; repricing at every announcement would take 100 lookups for two lines
    // instead of 2.
    for (int write = 0; write < 50; ++write) {
        catalogue[QStringLiteral("7501")].price = 2900 + write;
        changes.announce();
    }
    settle();
    EXPECT_EQ(lookups - before, 2) << "one lookup per line, once for the burst";
    EXPECT_EQ(cart.lines()[0].unitPrice, 2949);
}

TEST_F(SaleScreenCatalogue, aDescriptionMatchOfAnotherProductNeverReplacesALine)
{
    CatalogChanges changes;
    inputs.catalogChanges = &changes;
    open();
    scan(QStringLiteral("7501"));
    // The product's code is gone; the lookup's description fallback now finds another product.
    Product other = catalogue.take(QStringLiteral("7501"));
    other.id = QStringLiteral("p-otra");
    other.code = QStringLiteral("9999");
    // A price of 1 would stand out at once if this product took over the line that was sold at
    // 2850.
    other.price = 1;
    catalogue[QStringLiteral("9999")] = other;
    catalogue[QStringLiteral("9999")].description = QStringLiteral("7501 imitación");
    changes.announce();
    settle();
    ASSERT_EQ(cart.lines().size(), 1u);
    EXPECT_EQ(cart.lines()[0].product().id, QStringLiteral("p-leche"));
    EXPECT_EQ(cart.lines()[0].unitPrice, 2850);
}
