/*
 * Drives the customers page through its real widgets against a test register. The fixture records
 * sales, payments and customers as events and applies them to the credit ledger; open() then
 * builds a window around the page, and the helpers click, type and press keys as a cashier would.
 * Results are checked on three levels: the text on screen, the ledger's balances and the stored
 * events. Anything the page takes in when it is built, such as the acting cashier and the link
 * launcher, has to be set before open(). Ledger changes made behind an open page show once it is
 * rebuilt or reads the ledger again.
 */
#include "app/exports/readers.h"
#include "data/customers/customer_repository.h"
#include "data/customers/customer_service.h"
#include "data/database/app_database.h"
#include "l10n/money_format.h"
#include "session/register_groups.h"
#include "support/chosen_file_selector.h"
#include "support/sale_test_register.h"
#include "support/screen_sheet.h"
#include "support/wait_for_task.h"
#include "ui/access/permission_gate.h"
#include "ui/after_sale/credit_payment_dialog.h"
#include "ui/customers/customer_form.h"
#include "ui/customers/customers_module.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/fields/l_input_decoration.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/table/l_data_table.h"
#include "ui/design/tokens/l_text.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/shell/register_modules.h"
#include "ui/shell/shell_screens.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

namespace {

// processEvents() alone can leave deleteLater() deletions pending, so they are sent explicitly;
// otherwise a closed dialog or a replaced panel could still be found by name. For the same reason
// a widget pointer taken before this call may be dead after it.
void settleCustomers()
{
    for (int pass = 0; pass < 3; ++pass) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Three credit customers: Ana owes since 40 days ago, Beto since yesterday, Carla paid everything.
class CustomersPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        save("c-ana", "Ana Ruiz", Json{{"phone", "55 1111 2222"}, {"creditLimit", 100000}});
        save("c-beto", "Beto Lara");
        save("c-carla", "Carla Peña");
        creditSale("c-ana", "A-1", 5000);
        creditSale("c-carla", "A-2", 2000);
        // Carla pays in full, so she keeps a ticket in her history with a balance of zero, which
        // is what the settled filter looks for.
        pay("c-carla", 2000);
        // 39 days pass here and one more after Beto's sale, which makes Ana's debt 40 days old and
        // his one day old. The overdue filter has to separate the two.
        shop.clock.advanceSeconds(qint64{39} * 24 * 3600);
        creditSale("c-beto", "A-3", 1000);
        shop.clock.advanceSeconds(qint64{24} * 3600);
    }

    // Records an event and applies it to the ledger in the callback; without the callback the
    // event would be stored but no balance would move. The clock advances a minute first, so no
    // two events share a time and the newest-first order is certain.
    void apply(EventType type, const Json &payload)
    {
        shop.clock.advanceSeconds(60);
        CustomerRepository &ledger = customerServiceFor(*shop.reg).repository();
        shop.reg->record(type, payload, [&ledger](const Event &event) { ledger.applyEvent(event); });
    }
    // Keys in the extra object are merged over the basic ones. Saving an id that already exists
    // changes that customer, which the reminder test uses to replace phone numbers.
    void save(const char *id, const char *name, const Json &extra = Json::object())
    {
        Json payload{{"customerId", id}, {"name", name}};
        payload.update(extra);
        apply(EventType::customerSaved, payload);
    }
    // The whole total goes on credit, in cents: 5000 is a ticket of $50.00 that the customer then
    // owes in full.
    void creditSale(const char *customerId, const char *receipt, qint64 amount)
    {
        apply(EventType::saleRecorded,
              Json{{"customerId", customerId},
                   {"receiptNumber", receipt},
                   {"total", amount},
                   {"payments", Json::array({Json{{"method", "credit"}, {"amount", amount}}})}});
    }
    // Names no ticket, so the ledger itself decides which ones the money covers.
    void pay(const char *customerId, qint64 amount)
    {
        apply(EventType::creditPayment,
              Json{{"customerId", customerId}, {"amount", amount}, {"method", "cash"}});
    }

    // Can be called several times in a test: assigning the new window destroys the old one with
    // its page, and the screen pointer is replaced at the end. Pointers to widgets of the earlier
    // page must not be used afterwards.
    CustomersScreen *open(int width)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 760);
        // The owner acts unless a test says otherwise: adding and editing customers ask for the
        // right to sell on credit.
        Cashier owner;
        owner.id = QStringLiteral("o1");
        owner.name = QStringLiteral("Dueña");
        owner.role = CashierRole::owner;
        ActingCashier::install(window.get(), acting.value_or(owner), shop.reg->cashiers());
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        CustomersScreenInputs inputs = customersScreenInputs(*shop.reg, nullptr);
        inputs.launch = launch;
        // Passed by address, so a test can change the chosen file after the page is open.
        inputs.files = &files;
        auto *page = makeCustomersModule(customersStoresOf(*shop.reg), std::move(inputs));
        layout->addWidget(page);
        LOverlay::install(window.get());
        window->show();
        // Qt gives real keyboard focus to widgets of the active window, and several tests type or
        // press keys.
        QApplication::setActiveWindow(window.get());
        settleCustomers();
        // The module wraps the screen, and the cast is unchecked: it relies on
        // makeCustomersModule() returning a CustomersModuleScreen.
        screen = static_cast<CustomersModuleScreen *>(page)->screen();
        return screen;
    }

    // Takes the names from the screen's current listing, in its order, so filters and searches can
    // be checked without reading table cells.
    QStringList listed() const
    {
        QStringList names;
        for (const Customer &customer : screen->listing().customers) {
            names << customer.name;
        }
        return names;
    }

    QStringList columns() const
    {
        QStringList labels;
        for (const LDataColumn &column : table()->spec().columns) {
            labels << column.label;
        }
        return labels;
    }

    // Looked up again on each call, so a rebuild that replaces the table does not leave the tests
    // with a stale pointer.
    LDataTable *table() const { return screen->findChild<LDataTable *>(QStringLiteral("tabla-clientes")); }

    void search(const QString &text)
    {
        QLineEdit *input = screen->findChild<SField *>(QStringLiteral("tabla-buscar"))->input();
        input->selectAll();
        // keyClicks() with an empty string sends no key at all, so clearing the field needs a
        // Backspace over the selection. Without it the previous search would stay in force.
        if (text.isEmpty()) {
            QTest::keyClick(input, Qt::Key_Backspace);
        }
        QTest::keyClicks(input, text);
        settleCustomers();
    }

    // Searches the whole window and not just the screen, because dialogs, side sheets and toasts
    // live on the overlay outside it. Gives null when nothing has that name and type, which the
    // tests use to check that something is absent.
    template <typename T = QWidget> T *find(const QString &key) const { return window->findChild<T *>(key); }

    // A key may belong to a label or to a note, so both types are tried. A missing widget and an
    // empty one both give an empty string; comparing with a non-empty text therefore also proves
    // that the widget exists.
    QString textOf(const char *key) const
    {
        if (auto *label = find<LTextLabel>(QString::fromLatin1(key))) {
            return label->text();
        }
        if (auto *note = find<LNote>(QString::fromLatin1(key))) {
            return note->text();
        }
        return QString();
    }

    // The texts of a row of the detail, top to bottom.
    QStringList rowTexts(const QString &key) const
    {
        QStringList texts;
        // A missing row gives an empty list, so a contains() check on it fails with a message and
        // does not crash.
        if (QWidget *row = find(key)) {
            for (const LTextLabel *label : row->findChildren<LTextLabel *>()) {
                texts << label->text();
            }
        }
        return texts;
    }

    void click(const QString &key)
    {
        QWidget *target = find(key);
        // A failure here ends the helper and not the test; the key in the message tells which
        // click went wrong.
        ASSERT_NE(target, nullptr) << key.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
        settleCustomers();
    }

    void press(Qt::Key key)
    {
        // The key goes to whichever widget holds the focus, as with a real keyboard. The window
        // itself receives it when nothing has the focus yet.
        QWidget *target = window->focusWidget() ? window->focusWidget() : window.get();
        QTest::keyClick(target, key);
        settleCustomers();
    }

    QLineEdit *input(const char *key) const { return find<QLineEdit>(QString::fromLatin1(key)); }

    void type(const char *key, const QString &text)
    {
        QLineEdit *edit = input(key);
        ASSERT_NE(edit, nullptr) << key;
        edit->setFocus();
        edit->selectAll();
        // Empties the field first, so that text left from an earlier table row never mixes with
        // the new one.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        settleCustomers();
    }

    // The highest sequence is the latest event of that type. When there is none the result is a
    // null Json.
    Json lastPayload(const char *type)
    {
        SQLite::Statement query(shop.reg->database().connection(),
                                "SELECT payload FROM events WHERE type = ? ORDER BY sequence DESC LIMIT 1");
        query.bind(1, type);
        return query.executeStep() ? Json::parse(query.getColumn(0).getString()) : Json();
    }

    // Counts stored events, which lets a test prove that a refused or cancelled action recorded
    // nothing, whatever the screen says. COUNT(*) gives one row even with no match, so the step
    // needs no check.
    int count(const char *type)
    {
        SQLite::Statement query(shop.reg->database().connection(),
                                "SELECT COUNT(*) FROM events WHERE type = ?");
        query.bind(1, type);
        query.executeStep();
        return query.getColumn(0).getInt();
    }

    // Reads the ledger and not the screen. The id must exist, because the result is dereferenced
    // unchecked.
    qint64 balanceOf(const char *id)
    {
        return customerServiceFor(*shop.reg).repository().findById(QString::fromLatin1(id))->balance;
    }

    void sheet(const QString &name) { saveSheet(*window, name); }

    SaleTestRegister shop;
    // Left empty, open() uses the owner. A test that needs a cashier with fewer rights sets it
    // before opening the page.
    std::optional<Cashier> acting;
    LaunchExternal launch;
    ChosenFileSelector files;
    // Declared after the register and the file selector, so the page is destroyed while both still
    // exist.
    std::unique_ptr<QWidget> window;
    CustomersScreen *screen = nullptr;
};

TEST_F(CustomersPage, eachFilterListsItsCustomersAndASearchOverridesTheFilter)
{
    open(1280);
    struct Row
    {
        const char *segment;
        const char *search;
        QStringList shown;
    };
    // Beto owes money, so finding him under the settled filter proves that a search looks past the
    // filter. His row also has stray spaces and lower case, and the last one finds Ana by digits
    // inside her phone number.
    const Row rows[] = {
        {"filtro-all",
         "",
         {QStringLiteral("Ana Ruiz"), QStringLiteral("Beto Lara"), QStringLiteral("Carla Peña")}},
        {"filtro-owing", "", {QStringLiteral("Ana Ruiz"), QStringLiteral("Beto Lara")}},
        {"filtro-overdue", "", {QStringLiteral("Ana Ruiz")}},
        {"filtro-settled", "", {QStringLiteral("Carla Peña")}},
        {"filtro-settled", "  beto ", {QStringLiteral("Beto Lara")}},
        {"filtro-owing", "1111", {QStringLiteral("Ana Ruiz")}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.segment) + " / " + row.search);
        // Runs before the filter is clicked and for blank searches too, which clears what the
        // previous row typed.
        search(QString::fromUtf8(row.search));
        QTest::mouseClick(screen->findChild<QWidget *>(QString::fromUtf8(row.segment)), Qt::LeftButton);
        settleCustomers();
        EXPECT_EQ(listed(), row.shown);
    }
}

TEST_F(CustomersPage, showsWhoOwesHowMuchAndSinceWhen)
{
    open(1280);
    // Ana's 5000 and Beto's 1000 make 6000 cents; Carla's settled account adds nothing.
    EXPECT_EQ(screen->findChild<LTextLabel *>(QStringLiteral("resumen-te-deben"))->text(),
              QStringLiteral("Por cobrar $60.00 MXN"));
    struct Row
    {
        QString name;
        QString below;
        QString balance;
        QString status;
        STagTone tone;
    };
    // The second line is the phone when the customer has one and otherwise says whether there is a
    // balance. Ana owes as Beto does, but her line shows the phone.
    const Row rows[] = {{QStringLiteral("Ana Ruiz"), QStringLiteral("55 1111 2222"), QStringLiteral("$50.00"),
                         QStringLiteral("Vencido"), STagTone::red},
                        {QStringLiteral("Beto Lara"), QStringLiteral("Con saldo"), QStringLiteral("$10.00"),
                         QStringLiteral("Por vencer"), STagTone::amber},
                        {QStringLiteral("Carla Peña"), QStringLiteral("Sin saldo"), QStringLiteral("$0.00"),
                         QStringLiteral("Al día"), STagTone::green}};
    ASSERT_EQ(listed().size(), 3);
    for (int index = 0; index < 3; ++index) {
        const Row &row = rows[index];
        SCOPED_TRACE(row.name.toStdString());
        // buildRow() makes a new set of cells for the caller, separate from the ones on screen, so
        // the test deletes them when it is done.
        const QList<QWidget *> cells = table()->spec().buildRow(index);
        const QList<LTextLabel *> lines = cells[0]->findChildren<LTextLabel *>();
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0]->text(), row.name);
        EXPECT_EQ(lines[1]->text(), row.below);
        EXPECT_EQ(qobject_cast<LTextLabel *>(cells[1])->text(), row.balance);
        auto *tag = qobject_cast<STag *>(cells[2]);
        ASSERT_TRUE(tag);
        EXPECT_EQ(tag->tone(), row.tone);
        EXPECT_EQ(customerStatus(screen->listing().customers[std::size_t(index)],
                                 screen->listing().overdueIds.contains(
                                     screen->listing().customers[std::size_t(index)].id)),
                  row.status);
        qDeleteAll(cells);
    }
    EXPECT_EQ(table()->spec().rowKeys,
              (QStringList{QStringLiteral("cliente-c-ana"), QStringLiteral("cliente-c-beto"),
                           QStringLiteral("cliente-c-carla")}));
    sheet(QStringLiteral("clientes-1280"));
}

TEST_F(CustomersPage, showsItsColumnsByWindowWidth)
{
    struct Row
    {
        int width;
        QStringList columns;
        qreal balanceWidth;
    };
    // The widths sit on both sides of each step: 500 still has two columns and 501 gains the
    // status, 900 keeps three and 901 gains the limit. The balance column also widens from 120 to
    // 150 at the first step.
    const Row rows[] = {
        {500, {QStringLiteral("Cliente"), QStringLiteral("Saldo")}, 120},
        {501, {QStringLiteral("Cliente"), QStringLiteral("Saldo"), QStringLiteral("Estado")}, 150},
        {900, {QStringLiteral("Cliente"), QStringLiteral("Saldo"), QStringLiteral("Estado")}, 150},
        {901,
         {QStringLiteral("Cliente"), QStringLiteral("Saldo"), QStringLiteral("Estado"),
          QStringLiteral("Límite")},
         150}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.width);
        open(row.width);
        EXPECT_EQ(columns(), row.columns);
        EXPECT_EQ(table()->spec().columns[1].width, std::optional<qreal>(row.balanceWidth));
        sheet(QStringLiteral("clientes-%1").arg(row.width));
    }
}

TEST_F(CustomersPage, saysWhyTheTableIsEmpty)
{
    open(800);
    // An empty table has two possible reasons with a message each: a search without matches, which
    // quotes the text, and a filter that nobody falls under.
    search(QStringLiteral("zeta"));
    EXPECT_EQ(table()->spec().emptyText, QStringLiteral("Ningún cliente coincide con «zeta»."));
    search(QString());
    QTest::mouseClick(screen->findChild<QWidget *>(QStringLiteral("filtro-overdue")), Qt::LeftButton);
    settleCustomers();
    EXPECT_EQ(listed(), QStringList{QStringLiteral("Ana Ruiz")});
    pay("c-ana", 5000);
    // The payment went straight to the ledger while the page was open, so the list needs a rebuild
    // to notice it. Ana owed 5000 and paid 5000, which leaves nobody overdue.
    screen->rebuild();
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(table()->spec().emptyText, QStringLiteral("Ningún cliente en este filtro."));
}

// Stands outside the fixture because that one saves three customers before each test. The page is
// also built without any screen inputs here, so the module has to manage with its defaults.
TEST(CustomersPageWithNobody, invitesToTheFirstCustomer)
{
    SaleTestRegister shop;
    QWidget window;
    window.resize(800, 600);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(makeCustomersModule(customersStoresOf(*shop.reg)));
    window.show();
    settleCustomers();
    auto *empty = window.findChild<LEmpty *>(QStringLiteral("clientes-vacio"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->findChild<LTextLabel *>(QStringLiteral("empty-title"))->text(),
              QStringLiteral("Todavía no hay clientes con cuenta"));
    // The invitation takes the place of the table; an empty table under it would be wrong.
    EXPECT_FALSE(window.findChild<LDataTable *>(QStringLiteral("tabla-clientes")));
}

} // namespace

namespace {

// Ana owes a paid ticket and an open one; a later payment settled A-1 first.
class CustomerDetailPage : public CustomersPage
{
protected:
    void SetUp() override
    {
        // Comes first because it saves Ana and moves the clock: A-4 is then 40 days younger than
        // A-1. The two tickets add up to 8000, and the 5000 paid settles A-1 exactly and leaves
        // 3000 on A-4.
        CustomersPage::SetUp();
        creditSale("c-ana", "A-4", 3000);
        pay("c-ana", 5000);
    }
};

TEST_F(CustomerDetailPage, showsTheBalanceTheTicketsOpenFirstAndEveryMovementNewestFirst)
{
    open(1280);
    ASSERT_TRUE(find(QStringLiteral("cliente-panel")));
    // Nobody has been clicked yet, so the wide layout fills its panel with the first listed
    // customer, Ana.
    EXPECT_EQ(table()->spec().selectedRow, std::optional<int>(0)) << "the first listed is shown";
    EXPECT_EQ(textOf("cliente-nombre"), QStringLiteral("Ana Ruiz"));
    EXPECT_EQ(textOf("cliente-datos"), QStringLiteral("55 1111 2222 · Límite $1,000.00 MXN"));
    EXPECT_EQ(textOf("cliente-saldo"), QStringLiteral("$30.00 MXN"));
    EXPECT_EQ(find<LLabel>(QStringLiteral("cliente-tickets-titulo"))->shownText(),
              QStringLiteral("TICKETS A CRÉDITO · 1 PENDIENTE"));
    EXPECT_EQ(find<LSecondaryButton>(QStringLiteral("cliente-liquidar"))->spec().label,
              QStringLiteral("Liquidar $30.00 MXN"));
    EXPECT_TRUE(find(QStringLiteral("pay-c-ana"))->isEnabled());

    // Open tickets come first even though A-1 is older; a paid one shows its pill and no "Abonar".
    QWidget *openTicket = find(QStringLiteral("credit-ticket-A-4"));
    QWidget *paidTicket = find(QStringLiteral("credit-ticket-A-1"));
    ASSERT_TRUE(openTicket && paidTicket);
    // Both positions are mapped to the window, so they can be compared whatever widgets the two
    // rows sit in.
    EXPECT_LT(openTicket->mapTo(window.get(), QPoint()).y(), paidTicket->mapTo(window.get(), QPoint()).y());
    EXPECT_TRUE(find(QStringLiteral("pay-ticket-A-4")));
    EXPECT_FALSE(find(QStringLiteral("pay-ticket-A-1")));
    EXPECT_TRUE(rowTexts(QStringLiteral("credit-ticket-A-4")).contains(QStringLiteral("$30.00")));
    ASSERT_TRUE(paidTicket->findChild<LPill *>());

    struct Row
    {
        const char *key;
        const char *title;
        QString amount;
    };
    // A payment lowers the debt and carries a minus; a credit sale raises it and carries a plus.
    // Ana has three movements in all: the payment, then A-4, then A-1.
    const Row rows[] = {{"movimiento-0", "Abono", QStringLiteral("−$50.00 MXN")},
                        {"movimiento-1", "Venta a crédito  ›", QStringLiteral("+$30.00 MXN")},
                        {"movimiento-2", "Venta a crédito  ›", QStringLiteral("+$50.00 MXN")}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        const QStringList texts = rowTexts(QString::fromLatin1(row.key));
        EXPECT_TRUE(texts.contains(QString::fromUtf8(row.title)))
            << texts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(texts.contains(row.amount)) << texts.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_FALSE(find(QStringLiteral("movimiento-3")));
    EXPECT_TRUE(rowTexts(QStringLiteral("movimiento-0"))
                    .join(QLatin1Char('|'))
                    .contains(QStringLiteral(" · Efectivo")));
    EXPECT_TRUE(rowTexts(QStringLiteral("movimiento-1"))
                    .join(QLatin1Char('|'))
                    .contains(QStringLiteral(" · Ticket A-4")));
    sheet(QStringLiteral("cliente-ficha-1280"));

    // Carla owes nothing: nothing to pay or settle.
    click(QStringLiteral("cliente-c-carla"));
    EXPECT_EQ(screen->viewedId(), std::optional<QString>(QStringLiteral("c-carla")));
    EXPECT_EQ(textOf("cliente-nombre"), QStringLiteral("Carla Peña"));
    EXPECT_FALSE(find(QStringLiteral("pay-c-carla"))->isEnabled());
    EXPECT_FALSE(find(QStringLiteral("cliente-liquidar")));

    // Esc stops viewing her: the first listed is shown again, and the key goes no further.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent by hand and not through QTest, so that the event can be asked afterwards whether it was
    // accepted. An accepted key is not passed on to the parent widgets.
    QApplication::sendEvent(screen, &escape);
    settleCustomers();
    EXPECT_TRUE(escape.isAccepted());
    EXPECT_FALSE(screen->viewedId());
    EXPECT_EQ(textOf("cliente-nombre"), QStringLiteral("Ana Ruiz"));
}

TEST_F(CustomerDetailPage, onANarrowWindowTheDetailOpensInASideSheetThatClosesWithIt)
{
    // At these widths there is no room for the panel that 1280 shows beside the list, so no detail
    // appears until a row is clicked.
    for (const int width : {1100, 800, 500}) {
        SCOPED_TRACE(width);
        open(width);
        EXPECT_FALSE(find(QStringLiteral("cliente-panel")));
        EXPECT_FALSE(find(QStringLiteral("cliente-nombre")));
        click(QStringLiteral("cliente-c-beto"));
        ASSERT_TRUE(find(QStringLiteral("ficha-cliente")));
        EXPECT_EQ(textOf("cliente-nombre"), QStringLiteral("Beto Lara"));
        EXPECT_EQ(textOf("cliente-saldo"), QStringLiteral("$10.00 MXN"));
        sheet(QStringLiteral("cliente-ficha-%1").arg(width));
        click(QStringLiteral("ficha-cerrar"));
        // Closing the sheet must also clear the viewed customer; otherwise the screen would go on
        // holding a customer whose detail is no longer shown.
        EXPECT_FALSE(screen->viewedId());
        EXPECT_FALSE(find(QStringLiteral("cliente-nombre")));
    }
}

TEST_F(CustomerDetailPage, aCreditTicketOpensItsSaleOrSaysItWasSoldOnAnotherRegister)
{
    open(1280);
    click(QStringLiteral("credit-ticket-A-4"));
    ASSERT_TRUE(find(QStringLiteral("receipt-dialog")));
    sheet(QStringLiteral("cliente-ticket-1280"));
    click(QStringLiteral("receipt-close"));
    EXPECT_FALSE(find(QStringLiteral("receipt-dialog")));

    // The ledger still holds A-1, but its sale is not in this register's history.
    SQLite::Statement forget(shop.reg->database().connection(),
                             "DELETE FROM events WHERE type = 'sale.recorded' AND payload LIKE '%\"A-1\"%'");
    // The pattern keeps the JSON quotes around A-1, so a number such as A-10 would not match. The
    // deletion touches the event log alone, and the ticket stays in the ledger and on the page.
    forget.exec();
    click(QStringLiteral("credit-ticket-A-1"));
    EXPECT_FALSE(find(QStringLiteral("receipt-dialog")));
    EXPECT_EQ(textOf("toast-message"),
              QStringLiteral("El ticket A-1 no está en esta caja. Consúltalo en el panel."));
}

TEST_F(CustomerDetailPage, aTicketPaymentPaysThatTicketAndSettlingPaysOnlyTheBalanceTheDialogShowed)
{
    open(1280);
    creditSale("c-ana", "A-5", 2000); // Ana owes A-4 (30.00) and A-5 (20.00)
    // A-5 was recorded behind the open page, which offers no button for it until it is rebuilt.
    screen->rebuild();
    settleCustomers();

    click(QStringLiteral("pay-ticket-A-5"));
    ASSERT_TRUE(find(QStringLiteral("credit-payment-dialog")));
    // The amount offered is that of the chosen ticket, 20.00, and not the 50.00 that Ana owes
    // altogether.
    EXPECT_EQ(input("abono-importe")->text(), QStringLiteral("20.00"));
    press(Qt::Key_F12);
    EXPECT_FALSE(find(QStringLiteral("credit-payment-dialog")));
    const Json paid = lastPayload("credit.payment");
    EXPECT_EQ(paid["amount"], 2000);
    // The single allocation ties the payment to one ticket. A-4 is older and still open, yet it is
    // A-5 that loses its pay button.
    ASSERT_EQ(paid["allocations"].size(), 1U);
    EXPECT_EQ(textOf("cliente-saldo"), QStringLiteral("$30.00 MXN")) << "the detail reads the ledger again";
    EXPECT_FALSE(find(QStringLiteral("pay-ticket-A-5")));

    // "Liquidar" shows 30.00; a sale synced in meanwhile makes it ask again with the new balance.
    const int paymentsBefore = count("credit.payment");
    click(QStringLiteral("cliente-liquidar"));
    EXPECT_EQ(textOf("abono-saldo"), QStringLiteral("$30.00"));
    // Raises the debt from 3000 to 4500 while the dialog still shows 30.00.
    creditSale("c-ana", "A-6", 1500);
    press(Qt::Key_F12);
    EXPECT_EQ(count("credit.payment"), paymentsBefore) << "nothing paid on a balance the cashier did not see";
    EXPECT_EQ(textOf("abono-saldo"), QStringLiteral("$45.00"));
    EXPECT_TRUE(textOf("abono-aviso").contains(QStringLiteral("$45.00 MXN")));
    // The dialog now shows 45.00, which matches the ledger, so the same key goes through this time
    // and pays the full 4500.
    press(Qt::Key_F12);
    EXPECT_EQ(count("credit.payment"), paymentsBefore + 1);
    EXPECT_EQ(lastPayload("credit.payment")["amount"], 4500);
    EXPECT_EQ(balanceOf("c-ana"), 0);
    EXPECT_EQ(textOf("cliente-saldo"), QStringLiteral("$0.00 MXN"));
    EXPECT_FALSE(find(QStringLiteral("pay-c-ana"))->isEnabled());

    // A payment cancelled records nothing.
    creditSale("c-ana", "A-7", 1000);
    screen->rebuild();
    settleCustomers();
    click(QStringLiteral("pay-c-ana"));
    ASSERT_TRUE(find(QStringLiteral("credit-payment-dialog")));
    press(Qt::Key_Escape);
    // Still one more than before settling: Esc closed the dialog without adding an event, and the
    // 1000 of A-7 remains owed.
    EXPECT_EQ(count("credit.payment"), paymentsBefore + 1);
    EXPECT_EQ(balanceOf("c-ana"), 1000);
}

TEST_F(CustomerDetailPage, aCardOrTransferNeedsTheRightToSellOnCreditWhileCashNeedsNone)
{
    Cashier plain;
    plain.id = QStringLiteral("c9");
    plain.name = QStringLiteral("Dani");
    plain.role = CashierRole::cashier;
    // Has to be set before open(), which installs the acting cashier on the window.
    acting = plain;
    open(1280);
    const int paymentsBefore = count("credit.payment");
    struct Row
    {
        const char *name, *button, *method;
        std::vector<std::pair<const char *, const char *>> references;
    };
    // The two rows cover both ways into the dialog, a free amount and settling the balance, each
    // with the references its method asks for.
    const Row rows[] = {
        {"a transfer on account",
         "pay-c-ana",
         "abono-metodo-transfer",
         {{"abono-fol", "0291"}, {"abono-nom", "Ana"}}},
        {"settling by card", "cliente-liquidar", "abono-metodo-card", {{"abono-aut", "483920"}}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        click(QString::fromLatin1(row.button));
        ASSERT_TRUE(find(QStringLiteral("credit-payment-dialog")));
        // Settling fixes the amount at the balance, so its field is read-only and there is nothing
        // to type.
        if (!input("abono-importe")->isReadOnly()) {
            type("abono-importe", QStringLiteral("10"));
        }
        // The method is chosen before the references are filled in, since those fields go with the
        // method.
        click(QString::fromLatin1(row.method));
        for (const auto &[key, text] : row.references) {
            type(key, QString::fromUtf8(text));
        }
        press(Qt::Key_F12);
        ASSERT_TRUE(find(QStringLiteral("authorization-dialog"))) << "the cashier is asked for a PIN";
        sheet(QStringLiteral("cliente-abono-autorizar-1280"));
        click(QStringLiteral("authorization-cancel"));
        EXPECT_EQ(count("credit.payment"), paymentsBefore) << "refused: nothing recorded";
        // Each refusal leaves the 3000 untouched, so the second row and the cash payment start
        // from the same balance.
        EXPECT_EQ(balanceOf("c-ana"), 3000);
        EXPECT_EQ(textOf("cliente-saldo"), QStringLiteral("$30.00 MXN"));
    }

    // Cash goes into the drawer, where the cut counts it: no prompt.
    click(QStringLiteral("pay-c-ana"));
    type("abono-importe", QStringLiteral("10"));
    press(Qt::Key_F12);
    EXPECT_FALSE(find(QStringLiteral("authorization-dialog")));
    EXPECT_EQ(count("credit.payment"), paymentsBefore + 1);
    // The 10 typed is in pesos, 1000 cents, and 3000 − 1000 leaves 2000.
    EXPECT_EQ(balanceOf("c-ana"), 2000);
    EXPECT_EQ(textOf("cliente-saldo"), QStringLiteral("$20.00 MXN"));
}

TEST_F(CustomersPage, aReminderOpensTheChatWithTheBalanceOrSaysWhyItCannot)
{
    std::vector<QUrl> opened;
    bool launcherWorks = true;
    // Captures by reference, so changing launcherWorks later alters the answer of the launcher the
    // page already holds, and each link it was asked to open is kept for the checks.
    launch = [&](const QUrl &link) {
        opened.push_back(link);
        return launcherWorks;
    };
    // Saves both again under their own ids: Ana gets a number full of punctuation and Beto a phone
    // without a single digit.
    save("c-ana", "Ana Ruiz", Json{{"phone", "+52 (55) 1234-5678"}});
    save("c-beto", "Beto Lara", Json{{"phone", "sin número"}});
    open(1280);

    click(QStringLiteral("cliente-recordar"));
    ASSERT_EQ(opened.size(), 1U);
    // The phone keeps its digits alone: +52 (55) 1234-5678 becomes 525512345678. The message is
    // percent-encoded as UTF-8, so the peso sign turns into %24 and the opening exclamation mark
    // into the two bytes %C2%A1.
    EXPECT_EQ(
        opened[0].toEncoded(),
        QByteArray(
            "https://wa.me/525512345678?text=Hola%20Ana%20Ruiz%2C%20te%20recordamos%20tu%20saldo%20de%20"
            "%2450.00%20MXN.%20%C2%A1Gracias!"));
    EXPECT_EQ(textOf("toast-message"), QStringLiteral("Recordatorio listo para Ana Ruiz"));
    sheet(QStringLiteral("cliente-recordatorio-1280"));

    launcherWorks = false;
    click(QStringLiteral("cliente-recordar"));
    // The launcher was called a second time but answered false, so the toast must report the
    // failure and not repeat the earlier success.
    EXPECT_EQ(opened.size(), 2U);
    EXPECT_EQ(textOf("toast-message"), QStringLiteral("No se pudo abrir WhatsApp en este equipo."));

    click(QStringLiteral("cliente-c-beto"));
    click(QStringLiteral("cliente-recordar"));
    EXPECT_EQ(opened.size(), 2U) << "letters are no phone: nothing opens";
    EXPECT_EQ(textOf("toast-message"),
              QStringLiteral("Este cliente no tiene teléfono: agrégalo en su ficha."));

    // A register whose host has no launcher says so too, and nothing escapes the button.
    launch = nullptr;
    // The page received its launcher when it was built, so clearing the variable takes effect with
    // a new page.
    open(1280);
    click(QStringLiteral("cliente-recordar"));
    EXPECT_EQ(textOf("toast-message"), QStringLiteral("No se pudo abrir WhatsApp en este equipo."));
}

TEST_F(CustomersPage, aCustomerPaidInAdvanceIsUpToDateWithNothingToPayOrRemind)
{
    pay("c-beto", 3000); // owed 10.00, paid 30.00
    open(1280);
    // A balance below zero counts as settled, so Beto is listed here beside Carla.
    click(QStringLiteral("filtro-settled"));
    EXPECT_TRUE(listed().contains(QStringLiteral("Beto Lara")));
    click(QStringLiteral("cliente-c-beto"));
    // 1000 owed less 3000 paid gives −2000, which the detail shows as a negative balance and does
    // not round up to zero.
    EXPECT_EQ(textOf("cliente-saldo"), formatMoneyCode(-2000, shop.reg->currencyCatalog()));
    for (const char *key : {"pay-c-beto", "cliente-recordar"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(find(QString::fromLatin1(key)));
        EXPECT_FALSE(find(QString::fromLatin1(key))->isEnabled());
    }
    EXPECT_FALSE(find(QStringLiteral("cliente-liquidar")));
    // Beto comes before Carla in this filter, so he is the first entry. The check on his id guards
    // the row index used further down.
    const Customer &beto = screen->listing().customers.front();
    ASSERT_EQ(beto.id, QStringLiteral("c-beto"));
    EXPECT_EQ(customerStatus(beto, screen->listing().overdueIds.contains(beto.id)), QStringLiteral("Al día"));
    const QList<QWidget *> cells = table()->spec().buildRow(0);
    ASSERT_TRUE(qobject_cast<STag *>(cells[2]));
    EXPECT_EQ(qobject_cast<STag *>(cells[2])->tone(), STagTone::green);
    qDeleteAll(cells);
}

TEST_F(CustomersPage, theListAndAStatementExportToFilesThatOtherProgramsRead)
{
    // The exported files are read back by other programs, so the test is skipped, not failed, on a
    // machine that lacks them.
    if (!readers::installed(QStringLiteral("soffice")) || !readers::installed(QStringLiteral("pdftotext"))) {
        GTEST_SKIP() << "LibreOffice o pdftotext no están instalados: scripts/install-deps los instala";
    }
    QTemporaryDir dir;
    open(1280);
    // Stands in for the answer of the save dialog, so it must be set before the export is clicked.
    files.saveTo = dir.filePath(QStringLiteral("clientes.xlsx"));
    click(QStringLiteral("herramientas-customers"));
    click(QStringLiteral("herramienta-customers-export"));
    click(QStringLiteral("export-xlsx"));
    ASSERT_TRUE(QFile::exists(*files.saveTo));
    // A profile of its own inside the temporary folder keeps the conversion apart from the user's
    // LibreOffice, which may be running with the normal one.
    const QString profile =
        QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("perfil"));
    ASSERT_TRUE(readers::run(QStringLiteral("soffice"),
                             {profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                              QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                              QStringLiteral("--outdir"), dir.path(), *files.saveTo}));
    QFile csv(dir.filePath(QStringLiteral("clientes.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(csv.readAll()).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    // Money cells show as pesos, in list order under the heading row.
    const qsizetype heading =
        lines.indexOf(QStringLiteral("Nombres,Apellidos,Teléfono,RFC,Límite de crédito,Saldo"));
    // The heading is searched for by its text, so the sheet may carry other lines above it. Not
    // finding it gives −1, and the whole output is printed.
    ASSERT_GE(heading, 0) << lines.join(QLatin1Char('|')).toStdString();
    // Ana's limit is in quotes because it contains the comma that separates the fields. Customers
    // saved with one plain name have it whole under Nombres and leave Apellidos empty.
    EXPECT_EQ(lines.mid(heading + 1, 3),
              (QStringList{QStringLiteral("Ana Ruiz,,55 1111 2222,,\"$1,000.00\",$50.00"),
                           QStringLiteral("Beto Lara,,,,$0.00,$10.00"),
                           QStringLiteral("Carla Peña,,,,$0.00,$0.00")}));

    files.saveTo = dir.filePath(QStringLiteral("ana.pdf"));
    click(QStringLiteral("cliente-c-ana"));
    QWidget *statement = find(QStringLiteral("statement-export"));
    ASSERT_TRUE(statement);
    // The button is looked up inside the statement's own widget, because its name does not say
    // which export it belongs to.
    QTest::mouseClick(statement->findChild<QWidget *>(QStringLiteral("export-button")), Qt::LeftButton);
    settleCustomers();
    click(QStringLiteral("export-pdf"));
    EXPECT_EQ(textOf("toast-message").contains(QStringLiteral("ana.pdf")), true)
        << textOf("toast-message").toStdString();
    // The dash makes pdftotext write to standard output instead of a file, which is how the text
    // comes back here.
    const std::optional<QString> text =
        readers::run(QStringLiteral("pdftotext"), {*files.saveTo, QStringLiteral("-")});
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->contains(QStringLiteral("Estado de cuenta · Ana Ruiz"))) << text->toStdString();
    EXPECT_TRUE(text->contains(QStringLiteral("Saldo actual: $50.00 MXN")));
}

TEST_F(CustomersPage, anExportThatCannotBeWrittenSaysSoOnThePage)
{
    open(1280);
    // Nobody can create folders under /proc, not even root, so the write fails whichever user runs
    // the tests.
    files.saveTo = QStringLiteral("/proc/lumaro-no-existe/clientes.xlsx");
    click(QStringLiteral("herramientas-customers"));
    click(QStringLiteral("herramienta-customers-export"));
    click(QStringLiteral("export-xlsx"));
    EXPECT_FALSE(textOf("toast-message").isEmpty());
    // The three events are the customers saved by the fixture.
    EXPECT_EQ(count("customer.saved"), 3) << "nothing recorded changes";
}

TEST(CustomerCreditLimit, readsPesosAsEveryMoneyFieldDoesAndRefusesWhatIsNotAnAmount)
{
    struct Row
    {
        const char *typed;
        std::optional<qint64> cents;
    };
    // A comma before two digits is a decimal point, so 7,25 is 725 cents; before three it groups
    // thousands, so 1,000 is 100000. With 12,5,0 it can be neither. A blank field means zero and
    // is not an error. The row of nines would fit a qint64 even in cents, so its refusal is not
    // about overflow. The last three are spellings a floating-point parser may accept and must not
    // become a limit.
    const Row rows[] = {{"7.25", 725},
                        {"7,25", 725},
                        {"1,000", 100000},
                        {"$ 1,250.5", 125050},
                        {"", 0},
                        {"  0 ", 0},
                        {"-1", std::nullopt},
                        {"abc", std::nullopt},
                        {"12,5,0", std::nullopt},
                        {"1e17", std::nullopt},
                        {"99999999999999", std::nullopt},
                        {"inf", std::nullopt},
                        {"nan", std::nullopt},
                        {"1e999", std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed);
        EXPECT_EQ(creditLimitCents(QString::fromUtf8(row.typed)), row.cents);
    }
}

TEST_F(CustomersPage, theFormRefusesMissingNamesAndABadLimitThenAddsTheCustomer)
{
    open(1280);
    click(QStringLiteral("new-customer"));
    auto *form = find<CustomerFormDialog>(QStringLiteral("customer-form-body"));
    ASSERT_TRUE(form);
    struct Row
    {
        const char *names;
        const char *limit;
        const char *error;
    };
    // The first row has a valid limit, so its error can come from the name alone, and spaces do
    // not count as a name. The others have a valid name and a limit that cannot be used.
    const Row rows[] = {{"   ", "10", "Faltan los nombres"},
                        {"Dora", "-5", "El límite de crédito no es válido"},
                        {"Dora", "abc", "El límite de crédito no es válido"},
                        {"Dora", "1e17", "El límite de crédito no es válido"},
                        {"Dora", "12,5,0", "El límite de crédito no es válido"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.names) + "/" + row.limit);
        type("customer-given-names", QString::fromUtf8(row.names));
        type("customer-credit-limit", QString::fromUtf8(row.limit));
        click(QStringLiteral("customer-save"));
        // Comparing the pointer shows that it is the same form, not a new one, so what the cashier
        // typed is still there.
        ASSERT_EQ(find<CustomerFormDialog>(QStringLiteral("customer-form-body")), form) << "the form stays";
        EXPECT_EQ(form->logic().error(), std::optional<QString>(QString::fromUtf8(row.error)));
        EXPECT_EQ(count("customer.saved"), 3);
    }
    sheet(QStringLiteral("cliente-formulario-1280"));
    // The given names still hold Dora from the last row; the bad limit is replaced below.
    type("customer-surnames", QStringLiteral("Sol"));
    type("customer-tax-id", QStringLiteral("sodo800101ab1"));
    type("customer-credit-limit", QStringLiteral("1,250.5"));
    // Enter in the last field saves just as the button does.
    QTest::keyClick(input("customer-credit-limit"), Qt::Key_Return);
    settleCustomers();
    EXPECT_FALSE(find(QStringLiteral("customer-form-body")));
    EXPECT_EQ(count("customer.saved"), 4);
    const Json saved = lastPayload("customer.saved");
    // The full name is put together from the two fields, the limit is stored in cents and the tax
    // id in capitals.
    EXPECT_EQ(saved["name"], "Dora Sol");
    EXPECT_EQ(saved["creditLimit"], 125050);
    EXPECT_EQ(saved["taxId"], "SODO800101AB1");
    EXPECT_TRUE(listed().contains(QStringLiteral("Dora Sol")));
}

TEST_F(CustomersPage, editingACustomerSavedWithANameOnlyKeepsItWholeInTheNames)
{
    open(1280);
    click(QStringLiteral("cliente-c-beto"));
    click(QStringLiteral("cliente-editar"));
    auto *form = find<CustomerFormDialog>(QStringLiteral("customer-form-body"));
    ASSERT_TRUE(form);
    // The name is not split at the space, since nothing tells where the given names end: Beto Lara
    // stays in one field and the surnames are blank.
    EXPECT_EQ(input("customer-given-names")->text(), QStringLiteral("Beto Lara"));
    EXPECT_EQ(input("customer-surnames")->text(), QString());
    // A customer without a limit shows 0.00 when edited, whereas the form for a new customer
    // leaves the field blank.
    EXPECT_EQ(input("customer-credit-limit")->text(), QStringLiteral("0.00"));
    click(QStringLiteral("customer-save"));
    EXPECT_FALSE(find(QStringLiteral("customer-form-body")));
    const Customer beto = *customerServiceFor(*shop.reg).repository().findById(QStringLiteral("c-beto"));
    // Saving the untouched form stores the whole name as given names, a field that the fixture
    // never filled in.
    EXPECT_EQ(beto.givenNames, std::optional<QString>(QStringLiteral("Beto Lara")));
    EXPECT_EQ(beto.balance, 1000) << "saving never touches the balance";
    EXPECT_EQ(textOf("cliente-nombre"), QStringLiteral("Beto Lara"));
}

TEST_F(CustomersPage, thePickersQuickAddOpensTheSameFormWithTheSearchedName)
{
    open(1280);
    // The task stays suspended while the form is open, so the test keeps it and fills the form in
    // meanwhile.
    QCoro::Task<std::optional<Customer>> adding =
        customerQuickAdd(*shop.reg)(window.get(), QStringLiteral("Eva"));
    settleCustomers();
    EXPECT_EQ(input("customer-given-names")->text(), QStringLiteral("Eva"));
    EXPECT_EQ(input("customer-credit-limit")->text(), QString());
    click(QStringLiteral("customer-save"));
    // Waited for after the click on save: any earlier and nobody would be left to answer the form.
    // The picker gets the saved customer as the result.
    const std::optional<Customer> eva = waitForTask(std::move(adding));
    ASSERT_TRUE(eva);
    EXPECT_EQ(eva->name, QStringLiteral("Eva"));
    EXPECT_EQ(eva->id.size(), 26);
}

} // namespace
