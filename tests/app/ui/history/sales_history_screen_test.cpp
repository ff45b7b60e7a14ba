#include "ui/history/sales_history_screen.h"

#include "app/exports/readers.h"
#include "app/ui/design/design_fixture.h"
#include "data/cash/cash_movement_repository.h"
#include "data/history/sale_history_repository.h"
#include "data/invoices/invoice_request_log.h"
#include "data/sales/sale_recorder.h"
#include "data/settings/invoicing_settings_store.h"
#include "domain/sale/cart.h"
#include "session/register_groups.h"
#include "support/chosen_file_selector.h"
#include "support/local_zone.h"
#include "support/sale_test_register.h"
#include "support/screen_sheet.h"
#include "support/window_keys.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/table/l_data_table.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/history/sales_history_export.h"
#include "ui/shell/sales_history_page.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A shop with stock and an open shift, a few cash sales recorded a minute apart, and the sales
// history page the shell opens over them, with the real after-sale dialogs behind its buttons.
class SalesHistoryScreenTest : public DesignFixture
{
protected:
    SalesHistoryScreenTest()
    {
        milk = shop.addProduct(QStringLiteral("p-leche"), QStringLiteral("Leche entera 1 L"), 2500, 1800, 20);
        bread = shop.addProduct(QStringLiteral("p-pan"), QStringLiteral("Pan de caja"), 4200, 3000, 10);
        shift = shop.reg->shifts().open(shop.owner.id, shop.owner.name, 50000).id;
    }

    // Records a sale of `quantity` of the product paid whole by `method` and answers its receipt number.
    QString sell(const Product &product, double quantity, const char *method = "cash")
    {
        shop.clock.advanceSeconds(60);
        Cart cart;
        cart.add(product, quantity);
        Payment paid;
        paid.method = QLatin1String(method);
        paid.amount = cart.total();
        return recorder.record(SaleToRecord{&cart, {paid}, 0, shop.owner, shift, nullptr, {}}).receiptNumber;
    }

    SalesHistoryScreen *open(int width = 1280)
    {
        makeWindow(QSize(width, 800));
        screen =
            static_cast<SalesHistoryScreen *>(salesHistoryPage(*shop.reg, shop.owner, nullptr, {}, &files));
        screen->setParent(_window.get());
        screen->resize(_window->size());
        screen->show();
        QApplication::setActiveWindow(_window.get());
        sweep();
        return screen;
    }

    // Dialogs close with deleteLater: sweep them so that a key finds what is on screen now.
    static void sweep()
    {
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }

    QWidget *shown(const QString &key) const
    {
        for (QWidget *widget : _window->findChildren<QWidget *>(key)) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    }

    void click(const QString &key)
    {
        QWidget *target = shown(key);
        ASSERT_NE(target, nullptr) << key.toStdString();
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        sweep();
    }

    void typeIn(const QString &key, const QString &text)
    {
        QWidget *holder = shown(key);
        ASSERT_NE(holder, nullptr) << key.toStdString();
        auto *edit = qobject_cast<QLineEdit *>(holder);
        if (edit == nullptr) {
            edit = holder->findChild<QLineEdit *>();
        }
        ASSERT_NE(edit, nullptr) << key.toStdString();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        sweep();
    }

    QStringList receiptsListed() const
    {
        QStringList receipts;
        for (const SaleRecord &sale : screen->logic().results()) {
            receipts << sale.receiptNumber;
        }
        return receipts;
    }

    QString noticeText() const
    {
        auto *note = static_cast<LNote *>(shown(QStringLiteral("sales-history-notice")));
        return note != nullptr ? note->text() : QString();
    }

    bool tableSays(const QString &text) const
    {
        for (LTextLabel *label : _window->findChildren<LTextLabel *>()) {
            if (label->isVisible() && label->text() == text) {
                return true;
            }
        }
        return false;
    }

    qint64 journal(const char *kind)
    {
        return shop.scalar(std::string("SELECT COALESCE(SUM(amount), 0) FROM cash_journal WHERE kind = '")
                           + kind + "'");
    }

    void picture(const QString &name)
    {
        if (!sheetsFolder().isEmpty()) {
            sweep();
            saveSheet(*_window, name);
        }
    }

    // Today starts at a known midnight.
    LocalZone zone{"America/Mexico_City"};
    SaleTestRegister shop;
    ChosenFileSelector files;
    SaleRecorder recorder{saleRecorderStoresOf(*shop.reg), nullptr};
    Product milk;
    Product bread;
    QString shift;
    SalesHistoryScreen *screen = nullptr;
};

TEST_F(SalesHistoryScreenTest, listsTheSalesNewestFirstAndFindsThemByReceiptNumber)
{
    const QString first = sell(milk, 1);
    const QString second = sell(bread, 2);
    const QString third = sell(milk, 3);
    open();
    EXPECT_EQ(receiptsListed(), (QStringList{third, second, first}));
    EXPECT_NE(shown(QStringLiteral("sale-row-") + second), nullptr);
    // The newest sale is the one whose detail stands beside the list.
    EXPECT_TRUE(tableSays(QStringLiteral("Ticket ") + third));

    typeIn(QStringLiteral("tabla-buscar"), second);
    EXPECT_EQ(receiptsListed(), QStringList{second});
    EXPECT_TRUE(tableSays(QStringLiteral("Ticket ") + second)) << "the only match is selected";

    typeIn(QStringLiteral("tabla-buscar"), QStringLiteral("zz-nada"));
    EXPECT_TRUE(receiptsListed().isEmpty());
    EXPECT_TRUE(tableSays(QStringLiteral("Ningún ticket coincide con «zz-nada».")));
    EXPECT_EQ(shown(QStringLiteral("void-button")), nullptr) << "no sale, no actions";
}

// An older sale of the shift and one of today, one in cash and one by card: each period and method
// segment lists what it names, and a filter that keeps nothing says the period is empty.
TEST_F(SalesHistoryScreenTest, periodAndMethodSegmentsNarrowTheList)
{
    const QString older = sell(milk, 1);
    shop.clock.advanceDays(3);
    const QString today = sell(bread, 1, "card");
    open();
    EXPECT_EQ(screen->logic().range(), HistoryRange::shift) << "an open shift is listed first";
    struct Row
    {
        const char *segment;
        QStringList listed;
    };
    const Row rows[] = {
        {"periodo-shift", {today, older}}, {"periodo-today", {today}}, {"periodo-week", {today, older}},
        {"filtro-cash", {older}},          {"filtro-card", {today}},   {"filtro-voided", {}},
        {"filtro-invoiced", {}},           {"periodo-all", {}},        {"filtro-todos", {today, older}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.segment);
        click(QLatin1String(row.segment));
        EXPECT_EQ(receiptsListed(), row.listed);
    }
    click(QStringLiteral("filtro-invoiced"));
    EXPECT_TRUE(tableSays(QStringLiteral("No hay tickets en este periodo.")));
    picture(QStringLiteral("sales-history-empty-period"));

    InvoiceRequestLog(shop.reg->database())
        .add({.saleEventId = shop.sales().back().id(),
              .receiptNumber = today,
              .taxId = QStringLiteral("XAXX010101000"),
              .name = QStringLiteral("PÚBLICO EN GENERAL"),
              .requestedAt = shop.clock.now()});
    click(QStringLiteral("filtro-cash"));
    click(QStringLiteral("filtro-invoiced"));
    EXPECT_EQ(receiptsListed(), QStringList{today}) << "the log is read again at each reload";
}

TEST_F(SalesHistoryScreenTest, withoutAnOpenShiftThereIsNoShiftPeriod)
{
    sell(milk, 1);
    shop.reg->shifts().close(shift, 50000);
    open();
    EXPECT_EQ(shown(QStringLiteral("periodo-shift")), nullptr);
    EXPECT_NE(shown(QStringLiteral("periodo-today")), nullptr);
    EXPECT_EQ(screen->logic().range(), HistoryRange::today);
    EXPECT_EQ(receiptsListed().size(), 1);
}

// The filter works on the newest 100 sales read, not on every sale of the day: of 30 cash sales
// only the 10 among the newest 100 are listed.
TEST_F(SalesHistoryScreenTest, theCashFilterKeepsTheCashSalesAmongTheNewestPage)
{
    QStringList newestCash;
    for (int i = 0; i < 150; ++i) {
        const bool cash = i < 50 ? i % 5 < 2 : i % 10 == 0;
        const QString receipt = sell(milk, 0.1, cash ? "cash" : "card");
        if (cash && i >= 50) {
            newestCash.prepend(receipt);
        }
    }
    open();
    click(QStringLiteral("periodo-today"));
    click(QStringLiteral("filtro-cash"));
    EXPECT_EQ(receiptsListed(), newestCash);
}

// "Exportar" saves the listed sales as the list shows them; the file names the period and the
// search, read back by another program.
TEST_F(SalesHistoryScreenTest, exportSavesTheListedSalesUnderThePeriodAndSearch)
{
    sell(milk, 1);
    const QString bought = sell(bread, 2, "card");
    QTemporaryDir dir;
    files.saveTo = dir.filePath(QStringLiteral("tickets.xlsx"));
    open();
    click(QStringLiteral("periodo-week"));
    typeIn(QStringLiteral("tabla-buscar"), bought);
    click(QStringLiteral("sales-history-export"));
    click(QStringLiteral("export-xlsx"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(*files.saveTo); }, 5000));

    const std::optional<QString> text = readers::run(
        readers::python(), {QStringLiteral("-c"),
                            QStringLiteral("import sys, zipfile\n"
                                           "z = zipfile.ZipFile(sys.argv[1])\n"
                                           "print(''.join(z.read(n).decode() for n in z.namelist() "
                                           "if n.startswith('xl/')))"),
                            *files.saveTo});
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(
        text->contains(QStringLiteral("Últimos 7 días · Búsqueda: «") + bought + QStringLiteral("»")));
    EXPECT_TRUE(text->contains(bought));
    EXPECT_TRUE(text->contains(QStringLiteral("Tarjeta")));
    EXPECT_FALSE(text->contains(QStringLiteral("Efectivo"))) << "only the listed sale is written";
}

TEST_F(SalesHistoryScreenTest, readsOlderSalesOnePageAtATime)
{
    for (int i = 0; i < salesHistoryPageSize + 1; ++i) {
        sell(milk, 0.1);
    }
    open();
    EXPECT_EQ(static_cast<int>(screen->logic().results().size()), salesHistoryPageSize);
    click(QStringLiteral("sales-history-more"));
    EXPECT_EQ(static_cast<int>(screen->logic().results().size()), salesHistoryPageSize + 1);
    EXPECT_EQ(shown(QStringLiteral("sales-history-more")), nullptr) << "everything is read";
}

// The void goes through the dialog, then the history: the drawer gives the cash back, the goods
// return to stock and the row says what happened.
TEST_F(SalesHistoryScreenTest, voidingACashSaleGivesTheCashAndTheGoodsBack)
{
    sell(milk, 1);
    const QString receipt = sell(bread, 2);
    open();
    ASSERT_DOUBLE_EQ(shop.reg->stock().quantity(bread.id), 8.0);
    click(QStringLiteral("sale-row-") + receipt);
    click(QStringLiteral("void-button"));
    ASSERT_NE(shown(QStringLiteral("void-dialog")), nullptr);
    picture(QStringLiteral("sales-history-void-dialog"));
    typeIn(QStringLiteral("void-reason"), QStringLiteral("Cobro duplicado"));
    click(QStringLiteral("void-confirm"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !noticeText().isEmpty(); }, 5000));

    EXPECT_EQ(noticeText(),
              QStringLiteral("Venta ") + receipt + QStringLiteral(" cancelada por Lupita Núñez"));
    EXPECT_EQ(shop.scalar("SELECT COUNT(*) FROM events WHERE type = 'sale.voided'"), 1);
    EXPECT_EQ(journal("void"), -8400);
    EXPECT_DOUBLE_EQ(shop.reg->stock().quantity(bread.id), 10.0);
    EXPECT_DOUBLE_EQ(shop.reg->stock().quantity(milk.id), 19.0) << "the other sale keeps its goods out";
    ASSERT_NE(screen->logic().selected(), nullptr);
    EXPECT_TRUE(screen->logic().selected()->voidedAt.has_value()) << "the list was read again";
    EXPECT_FALSE(shown(QStringLiteral("void-button"))->isEnabled());
    picture(QStringLiteral("sales-history-voided-1280"));
}

// Dollars taken at the sale went into the dollar drawer; the void takes them out of it again,
// beside the pesos the journal gives back.
TEST_F(SalesHistoryScreenTest, voidingASalePaidPartlyInDollarsTakesTheDollarsOut)
{
    shop.clock.advanceSeconds(60);
    Cart cart;
    cart.add(bread, 2);
    Payment dollars;
    dollars.method = QStringLiteral("cash");
    dollars.currency = QStringLiteral("USD");
    dollars.amountInCurrency = 200;
    dollars.exchangeRate = 1750;
    dollars.amount = 3500;
    Payment pesos;
    pesos.method = QStringLiteral("cash");
    pesos.amount = cart.total() - dollars.amount;
    const QString receipt =
        recorder.record(SaleToRecord{&cart, {dollars, pesos}, 0, shop.owner, shift, nullptr, {}})
            .receiptNumber;
    const auto dollarDrawer = [this] {
        qint64 balance = 0;
        for (const CashMovement &movement : shop.reg->cashMovements().ofShift(shift)) {
            if (movement.currency == QLatin1String("USD")) {
                balance += movement.signedAmount();
            }
        }
        return balance;
    };
    ASSERT_EQ(dollarDrawer(), 200) << "the sale put the dollars in";

    open();
    click(QStringLiteral("sale-row-") + receipt);
    click(QStringLiteral("void-button"));
    typeIn(QStringLiteral("void-reason"), QStringLiteral("Cobro duplicado"));
    click(QStringLiteral("void-confirm"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !noticeText().isEmpty(); }, 5000));

    EXPECT_EQ(shop.scalar("SELECT COUNT(*) FROM events WHERE type = 'sale.voided'"), 1);
    EXPECT_EQ(dollarDrawer(), 0);
    EXPECT_EQ(
        shop.scalar("SELECT COUNT(*) FROM cash_movements WHERE currency = 'USD' AND type = 'withdrawal'"), 1);
}

// The page may list a sale another register has just voided: the history refuses, the refusal is
// shown in red, nothing is recorded twice and the list shows the sale as it now stands.
TEST_F(SalesHistoryScreenTest, aVoidTheHistoryRefusesIsToldAndRecordsNothing)
{
    const QString receipt = sell(bread, 1);
    open();
    SaleHistoryRepository elsewhere(shop.reg->database(), shop.reg->recorder(), nullptr,
                                    QStringLiteral("MXN"));
    elsewhere.voidSale(*screen->logic().selected(), shop.owner.id, shop.owner.name,
                       QStringLiteral("Otra caja"));
    click(QStringLiteral("void-button"));
    typeIn(QStringLiteral("void-reason"), QStringLiteral("Error"));
    click(QStringLiteral("void-confirm"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !noticeText().isEmpty(); }, 5000));

    EXPECT_EQ(noticeText(), QStringLiteral("La venta ") + receipt + QStringLiteral(" ya está cancelada"));
    EXPECT_EQ(shop.scalar("SELECT COUNT(*) FROM events WHERE type = 'sale.voided'"), 1);
    EXPECT_TRUE(screen->logic().selected()->voidedAt.has_value());
}

// Below the desk a ticket chosen by keys opens its sheet on its first action, Tab stays in the sheet
// and Esc hands the keyboard back to the list.
TEST_F(SalesHistoryScreenTest, theTicketsSheetHoldsTheKeyboardAndGivesItBackToTheList)
{
    sell(milk, 3);
    sell(bread, 1);
    open(1000);
    QWidget *list = shown(QStringLiteral("tabla-lista"));
    ASSERT_NE(list, nullptr);
    list->setFocus(Qt::TabFocusReason);
    keyAtTheWindow(*_window, Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("ficha-ticket-hoja")) != nullptr; }, 3000));
    QTest::qWait(60);
    expectTheLayerHoldsTheKeyboard(*_window, QStringLiteral("ticket-button"), QStringLiteral("tabla-lista"));
}

// Below the desk the sale the list has chosen opens its sheet with Enter or Space: the arrows only
// open the one next to it, so the only sale of a shift (or the first one, chosen as the list
// opens) could not be reprinted, refunded or cancelled by keys.
TEST_F(SalesHistoryScreenTest, enterOrSpaceOnTheListOpensTheChosenSalesSheetBelowTheDesk)
{
    sell(milk, 3);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        open(1000);
        QWidget *list = shown(QStringLiteral("tabla-lista"));
        ASSERT_NE(list, nullptr);
        list->setFocus(Qt::TabFocusReason);
        keyAtTheWindow(*_window, key);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return shown(QStringLiteral("ficha-ticket-hoja")) != nullptr; }, 3000));
        QTest::qWait(60);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("ticket-button"));
        keyAtTheWindow(*_window, Qt::Key_Escape);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return shown(QStringLiteral("ficha-ticket-hoja")) == nullptr; }, 3000));
    }
}

TEST_F(SalesHistoryScreenTest, refundingPartOfASaleThroughThePage)
{
    const QString receipt = sell(milk, 3);
    open(1000);
    click(QStringLiteral("sale-row-") + receipt);
    ASSERT_NE(shown(QStringLiteral("ficha-ticket-hoja")), nullptr) << "up to the desk the detail is a sheet";
    picture(QStringLiteral("sales-history-sheet-1000"));
    click(QStringLiteral("refund-button"));
    ASSERT_NE(shown(QStringLiteral("refund-dialog")), nullptr);
    click(QStringLiteral("refund-plus-p-leche"));
    typeIn(QStringLiteral("refund-reason"), QStringLiteral("Caducada"));
    click(QStringLiteral("refund-confirm"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !noticeText().isEmpty(); }, 5000));

    EXPECT_EQ(noticeText(), QStringLiteral("Devolución de $25.00 MXN en el folio ") + receipt);
    EXPECT_EQ(journal("refund"), -2500);
    EXPECT_DOUBLE_EQ(shop.reg->stock().quantity(milk.id), 18.0);
    EXPECT_EQ(screen->logic().selected()->status(), SaleStatus::partiallyRefunded);
    picture(QStringLiteral("sales-history-refunded-1000"));
}

TEST_F(SalesHistoryScreenTest, theTicketOpensReadOnlyAndReprintWaitsForAPrinter)
{
    const QString receipt = sell(bread, 1);
    open();
    EXPECT_FALSE(shown(QStringLiteral("reprint-button"))->isEnabled()) << "this register has no printer";
    click(QStringLiteral("ticket-button"));
    ASSERT_NE(shown(QStringLiteral("receipt-dialog")), nullptr);
    EXPECT_NE(shown(QStringLiteral("receipt-line-p-pan")), nullptr);
    picture(QStringLiteral("sales-history-receipt"));
    click(QStringLiteral("receipt-close"));
    EXPECT_EQ(shown(QStringLiteral("receipt-dialog")), nullptr);
    EXPECT_EQ(shop.scalar("SELECT COUNT(*) FROM events WHERE type IN ('sale.voided', 'sale.refunded')"), 0);
}

TEST_F(SalesHistoryScreenTest, columnsFollowTheWidth)
{
    sell(milk, 1);
    sell(bread, 1);
    for (const int width : {400, 500, 800, 1000, 1280}) {
        SCOPED_TRACE(width);
        open(width);
        auto *table = static_cast<LDataTable *>(shown(QStringLiteral("tabla-ventas")));
        ASSERT_NE(table, nullptr);
        const int columns = width <= 500 ? 2 : width <= 1100 ? 4 : 5;
        EXPECT_EQ(table->spec().columns.size(), columns);
        EXPECT_EQ(shown(QStringLiteral("ficha-ticket")) != nullptr, width > 1100)
            << "the desk shows the detail";
        picture(QStringLiteral("sales-history-") + QString::number(width));
    }
}

// Tab walks the page as it stands — search, method, period, the list as one stop, the detail's
// buttons — on opening and after each kind of redraw. A stand-in for the shell's rail follows the
// page in the window: controls the page makes anew must not land behind it (after typing, Tab from
// the period went to the rail's "Cerrar turno" before the list and "Ver ticket").
TEST_F(SalesHistoryScreenTest, tabWalksThePageAsItStandsAfterEveryRedraw)
{
    sell(milk, 1);
    const QString second = sell(bread, 1);
    sell(milk, 2);
    open();
    auto *rail = new QPushButton(QStringLiteral("Cerrar turno"), _window.get());
    rail->setObjectName(QStringLiteral("rail-close-shift"));
    rail->show();
    const auto tabs = [](int count) {
        QStringList reached;
        for (int step = 0; step < count; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            sweep();
            reached << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        }
        return reached;
    };
    // No printer and invoicing off: "Reimprimir" is faded and there is no "Factura".
    const QStringList walk{QStringLiteral("tabla-filtro"),  QStringLiteral("tabla-periodo"),
                           QStringLiteral("tabla-lista"),   QStringLiteral("ticket-button"),
                           QStringLiteral("refund-button"), QStringLiteral("void-button")};
    const auto fromTheSearch = [&] {
        QWidget *field = shown(QStringLiteral("tabla-buscar"));
        auto *edit = field->findChild<QLineEdit *>();
        edit->setFocus();
        sweep();
        return tabs(int(walk.size()));
    };
    EXPECT_EQ(fromTheSearch(), walk) << "on opening";

    struct Redraw
    {
        const char *what;
        std::function<void()> make;
    };
    const Redraw redraws[] = {
        {"typing in the search", [&] { typeIn(QStringLiteral("tabla-buscar"), second); }},
        {"clearing the search", [&] { typeIn(QStringLiteral("tabla-buscar"), QString()); }},
        {"another sale picked", [&] { screen->choose(screen->logic().results().back().id); }},
        {"another period", [&] { click(QStringLiteral("periodo-today")); }},
    };
    for (const Redraw &redraw : redraws) {
        SCOPED_TRACE(redraw.what);
        redraw.make();
        EXPECT_EQ(fromTheSearch(), walk);
    }
}

// The list is one keyboard stop: Up and Down pick the sale next to the chosen one, the detail
// follows, the page of the list follows the pick, and the focus stays on the list. A control of
// the detail that had the focus keeps it when the detail is drawn anew.
TEST_F(SalesHistoryScreenTest, arrowsPickASaleAndTheFocusStaysAcrossRedraws)
{
    for (int sale = 0; sale < 30; ++sale) {
        sell(milk, 1);
    }
    open();
    const auto press = [](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        sweep();
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    };
    const auto chosen = [this] {
        const SaleRecord *sale = screen->logic().selected();
        return sale != nullptr ? sale->receiptNumber : QString();
    };
    const QStringList listed = receiptsListed();
    ASSERT_EQ(listed.size(), 30);
    QWidget *list = shown(QStringLiteral("tabla-lista"));
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->focusPolicy(), Qt::NoFocus) << "the list is a keyboard stop";
    list->setFocus();
    sweep();
    ASSERT_EQ(chosen(), listed[0]);

    struct Step
    {
        Qt::Key key;
        int index;
    };
    const Step steps[] = {
        {Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}, {Qt::Key_Up, 0}, {Qt::Key_Up, 0}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.index);
        EXPECT_EQ(press(step.key), QStringLiteral("tabla-lista"));
        EXPECT_EQ(chosen(), listed[step.index]);
        EXPECT_TRUE(tableSays(QStringLiteral("Ticket ") + listed[step.index])) << "the detail follows";
    }
    press(Qt::Key_Down);
    picture(QStringLiteral("sales-history-list-focused"));
    // Down past the rows that fit: the page turns so the chosen sale is in view.
    for (int step = 1; step < 30; ++step) {
        press(Qt::Key_Down);
    }
    EXPECT_EQ(chosen(), listed.back());
    EXPECT_NE(shown(QStringLiteral("sale-row-") + listed.back()), nullptr);
    EXPECT_EQ(press(Qt::Key_Down), QStringLiteral("tabla-lista")) << "the last sale stays";
    EXPECT_EQ(chosen(), listed.back());

    // The detail is drawn anew (the same sale picked again): its focused button is the new one.
    for (const char *key : {"ticket-button", "void-button"}) {
        SCOPED_TRACE(key);
        ASSERT_NE(shown(QLatin1String(key)), nullptr);
        shown(QLatin1String(key))->setFocus();
        screen->choose(screen->logic().selected()->id);
        sweep();
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(key));
        EXPECT_TRUE(QApplication::focusWidget()->isVisible());
    }
}

// What the list says of a sale: its methods once each in the order paid, its tag (a credit sale
// that was also refunded is still "Fiado") and the twelve-hour times of what happened to it.
TEST(SalesHistoryTexts, sayWhatHappenedToASale)
{
    SaleRecord plain;
    plain.payments = {{QStringLiteral("cash"), 100, {}},
                      {QStringLiteral("cash"), 50, {}},
                      {QStringLiteral("card"), 200, {}},
                      {QStringLiteral("gift"), 10, {}}};
    EXPECT_EQ(historyMethodsOf(plain), QStringLiteral("Efectivo, Tarjeta, gift"));
    EXPECT_FALSE(historyTagOf(plain).has_value());

    RefundRecord refund;
    refund.lines = {{QStringLiteral("p"), 1, 100}};
    SaleRecord refunded = plain;
    refunded.refunds = {refund};
    SaleRecord creditRefunded = refunded;
    creditRefunded.creditPortion = 1;
    SaleRecord voided = creditRefunded;
    voided.voidedAt = QDateTime(QDate(2026, 3, 7), QTime(0, 5));
    struct Row
    {
        const char *name;
        const SaleRecord &sale;
        const char *tag;
    };
    const Row rows[] = {{"refunded", refunded, "Devolución"},
                        {"credit before refund", creditRefunded, "Fiado"},
                        {"void before all", voided, "Cancelada"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<HistoryMark> tag = historyTagOf(row.sale);
        ASSERT_TRUE(tag.has_value());
        EXPECT_EQ(tag->text, QString::fromUtf8(row.tag));
    }

    EXPECT_EQ(historyEventTime(QDateTime(QDate(2026, 3, 7), QTime(0, 5))),
              QStringLiteral("07/03 12:05 a. m."));
    EXPECT_EQ(historyEventTime(QDateTime(QDate(2026, 3, 7), QTime(12, 30))),
              QStringLiteral("07/03 12:30 p. m."));
    EXPECT_EQ(historyEmptyText(QStringLiteral("   ")), QStringLiteral("No hay tickets en este periodo."));
    EXPECT_EQ(historyEmptyText(QStringLiteral("  leche ")),
              QStringLiteral("Ningún ticket coincide con «leche»."));
}

// The file's subtitle names the period in full and the search when there is one; the method
// filter is not named.
TEST(SalesHistoryTexts, exportSubtitleNamesThePeriodAndTheSearch)
{
    struct Row
    {
        HistoryRange range;
        const char *search;
        const char *subtitle;
    };
    const Row rows[] = {{HistoryRange::week, " A-12 ", "Últimos 7 días · Búsqueda: «A-12»"},
                        {HistoryRange::week, "  ", "Últimos 7 días"},
                        {HistoryRange::shift, "", "Este turno"},
                        {HistoryRange::today, "", "Hoy"},
                        {HistoryRange::all, "leche", "Todo · Búsqueda: «leche»"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.subtitle);
        const ExportDocument document =
            salesHistoryExportDocument({}, row.range, QString::fromUtf8(row.search));
        ASSERT_EQ(document.tables().size(), 1U);
        EXPECT_EQ(document.tables().front().subtitle(), std::optional(QString::fromUtf8(row.subtitle)));
    }
}

} // namespace

namespace {

// The page over a register whose server turned invoicing on, with the dialog's fields to fill.
class SalesHistoryInvoiceTest : public SalesHistoryScreenTest
{
protected:
    SalesHistoryInvoiceTest()
    {
        InvoicingSettingsStore(shop.reg->database(), shop.clock).save({.enabled = true, .ticketLegend = {}});
    }

    void fillInvoice(const QString &taxId)
    {
        ASSERT_NE(shown(QStringLiteral("invoice-request")), nullptr);
        typeIn(QStringLiteral("invoice-tax-id"), taxId);
        typeIn(QStringLiteral("invoice-zip"), QStringLiteral("06600"));
        typeIn(QStringLiteral("invoice-name"), QStringLiteral("Abarrotes la Guera"));
        click(QStringLiteral("invoice-regime"));
        click(QStringLiteral("invoice-regime-601"));
        click(QStringLiteral("invoice-confirm"));
    }

    qint64 requests() { return shop.scalar("SELECT COUNT(*) FROM events WHERE type = 'invoice.requested'"); }
};

} // namespace

TEST_F(SalesHistoryScreenTest, theInvoiceActionWaitsForTheServerToTurnInvoicingOn)
{
    sell(bread, 1);
    open();
    EXPECT_NE(shown(QStringLiteral("reprint-button")), nullptr);
    EXPECT_EQ(shown(QStringLiteral("invoice-button")), nullptr);
}

TEST_F(SalesHistoryInvoiceTest, aSecondRequestForASaleIsRecordedOnlyOnceTheCashierConfirmsIt)
{
    const QString receipt = sell(bread, 1);
    open();
    click(QStringLiteral("invoice-button"));
    fillInvoice(QStringLiteral("ABC010203XY9"));
    EXPECT_EQ(shown(QStringLiteral("invoice-request")), nullptr);
    EXPECT_EQ(requests(), 1);
    EXPECT_TRUE(tableSays(QStringLiteral("Factura pedida para ") + receipt
                          + QStringLiteral(": se timbra en cuanto haya señal.")));
    picture(QStringLiteral("sales-history-invoice-asked"));

    click(QStringLiteral("invoice-button"));
    ASSERT_NE(shown(QStringLiteral("invoice-again")), nullptr) << "the earlier request is shown first";
    click(QStringLiteral("invoice-again-cancel"));
    EXPECT_EQ(shown(QStringLiteral("invoice-request")), nullptr);

    click(QStringLiteral("invoice-button"));
    click(QStringLiteral("invoice-again-confirm"));
    fillInvoice(QStringLiteral("XYZ010203AB1"));
    EXPECT_EQ(requests(), 2);
    const std::vector<InvoiceRequestRow> rows = InvoiceRequestLog(shop.reg->database()).list();
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0].taxId, QStringLiteral("XYZ010203AB1"));
}

TEST_F(SalesHistoryInvoiceTest, aCancelledSaleOffersNoInvoice)
{
    sell(bread, 1);
    open();
    ASSERT_NE(shown(QStringLiteral("invoice-button")), nullptr);
    click(QStringLiteral("void-button"));
    typeIn(QStringLiteral("void-reason"), QStringLiteral("Error"));
    click(QStringLiteral("void-confirm"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !noticeText().isEmpty(); }, 5000));
    EXPECT_EQ(shown(QStringLiteral("invoice-button")), nullptr);
}

// The disk refuses the write: the action says so under the detail, in red, and nothing is recorded.
TEST_F(SalesHistoryInvoiceTest, anActionTheStorageRefusesIsToldUnderTheDetail)
{
    struct Row
    {
        const char *name;
        const char *eventType;
        std::function<void()> act;
        const char *notice;
    };
    const Row rows[] = {
        {"void", "sale.voided",
         [this] {
             click(QStringLiteral("void-button"));
             typeIn(QStringLiteral("void-reason"), QStringLiteral("Error"));
             click(QStringLiteral("void-confirm"));
         },
         "No se pudo cancelar la venta; no se anotó nada. Intenta de nuevo."},
        {"invoice", "invoice.requested",
         [this] {
             click(QStringLiteral("invoice-button"));
             fillInvoice(QStringLiteral("ABC010203XY9"));
         },
         "No se pudo pedir la factura; no se anotó nada. Intenta de nuevo."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        sell(bread, 1);
        shop.reg->database().connection().exec(
            std::string("CREATE TRIGGER full_disk BEFORE INSERT ON events WHEN NEW.type = '") + row.eventType
            + "' BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
        open();
        row.act();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !noticeText().isEmpty(); }, 5000));
        EXPECT_EQ(noticeText(), QString::fromUtf8(row.notice));
        EXPECT_EQ(
            shop.scalar(std::string("SELECT COUNT(*) FROM events WHERE type = '") + row.eventType + "'"), 0);
        EXPECT_TRUE(InvoiceRequestLog(shop.reg->database()).list().empty());
        shop.reg->database().connection().exec("DROP TRIGGER full_disk");
    }
}
