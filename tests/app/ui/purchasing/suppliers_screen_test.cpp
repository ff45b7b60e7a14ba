/*
 * Works the suppliers tab as a person would, by clicking and typing in a real window, then checks
 * both what is on show and what the stores and the event log kept. Widgets are found by object
 * name and must be visible to count. The right to withdraw cash is answered by a callback that
 * tests control through a flag and a counter. Each test opens its window at a chosen width, which
 * decides whether the account appears in a side panel or in a sheet.
 */
#include "ui/purchasing/suppliers_screen.h"

#include "data/branches/branch_repository.h"
#include "data/catalog/catalog_sqlite.h"
#include "domain/cash/currency_catalog.h"
#include "register_core/data/suppliers/purchasing_fixture.h"
#include "support/screen_sheet.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/table/l_data_table.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The answer is a coroutine parameter taken by value, so it is copied into the coroutine and does
// not depend on the caller's variable afterwards.
QCoro::Task<bool> withdrawalAnswer(bool allowed)
{
    co_return allowed;
}

} // namespace

// The suppliers tab over two suppliers: Lala, owed $30.00 for milk, and Bimbo, paid up.
class SuppliersTab : public Purchasing
{
protected:
    // Lala ends up owed 2 x 1500 = 3000 cents. Bimbo gets no delivery, so its balance is zero.
    SuppliersTab()
    {
        product("p1", "Leche", 5, 1);
        product("p2", "Pan", 1, 10);
        supplier("s-lala", "Lala", {QStringLiteral("p1"), QStringLiteral("p2")});
        supplier("s-bimbo", "Bimbo", {QStringLiteral("p2")});
        deliver("s-lala", {line("p1", 2, 1500)});
    }

    // Opens the tab in a new window, which owns the screen. A former window, if there is one, is
    // destroyed here along with its screen.
    SuppliersScreen *open(int width)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 760);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(16, 16, 16, 16);
        SuppliersScreenInputs inputs;
        // The flag is read when the screen asks, not when it is opened, so a test can refuse one
        // payment and allow the next in the same window.
        inputs.requireWithdrawal = [this](QPointer<QWidget>) {
            ++withdrawalsAsked;
            return withdrawalAnswer(withdrawalAllowed);
        };
        screen = new SuppliersScreen(stores, std::move(inputs));
        layout->addWidget(screen);
        LOverlay::install(window.get());
        window->show();
        screen->redraw();
        settle();
        return screen;
    }

    // The lookups below run this first, so a dialog that has just been closed is really gone, and
    // one just opened is laid out, before they search.
    static void settle()
    {
        for (int pass = 0; pass < 3; ++pass) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Returns the first visible widget with that name, or nullptr, which the tests use to say that
    // something is not on show. It searches from the window and not from the screen because the
    // overlay is installed on the window.
    QWidget *shown(const QString &key)
    {
        settle();
        for (QWidget *found : window->findChildren<QWidget *>(key)) {
            if (found->isVisible()) {
                return found;
            }
        }
        return nullptr;
    }

    // A fatal assertion leaves just the function it is in, which also has to return void. If the
    // button is missing the failure is recorded, but the calling test goes on.
    void click(const QString &key)
    {
        QWidget *button = shown(key);
        ASSERT_NE(button, nullptr) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    void typeInto(const QString &key, const QString &text)
    {
        QWidget *field = shown(key);
        ASSERT_NE(field, nullptr) << key.toStdString();
        auto *input = qobject_cast<QLineEdit *>(field);
        // The name may belong to the line edit itself or to a field wrapped around it; both are
        // accepted.
        if (input == nullptr) {
            input = field->findChild<QLineEdit *>();
        }
        ASSERT_NE(input, nullptr) << key.toStdString();
        input->setFocus();
        // Keys are added to what the field already holds; nothing is cleared first. The form test
        // relies on this to complete an address in two steps.
        QTest::keyClicks(input, text);
        settle();
    }

    // An absent label gives an empty text, so a comparison fails plainly instead of following a
    // null pointer.
    QString shownText(const QString &key)
    {
        auto *label = qobject_cast<LTextLabel *>(shown(key));
        return label ? label->text() : QString();
    }

    // Counts the payments recorded in the log since the fixture was made, so the figure adds up
    // over a test.
    int payments()
    {
        int count = 0;
        for (const std::string &type : eventTypes()) {
            count += type == "supplier.payment" ? 1 : 0;
        }
        return count;
    }

    CatalogSqlite catalog{db.db()};
    CurrencyCatalog currencies;
    BranchRepository branches{db.db()};
    PurchasingStores stores{suppliers, orders, catalog,    stock,    business.settings,
                            branches,  shifts, currencies, db.clock, db.ids};
    // Declared after stores, so the window and its screen are destroyed while the stores still
    // exist.
    std::unique_ptr<QWidget> window;
    SuppliersScreen *screen = nullptr;
    int withdrawalsAsked = 0;
    bool withdrawalAllowed = false;
};

TEST_F(SuppliersTab, aWideWindowShowsTheFirstSupplierAndASearchThatMatchesNothingSaysSo)
{
    open(1280);
    ASSERT_EQ(screen->shown().size(), 2u);
    // Lala was added first, so having Bimbo in front shows the list is sorted.
    EXPECT_EQ(screen->shown().front().name, QStringLiteral("Bimbo")) << "by name";
    EXPECT_NE(shown(QStringLiteral("proveedor-panel")), nullptr);
    EXPECT_TRUE(shownText(QStringLiteral("supplier-balance")).contains(QStringLiteral("0.00")));
    QTest::mouseClick(shown(QStringLiteral("proveedor-s-lala")), Qt::LeftButton);
    settle();
    EXPECT_EQ(screen->selectedId(), QStringLiteral("s-lala"));
    EXPECT_TRUE(shownText(QStringLiteral("supplier-balance")).contains(QStringLiteral("30.00")));
    EXPECT_NE(shown(QStringLiteral("supplies-p1")), nullptr);
    EXPECT_NE(shown(QStringLiteral("movimiento-0")), nullptr) << "the delivery is in the history";

    // Typed in capitals but quoted in lower case by the message below: the text shown is the one
    // used for matching.
    typeInto(QStringLiteral("tabla-buscar"), QStringLiteral("ZZ"));
    EXPECT_TRUE(screen->shown().empty());
    auto *table = qobject_cast<LDataTable *>(shown(QStringLiteral("tabla-proveedores")));
    ASSERT_NE(table, nullptr) << "no match is not the empty state";
    EXPECT_EQ(table->spec().emptyText, QStringLiteral("Ningún proveedor coincide con «zz»."));
    EXPECT_EQ(shown(QStringLiteral("proveedores-vacio")), nullptr);
}

TEST_F(SuppliersTab, withoutActiveSuppliersShowsTheEmptyState)
{
    // Done before the window opens, so the screen's first reading already finds nobody active.
    suppliers.deactivate(QStringLiteral("s-lala"));
    suppliers.deactivate(QStringLiteral("s-bimbo"));
    open(1280);
    EXPECT_NE(shown(QStringLiteral("proveedores-vacio")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("tabla-proveedores")), nullptr);
}

TEST_F(SuppliersTab, aPaidUpSupplierCannotBePaid)
{
    open(1280);
    // With nothing chosen yet the panel still shows the first supplier, so an empty selection is
    // accepted as well as Bimbo's id.
    ASSERT_EQ(screen->selectedId().value_or(QStringLiteral("s-bimbo")), QStringLiteral("s-bimbo"));
    click(QStringLiteral("pay-supplier"));
    EXPECT_EQ(shown(QStringLiteral("pay-amount")), nullptr) << "Bimbo owes nothing: no dialog";
}

// Cash leaves the drawer, so it asks for the withdrawal right every time; refused, nothing is kept.
TEST_F(SuppliersTab, cashAsksForTheWithdrawalRightAndARefusalRecordsNothing)
{
    open(1280);
    screen->open(QStringLiteral("s-lala"));
    settle();
    struct Row
    {
        bool allowed;
        int payments;
        qint64 balance;
    };
    // The order matters: the refusal must leave the 3000 cents owed for the second pass to pay.
    // The payments figure is a running total, 0 and then 1.
    const Row rows[] = {{false, 0, 3000}, {true, 1, 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.allowed);
        withdrawalAllowed = row.allowed;
        const int asked = withdrawalsAsked;
        click(QStringLiteral("pay-supplier"));
        ASSERT_NE(shown(QStringLiteral("pay-amount")), nullptr);
        // No amount is typed: the dialog offers the whole balance, in cash, and the second pass
        // therefore ends at zero.
        click(QStringLiteral("confirm-payment"));
        // The withdrawal answer arrives through a coroutine, so the closing is waited for, up to
        // three seconds. The dialog goes away whether the payment was allowed or refused.
        ASSERT_TRUE(QTest::qWaitFor([this] { return shown(QStringLiteral("pay-amount")) == nullptr; }, 3000));
        settle();
        EXPECT_EQ(withdrawalsAsked, asked + 1);
        EXPECT_EQ(payments(), row.payments);
        EXPECT_EQ(suppliers.balanceOf(QStringLiteral("s-lala")), row.balance);
    }
    EXPECT_NE(shownText(QStringLiteral("supplier-balance")).indexOf(QStringLiteral("0.00")), -1)
        << "the account is read again after paying";
}

TEST_F(SuppliersTab, aTransferTurnedIntoACheckKeepsTheBankAndNeedsTheChequeNumber)
{
    open(1280);
    screen->open(QStringLiteral("s-lala"));
    click(QStringLiteral("pay-supplier"));
    click(QStringLiteral("pay-method-transfer"));
    typeInto(QStringLiteral("proveedor-pago-ban"), QStringLiteral("BBVA"));
    click(QStringLiteral("pay-method-check"));
    QWidget *bank = shown(QStringLiteral("proveedor-pago-ban"));
    ASSERT_NE(bank, nullptr);
    // Same lookup as in typeInto(), but to read the text and leave it as it is.
    auto *bankInput =
        qobject_cast<QLineEdit *>(bank) ? qobject_cast<QLineEdit *>(bank) : bank->findChild<QLineEdit *>();
    ASSERT_NE(bankInput, nullptr);
    EXPECT_EQ(bankInput->text(), QStringLiteral("BBVA"));
    click(QStringLiteral("confirm-payment"));
    EXPECT_EQ(shownText(QStringLiteral("pay-error")), QStringLiteral("Falta: número de cheque"));
    // The refused confirmation left the dialog open with the bank in it, so adding the number is
    // enough to try again.
    EXPECT_EQ(payments(), 0);
    typeInto(QStringLiteral("proveedor-pago-num"), QStringLiteral("0001284"));
    click(QStringLiteral("confirm-payment"));
    // Waits for the event itself, since the payload read below has to exist by then.
    ASSERT_TRUE(QTest::qWaitFor([this] { return payments() == 1; }, 3000));
    EXPECT_EQ(withdrawalsAsked, 0) << "only cash asks for the withdrawal right";
    const Json payment = lastPayload("supplier.payment");
    // The number comes first although the bank was typed earlier: the method sets the order, not
    // the typing.
    EXPECT_EQ(payment.value("reference", std::string()), "Cheque 0001284 · BBVA");
}

TEST_F(SuppliersTab, deactivatingAsksFirstAndTheSupplierLeavesTheList)
{
    open(1280);
    // A copy taken while Lala is active, used for both attempts: the first is declined and must
    // change nothing.
    const Supplier lala = *suppliers.findById(QStringLiteral("s-lala"));
    screen->deactivate(lala);
    click(QStringLiteral("deactivate-supplier-keep"));
    EXPECT_EQ(screen->shown().size(), 2u);
    screen->deactivate(lala);
    click(QStringLiteral("deactivate-supplier-confirm"));
    ASSERT_EQ(screen->shown().size(), 1u);
    EXPECT_EQ(screen->shown().front().id, QStringLiteral("s-bimbo"));
    EXPECT_FALSE(suppliers.history(QStringLiteral("s-lala")).empty()) << "its history stays";
}

TEST_F(SuppliersTab, aNewSupplierIsSavedAndBecomesTheSelectedOne)
{
    open(1280);
    click(QStringLiteral("new-supplier"));
    typeInto(QStringLiteral("supplier-name"), QStringLiteral("Cremeria Sierra"));
    click(QStringLiteral("save-supplier"));
    // The third row appears once the supplier has been saved and the list read again, so the
    // selection is checked after that.
    ASSERT_TRUE(QTest::qWaitFor([this] { return screen->shown().size() == 3; }, 3000));
    const std::optional<QString> selected = screen->selectedId();
    ASSERT_TRUE(selected);
    // The id was not chosen by the test, so the supplier is looked up through the selection; this
    // proves both that it was stored and that it is the selected one.
    EXPECT_EQ(suppliers.findById(*selected)->name, QStringLiteral("Cremeria Sierra"));
}

TEST_F(SuppliersTab, aNarrowWindowOpensTheAccountInASideSheetAndEveryWidthIsPictured)
{
    for (const int width : {1280, 800, 500}) {
        SCOPED_TRACE(width);
        open(width);
        // Above 1100 pixels the account sits beside the list, so 1280 has the panel. At 800 and
        // 500 it is absent until a row is clicked, and then a sheet opens.
        EXPECT_EQ(shown(QStringLiteral("proveedor-panel")) != nullptr, width > 1100);
        QTest::mouseClick(shown(QStringLiteral("proveedor-s-lala")), Qt::LeftButton);
        settle();
        if (width <= 1100) {
            EXPECT_NE(shown(QStringLiteral("ficha-proveedor-cuerpo")), nullptr);
            EXPECT_TRUE(shownText(QStringLiteral("supplier-balance")).contains(QStringLiteral("30.00")));
        }
        saveSheet(*window, QStringLiteral("proveedores-%1").arg(width));
        if (width <= 1100) {
            click(QStringLiteral("ficha-cerrar"));
            EXPECT_EQ(shown(QStringLiteral("ficha-proveedor-cuerpo")), nullptr);
        }
        // The window owns the screen, so the plain pointer is cleared before both are destroyed.
        screen = nullptr;
        window.reset();
    }
}

TEST_F(SuppliersTab, theFormEditsTheWholeSupplierAndIsPicturedAtEveryWidth)
{
    for (const int width : {1280, 800, 500}) {
        SCOPED_TRACE(width);
        // The previous width saved its own edits, so the supplier is put back first. Otherwise p2
        // would be gone and the typed address would be added after the one already stored.
        Supplier fresh = *suppliers.findById(QStringLiteral("s-lala"));
        fresh.productIds = {QStringLiteral("p1"), QStringLiteral("p2")};
        fresh.email.reset();
        // Emptied as a whole before the day is set, so Wednesday is all that remains of the
        // schedule.
        fresh.schedule = {};
        fresh.schedule.weekdays = {3};
        suppliers.save(fresh);
        open(width);
        screen->edit(*suppliers.findById(QStringLiteral("s-lala")));
        ASSERT_NE(shown(QStringLiteral("supplier-name")), nullptr);
        EXPECT_NE(shown(QStringLiteral("supplied-p1")), nullptr);
        EXPECT_NE(shown(QStringLiteral("supplied-p2")), nullptr);
        // Adds Monday to the stored Wednesday, hence {1, 3} at the end.
        click(QStringLiteral("weekday-1"));
        // Left without a dot in the domain so that saving is refused and the form stays open with
        // its error, which is also what the picture shows.
        typeInto(QStringLiteral("supplier-email"), QStringLiteral("pedidos@lala"));
        click(QStringLiteral("save-supplier"));
        EXPECT_EQ(shownText(QStringLiteral("supplier-email-error")),
                  QStringLiteral("El correo no parece válido"));
        saveSheet(*window, QStringLiteral("proveedor-formulario-%1").arg(width));
        typeInto(QStringLiteral("supplier-email"), QStringLiteral(".mx"));
        click(QStringLiteral("supplier-remove-p2"));
        click(QStringLiteral("save-supplier"));
        // The form closes once the save is accepted, so the supplier is read back after that and
        // not before.
        ASSERT_TRUE(
            QTest::qWaitFor([this] { return shown(QStringLiteral("supplier-name")) == nullptr; }, 3000));
        const Supplier saved = *suppliers.findById(QStringLiteral("s-lala"));
        EXPECT_EQ(saved.email, QStringLiteral("pedidos@lala.mx"));
        EXPECT_EQ(saved.productIds, QStringList{QStringLiteral("p1")});
        EXPECT_EQ(saved.schedule.weekdays, (std::set<int>{1, 3}));
        screen = nullptr;
        window.reset();
    }
}
