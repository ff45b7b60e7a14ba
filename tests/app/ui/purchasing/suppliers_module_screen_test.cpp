/*
 * Drives the purchasing module's screen in a real window over a database filled by the fixture,
 * and checks its header figures and its tabs. The bodies for orders and receptions are plain
 * widgets handed in as callbacks, which note what the screen asked for. Tests change data through
 * the stores, announce it by a callback, a logged event or a direct redraw, let Qt settle, and
 * then read the header again. A test that uses the screen has to call open() first.
 */
#include "ui/purchasing/suppliers_module_screen.h"

#include "data/branches/branch_repository.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/events/event_log.h"
#include "domain/cash/currency_catalog.h"
#include "register_core/data/suppliers/purchasing_fixture.h"
#include "support/screen_sheet.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Handling one event can post others, hence several rounds. Widgets released with deleteLater()
// are not destroyed by processEvents() here, so their deletion is sent by hand; otherwise
// findChild() could still return the body of a tab already left.
void settlePurchasing()
{
    for (int pass = 0; pass < 3; ++pass) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

// The purchasing frame over a register with two suppliers, one open order and one product to order.
class PurchasingFrame : public Purchasing
{
protected:
    // Leaves Lala owed 3000 cents and Bimbo at 500 - 1000 = -500, so the net figure the header
    // tests expect is 2500. One order stays open and one is cancelled, to tell the two apart in
    // the count.
    PurchasingFrame()
    {
        product("p1", "Leche", 5, 1);
        product("p2", "Pan", 1, 10);
        supplier("s-lala", "Lala", {QStringLiteral("p1")});
        supplier("s-bimbo", "Bimbo", {QStringLiteral("p2")});
        deliver("s-lala", {line("p1", 2, 1500)}); // owes $30.00
        deliver("s-bimbo", {line("p2", 1, 500)}); // owes $5.00
        suppliers.pay(1000, QStringLiteral("s-bimbo"), SupplierPaymentMethod::transfer, QString(),
                      std::nullopt); // overpaid: -$5.00 counts too
        orders.create(QStringLiteral("s-lala"), {line("p1", 4, 1500)});
        const PurchaseOrder cancelled = orders.create(QStringLiteral("s-bimbo"), {line("p2", 1, 500)});
        orders.cancel(cancelled);
    }

    // Builds the window and the screen at the given width. The layout makes the window the
    // screen's parent, so calling this again destroys the former screen together with its window
    // and any pointer kept from it dangles.
    SuppliersModuleScreen *open(int width)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 720);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        SuppliersModuleInputs inputs;
        // The number asked for goes both into the list and into the widget's name, so a test can
        // check which body is on show and how many times one was built.
        inputs.purchaseOrders = [this](int tab) {
            ordersTabs.push_back(tab);
            auto *body = new QWidget;
            body->setObjectName(QStringLiteral("ordenes-%1").arg(tab));
            return body;
        };
        // Keeps the screen's own callback, so a test can report a change as the receptions screen
        // would.
        inputs.receipts = [this](std::function<void()> changed) {
            receiptsChanged = std::move(changed);
            auto *body = new QWidget;
            body->setObjectName(QStringLiteral("recepciones-falsas"));
            return body;
        };
        inputs.recorded = &log;
        screen = new SuppliersModuleScreen(stores, std::move(inputs));
        layout->addWidget(screen);
        LOverlay::install(window.get());
        window->show();
        settlePurchasing();
        return screen;
    }

    // Reads the label from the live screen at each call, so it stays right after the header is
    // redrawn. It needs open() to have run.
    QString owedText() const
    {
        return screen->findChild<LTextLabel *>(QStringLiteral("resumen-por-pagar"))->text();
    }

    QWidget *tabButton(const QString &key) const
    {
        return screen->findChild<QWidget *>(QStringLiteral("pestana-") + key);
    }

    // Members are built in the order declared: the catalogs and repositories must stay above
    // stores, which is made from them.
    CurrencyCatalog currencies;
    BranchRepository branches{db.db()};
    CatalogSqlite catalog{db.db()};
    PurchasingStores stores{suppliers, orders, catalog,    stock,    business.settings,
                            branches,  shifts, currencies, db.clock, db.ids};
    // Stands for the register's log: the fixture's stores record straight into the database, so a
    // test announces their change by recording one more event here.
    EventLog log{db.events, db.clock, db.ids};
    // Declared after stores and log so that it is destroyed before them, taking along the screen
    // that was given both.
    std::unique_ptr<QWidget> window;
    SuppliersModuleScreen *screen = nullptr;
    std::vector<int> ordersTabs;
    std::function<void()> receiptsChanged;
};

TEST_F(PurchasingFrame, headerCountsOpenOrdersWhatToOrderAndWhatIsOwed)
{
    // Asked of the logic directly, with no screen open, so a failure here is about the figures and
    // not about drawing.
    const PurchasingSummary summary = SuppliersModuleLogic(stores).summary();
    EXPECT_EQ(summary.openOrders, 1) << "the cancelled order does not count";
    EXPECT_EQ(summary.toOrder, 1) << "only the milk is below its minimum";
    EXPECT_EQ(summary.owed, 3000 - 500);
    EXPECT_FALSE(summary.branchName);
}

TEST_F(PurchasingFrame, saysPorPagarAloneWithoutABranchAndNamesTheBranchOnceKnown)
{
    open(1280);
    EXPECT_TRUE(owedText().startsWith(QStringLiteral("Por pagar "))) << owedText().toStdString();
    EXPECT_TRUE(owedText().contains(QStringLiteral("25.00"))) << owedText().toStdString();

    // The branch goes straight into the repository and nothing is recorded in the log, so the test
    // asks for the redraw itself.
    branches.replaceAll({Branch{.id = QStringLiteral("b1"),
                                .name = QStringLiteral("Centro"),
                                .receiptPrefix = QStringLiteral("C"),
                                .isMine = true}});
    screen->redraw();
    settlePurchasing();
    EXPECT_TRUE(owedText().startsWith(QStringLiteral("Sucursal Centro · Por pagar ")))
        << owedText().toStdString();
}

TEST_F(PurchasingFrame, eachTabShowsItsBodyAndTheOrdersScreenIsBuiltAfreshPerTab)
{
    open(1280);
    EXPECT_EQ(screen->logic().tab(), QStringLiteral("orders"));
    // The orders tab is the one open at the start, and its body was built with number 0.
    EXPECT_NE(screen->findChild<QWidget *>(QStringLiteral("ordenes-0")), nullptr);
    struct Row
    {
        const char *key, *body;
    };
    const Row rows[] = {{"shopping", "ordenes-1"},
                        {"receipts", "recepciones-falsas"},
                        {"suppliers", nullptr},
                        {"prices", "ordenes-2"},
                        {"orders", "ordenes-0"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        QWidget *button = tabButton(QString::fromLatin1(row.key));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        settlePurchasing();
        EXPECT_EQ(screen->logic().tab(), QString::fromLatin1(row.key));
        if (row.body != nullptr) {
            EXPECT_NE(screen->findChild<QWidget *>(QString::fromLatin1(row.body)), nullptr);
        }
    }
    // The first 0 comes from opening the window and the last from returning to orders, which shows
    // the body is built again and not kept. Receptions and suppliers add nothing to the list.
    EXPECT_EQ(ordersTabs, (std::vector<int>{0, 1, 2, 0}));
}

TEST_F(PurchasingFrame, ctrlPageKeysStepThroughEveryTabAndWrapAround)
{
    open(800);
    screen->setFocus();
    // Holds the starting tab plus one entry per key press: six in all, with orders at both ends
    // because five steps go round the five tabs.
    QStringList seen{screen->logic().tab()};
    for (int step = 0; step < 5; ++step) {
        // Changing tab may move the focus, so the key goes to whichever widget has it now, as a
        // real key press would, and to the screen when none has.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : screen, Qt::Key_PageDown,
                        Qt::ControlModifier);
        settlePurchasing();
        seen << screen->logic().tab();
    }
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("orders"), QStringLiteral("shopping"), QStringLiteral("receipts"),
                           QStringLiteral("suppliers"), QStringLiteral("prices"), QStringLiteral("orders")}));
    // The round ended on orders, the first tab, so one step back has to wrap to prices, the last.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : screen, Qt::Key_PageUp,
                    Qt::ControlModifier);
    settlePurchasing();
    EXPECT_EQ(screen->logic().tab(), QStringLiteral("prices"));
}

TEST_F(PurchasingFrame, aChangeReportedByTheReceptionsReadsTheHeaderAgain)
{
    open(1280);
    QTest::mouseClick(tabButton(QStringLiteral("receipts")), Qt::LeftButton);
    settlePurchasing();
    // Calling an empty std::function throws, so the test stops here if the receptions body was
    // never built.
    ASSERT_TRUE(receiptsChanged);
    // Adds 1 x 1000 cents to the 2500 owed, hence the 35.00 below.
    deliver("s-lala", {line("p1", 1, 1000)});
    receiptsChanged();
    settlePurchasing();
    EXPECT_TRUE(owedText().contains(QStringLiteral("35.00"))) << owedText().toStdString();
    EXPECT_EQ(screen->logic().tab(), QStringLiteral("receipts"));
}

TEST_F(PurchasingFrame, whatTheTabsRecordReadsTheHeaderAgainWithoutRedrawingTheTab)
{
    open(1280);
    ASSERT_EQ(ordersTabs, std::vector<int>{0});
    // Kept to compare addresses later: the same widget must still be there once the header has
    // been read again.
    const QWidget *tabs = screen->findChild<QWidget *>(QStringLiteral("pestanas-compras"));
    // A delivery and a payment recorded from a tab, as the register's log announces them: several
    // events of one change read the header once.
    deliver("s-lala", {line("p1", 1, 1000)});
    for (int event = 0; event < 3; ++event) {
        // The payload is empty, so the new 35.00 can come from the stores alone; the event just
        // says that something changed.
        log.record(EventType::supplierDelivery, db.identity, Json::object());
    }
    settlePurchasing();
    EXPECT_TRUE(owedText().contains(QStringLiteral("35.00"))) << owedText().toStdString();
    EXPECT_EQ(ordersTabs, std::vector<int>{0}) << "the orders tab is not built again";
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("pestanas-compras")), tabs);
    EXPECT_EQ(screen->logic().tab(), QStringLiteral("orders"));
}

TEST_F(PurchasingFrame, keepsItsHeaderAndEveryTabAtEachWidth)
{
    // Each pass opens a new window in place of the last, so the tabs are laid out from scratch at
    // that width.
    for (const int width : {1280, 800, 500}) {
        SCOPED_TRACE(width);
        open(width);
        for (const PurchasingTab &tab : SuppliersModuleLogic::tabs()) {
            EXPECT_NE(tabButton(tab.key), nullptr) << tab.key.toStdString();
        }
        saveSheet(*window, QStringLiteral("compras-%1").arg(width));
    }
}
