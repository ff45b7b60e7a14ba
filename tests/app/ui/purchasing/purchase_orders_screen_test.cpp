/*
 * Drives the purchasing screen as a user would, by mouse and keys, and checks what the stored
 * order says, what the toast reads and where the keyboard focus lands. The fixture fills a test
 * shop first; a test then calls open(), which builds a new window around the screen, and finds
 * controls by object name. Launched addresses are recorded, the file picker gives a preset answer,
 * and e-mail goes to a local HTTP server. The server's handler shares its answer settings and the
 * received bodies with the test, so both sides take the mutex. Events must be settled after each
 * action before the screen is looked at.
 */
#include "ui/purchasing/purchase_orders_screen.h"

#include "data/database/app_database.h"
#include "data/identity/credentials.h"
#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "session/register_groups.h"
#include "support/chosen_file_selector.h"
#include "support/fake_timers.h"
#include "support/local_http_server.h"
#include "support/sale_test_register.h"
#include "support/screen_sheet.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_text_label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Lets a redraw finish before the test looks at the screen. processEvents() alone does not delete
// objects given to deleteLater(), so the deferred deletes are sent explicitly. One pass can post
// new events, such as a layout after a delete, hence three passes.
void settleOrders()
{
    for (int pass = 0; pass < 3; ++pass) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A shop with flour and salt, the supplier "Molinos del Sur" (phone and e-mail) and one draft
// order of 2.5 flour and 3 salt; the orders tab in a window with a recording launcher, a file
// picker and an e-mail server on this machine.
class PurchaseOrdersScreenTest : public ::testing::Test
{
protected:
    // The order matters: the supplier refers to the products by id, and the order needs the
    // supplier's id. The last two numbers of each product are its cost and its stock, so flour has
    // 1 in stock at 1999 and salt has 0 at 1050.
    PurchaseOrdersScreenTest()
    {
        shop.addProduct(QStringLiteral("harina"), QStringLiteral("Harina de trigo 1 kg"), 3000, 1999, 1);
        shop.addProduct(QStringLiteral("sal"), QStringLiteral("Sal de mar"), 2000, 1050, 0);
        Supplier molinos;
        molinos.id = QStringLiteral("s-molinos");
        molinos.name = QStringLiteral("Molinos del Sur");
        molinos.phone = QStringLiteral("55 1234 5678");
        molinos.email = QStringLiteral("ventas@molinos.mx");
        molinos.productIds = {QStringLiteral("harina"), QStringLiteral("sal")};
        supplier = shop.reg->suppliers().save(molinos);
        // The flour quantity is fractional on purpose, so the draft covers an order by parts of a
        // unit as well as whole ones.
        lines = {{QStringLiteral("harina"), QStringLiteral("Harina de trigo 1 kg"), 2.5, 1999, {}, {}},
                 {QStringLiteral("sal"), QStringLiteral("Sal de mar"), 3, 1050, {}, {}}};
        order = shop.reg->purchaseOrders().create(supplier.id, lines);
        // The route is registered before start(), so the list of routes does not change while the
        // server reads it. The handler runs on a thread of the server, so it touches the shared
        // fields only under the mutex.
        server.server().Post("/sync/purchase-orders/email", [this](const httplib::Request &request,
                                                                   httplib::Response &response) {
            std::lock_guard lock(mutex);
            mailed.push_back(request.body);
            if (mailNeverAnswers) {
                // The provider says it may go on but writes nothing and never marks the end, so
                // the answer stays open without a body. The lock is already free by then, because
                // the handler returns at once.
                response.set_chunked_content_provider("application/json",
                                                      [](size_t, httplib::DataSink &) { return true; });
                return;
            }
            response.status = mailStatus;
            response.set_content(mailAnswer, "application/json");
        });
        server.start();
    }

    // Can be called several times in one test: the new window replaces the old one, and the old
    // screen and its toasts go with it. The shop, the recorded launches and the received mails
    // stay, so counts of those run on across calls.
    PurchaseOrdersScreen *open(int tab = 0, int width = 1280, bool withEmail = true)
    {
        window = std::make_unique<QWidget>();
        window->resize(width, 800);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        PurchaseOrdersInputs inputs;
        // Without a sender factory the screen has no way to mail, which is how a register without
        // a server connection is played.
        if (withEmail) {
            inputs.emailSender = [this]() -> std::unique_ptr<PurchaseOrderSender> {
                Credentials credentials;
                credentials.token = QStringLiteral("tok");
                return HttpPurchaseOrderSender::forCredentials(credentials, server.url(QStringLiteral("/")),
                                                               {}, timers);
            };
        }
        // launchAnswers is read at the moment of each launch, so a test may change it after
        // open(). The address is recorded even when the launch is answered as failed.
        inputs.launch = [this](const QUrl &address) {
            launched.push_back(address);
            return launchAnswers;
        };
        inputs.files = &files;
        // The layout hands the screen to the window as its child, so the raw pointer is valid only
        // until the next open().
        screen = new PurchaseOrdersScreen(purchasingStoresOf(*shop.reg), std::move(inputs), tab);
        layout->addWidget(screen);
        LOverlay::install(window.get());
        window->show();
        settleOrders();
        return screen;
    }

    // The shown control of that key: a redrawn row's old control may still wait for deletion.
    QWidget *find(const QString &key) const
    {
        const QList<QWidget *> found = window->findChildren<QWidget *>(key);
        for (QWidget *widget : found) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        // Falls back to a hidden match, so a null result means that no control of that name exists
        // at all. Tests that expect null therefore also rule out a control that is merely hidden.
        return found.isEmpty() ? nullptr : found.front();
    }

    void click(const QString &key)
    {
        QWidget *button = find(key);
        // A failed ASSERT leaves only this helper, not the test that called it, so the key is
        // printed to tell which step went wrong.
        ASSERT_NE(button, nullptr) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settleOrders();
    }

    // Quick repeated taps, as on a stepper: pressed without a mouse, so no two make a double click.
    void tap(const QString &key)
    {
        auto *button = qobject_cast<QAbstractButton *>(find(key));
        ASSERT_NE(button, nullptr) << key.toStdString();
        button->click();
        settleOrders();
    }

    // Replaces the whole text: everything is selected and erased first, so a prefilled recipient
    // does not end up joined to the typed one. Real key events are used, so the field reports the
    // edit as it would for a user.
    void type(const QString &key, const QString &text)
    {
        auto *input = window->findChild<QLineEdit *>(key);
        ASSERT_NE(input, nullptr) << key.toStdString();
        input->setFocus();
        input->selectAll();
        QTest::keyClick(input, Qt::Key_Backspace);
        QTest::keyClicks(input, text);
        settleOrders();
    }

    // Gives the text of the last toast among the window's children, or an empty string when there
    // is none. The waiting loops use that empty string as their sign that nothing has been
    // reported yet.
    QString lastToast() const
    {
        const QList<LToast *> toasts = window->findChildren<LToast *>();
        return toasts.isEmpty() ? QString() : toasts.back()->message();
    }

    // Reads the order anew from the repository, since the copy in the fixture does not follow
    // later changes. The order must exist, because the result is dereferenced without a check.
    PurchaseOrder stored() { return *shop.reg->purchaseOrders().findById(order.id); }

    // The send dialog through the channel pill; the send runs until the order or a toast tells.
    void sendThrough(const QString &via)
    {
        screen->select(order.id);
        settleOrders();
        click(QStringLiteral("send-") + order.number);
        click(QStringLiteral("via-") + via);
        click(QStringLiteral("confirm-send"));
        // E-mail is answered from another thread, so the events have to run until the outcome
        // shows, for at most 5 seconds of real time.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !lastToast().isEmpty(); }, 5000));
    }

    SaleTestRegister shop;
    Supplier supplier;
    std::vector<SupplierDeliveryLine> lines;
    PurchaseOrder order;
    LocalHttpServer server;
    // Guards the received bodies and the three mail answer settings below, which the server's
    // thread and the test both use.
    std::mutex mutex;
    std::vector<std::string> mailed;
    int mailStatus = 200;
    bool mailNeverAnswers = false;
    std::string mailAnswer = "{}";
    // The e-mail sender gets its timers from here, so its time limit runs by advance() and not by
    // the wall clock.
    FakeTimerFactory timers;
    ChosenFileSelector files;
    std::vector<QUrl> launched;
    bool launchAnswers = true;
    // Declared after the shop, the timers and the picker, so it is destroyed before them: the
    // screen inside still refers to all of these.
    std::unique_ptr<QWidget> window;
    PurchaseOrdersScreen *screen = nullptr;
};

} // namespace

// Walks each channel through success and failure. An order may become sent only after the app has
// opened, the PDF has been opened or saved, or the server has accepted the mail; otherwise it
// stays a draft that can be sent again.
TEST_F(PurchaseOrdersScreenTest, eachChannelMarksTheOrderSentOnlyOnceItsWorkIsDone)
{
    QTemporaryDir saved;
    struct Row
    {
        const char *name;
        const char *via;
        bool launches;
        // What the file picker answers; no value plays a user who cancels the dialog.
        std::optional<QString> saveTo;
        int status;
        std::string answer;
        PurchaseOrderStatus after;
        QString toast;
    };
    const Row rows[] = {
        {"whatsapp opens", "whatsapp", true, std::nullopt, 200, "{}", PurchaseOrderStatus::sent,
         QStringLiteral("Orden %1 enviada por whatsapp")},
        {"whatsapp does not open", "whatsapp", false, std::nullopt, 200, "{}", PurchaseOrderStatus::draft,
         QStringLiteral("No se pudo abrir WhatsApp en este equipo")},
        {"the PDF opens", "printed", true, std::nullopt, 200, "{}", PurchaseOrderStatus::sent,
         QStringLiteral("Orden %1 enviada por impresa")},
        {"the PDF is saved instead", "printed", false, saved.filePath(QStringLiteral("orden.pdf")), 200, "{}",
         PurchaseOrderStatus::sent, QStringLiteral("Orden %1 enviada por impresa")},
        {"the save is cancelled", "printed", false, std::nullopt, 200, "{}", PurchaseOrderStatus::draft,
         QStringLiteral("No se envió la orden")},
        {"the server takes the mail", "email", true, std::nullopt, 200, "{}", PurchaseOrderStatus::sent,
         QStringLiteral("Orden %1 enviada por correo")},
        {"the server refuses the mail", "email", true, std::nullopt, 422, R"({"error":"buzón lleno"})",
         PurchaseOrderStatus::draft,
         QStringLiteral("No se pudo enviar (buzón lleno). La orden sigue sin enviar.")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new draft for each row, because the row before may have left its order sent.
        order = shop.reg->purchaseOrders().create(supplier.id, lines);
        open();
        launchAnswers = row.launches;
        files.saveTo = row.saveTo;
        {
            std::lock_guard lock(mutex);
            mailStatus = row.status;
            mailAnswer = row.answer;
        }
        sendThrough(QString::fromUtf8(row.via));
        // Only the success texts carry a place for the order number; the failure texts are
        // compared as they stand.
        EXPECT_EQ(lastToast(),
                  row.toast.contains(QStringLiteral("%1")) ? row.toast.arg(order.number) : row.toast);
        EXPECT_EQ(stored().status, row.after);
        if (row.after == PurchaseOrderStatus::sent) {
            EXPECT_EQ(stored().sentVia, purchaseOrderChannelFromKey(QString::fromUtf8(row.via)));
        }
    }
    std::lock_guard lock(mutex);
    // Two of the seven rows go by e-mail, and both reach the server, the refused one included. The
    // other channels must not post anything.
    ASSERT_EQ(mailed.size(), 2U);
    // Nobody typed a recipient, so the address must be the one stored with the supplier.
    EXPECT_EQ(Json::parse(mailed.front())["to"], "ventas@molinos.mx");
}

TEST_F(PurchaseOrdersScreenTest, theWhatsappMessageGoesToTheTypedPhone)
{
    open();
    click(QStringLiteral("send-") + order.number);
    click(QStringLiteral("via-whatsapp"));
    type(QStringLiteral("send-to"), QStringLiteral("33 8765 4321"));
    click(QStringLiteral("confirm-send"));
    ASSERT_EQ(launched.size(), 1U);
    // The number in the address has the spaces removed and 52 put in front: "33 8765 4321" becomes
    // 523387654321. The order keeps the recipient as it was typed.
    EXPECT_TRUE(launched.front().toString().contains(QStringLiteral("523387654321")))
        << launched.front().toString().toStdString();
    EXPECT_EQ(stored().sentTo, QStringLiteral("33 8765 4321"));
}

// In the send dialog a channel chosen by keys redraws the dialog's body: the keyboard stays on the
// channel and Tab goes on inside the dialog (it fell on the dialog's close button, or behind it).
TEST_F(PurchaseOrdersScreenTest, aChannelChosenByKeysKeepsTheKeyboardOnItInTheSendDialog)
{
    open();
    click(QStringLiteral("send-") + order.number);
    // Printed comes first because the dialog starts on e-mail, so both steps are real changes of
    // channel. The pill is looked up again each time, since the redraw replaces the controls.
    for (const char *via : {"via-printed", "via-whatsapp"}) {
        SCOPED_TRACE(via);
        QWidget *pill = find(QString::fromLatin1(via));
        ASSERT_NE(pill, nullptr);
        pill->setFocus(Qt::TabFocusReason);
        QTest::keyClick(pill, Qt::Key_Space);
        settleOrders();
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        // Printed needs no recipient, so the focus stays on its pill; WhatsApp moves it to the
        // recipient field.
        const QString expected = QString::fromLatin1(via) == QStringLiteral("via-whatsapp")
                                     ? QStringLiteral("send-to")
                                     : QString::fromLatin1(via);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), expected)
            << "a channel that asks for a recipient puts the keyboard in it";
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The route around the focused control has to be the topmost one; a control of the page
        // behind the dialog would fail here.
        const LRoute *route = LRoute::enclosing(QApplication::focusWidget());
        EXPECT_TRUE(route != nullptr && route->isTopmost()) << "Tab stays in the dialog";
    }
}

TEST_F(PurchaseOrdersScreenTest, aMailWhoseAnswerNeverComesLeavesADraft)
{
    open();
    {
        // A second route for the same path, added while the server runs, would race with its
        // reading of the routes: the one route answers as told.
        std::lock_guard lock(mutex);
        // Set after open() but before the send, as the handler reads it when the request arrives.
        mailNeverAnswers = true;
    }
    click(QStringLiteral("send-") + order.number);
    click(QStringLiteral("confirm-send"));
    // Moves the fake clock by up to 50 seconds, one at a time, and lets the events run after each
    // step so that an expired timer can be acted on. The loop stops at the first toast, so hardly
    // any real time passes.
    for (int step = 0; step < 50 && lastToast().isEmpty(); ++step) {
        timers.advance(std::chrono::seconds(1));
        QTest::qWait(0);
    }
    // Only the start of the text is fixed; the reason inside the parentheses may change without
    // breaking the test.
    EXPECT_TRUE(lastToast().startsWith(QStringLiteral("No se pudo enviar ("))) << lastToast().toStdString();
    EXPECT_EQ(stored().status, PurchaseOrderStatus::draft);
}

TEST_F(PurchaseOrdersScreenTest, theOpenedPdfHoldsTheOrdersLines)
{
    open();
    sendThrough(QStringLiteral("printed"));
    ASSERT_EQ(launched.size(), 1U);
    const QString pdf = launched.front().toLocalFile();
    ASSERT_TRUE(QFile::exists(pdf)) << pdf.toStdString();
    QProcess reader;
    // Needs pdftotext on the machine: when it cannot be started, waitForFinished() returns false
    // and the test fails. The last argument "-" sends the text to standard output, where it is
    // read back.
    reader.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(reader.waitForFinished(20000));
    const QString text = QString::fromUtf8(reader.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Orden de compra ") + order.number)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Harina de trigo 1 kg")));
    EXPECT_TRUE(text.contains(QStringLiteral("Sal de mar")));
    EXPECT_TRUE(text.contains(QStringLiteral("Proveedor: Molinos del Sur")));
}

TEST_F(PurchaseOrdersScreenTest, withoutATokenOnlyWhatsappAndPrintedAreOffered)
{
    for (const int width : {420, 900, 1280}) {
        SCOPED_TRACE(width);
        open(0, width, false);
        // At the narrower widths the detail with its send button does not stand beside the table,
        // so the order is selected explicitly at every width.
        screen->select(order.id);
        settleOrders();
        click(QStringLiteral("send-") + order.number);
        EXPECT_EQ(find(QStringLiteral("via-email")), nullptr);
        EXPECT_NE(find(QStringLiteral("via-whatsapp")), nullptr);
        EXPECT_NE(find(QStringLiteral("via-printed")), nullptr);
        // Why there is no e-mail, in words.
        QWidget *why = find(QStringLiteral("send-email-unavailable"));
        ASSERT_NE(why, nullptr);
        EXPECT_TRUE(why->isVisible());
        auto *to = window->findChild<QLineEdit *>(QStringLiteral("send-to"));
        ASSERT_NE(to, nullptr);
        // With e-mail gone the dialog starts on WhatsApp, so the field holds the supplier's phone
        // and not the e-mail address.
        EXPECT_EQ(to->text(), QStringLiteral("55 1234 5678"));
        saveSheet(*window, QStringLiteral("enviar-orden-sin-servidor-%1").arg(width));
    }
}

TEST_F(PurchaseOrdersScreenTest, cancellingAnOrderAsksFirst)
{
    open();
    // The first round declines the question and the second accepts it, which shows that the click
    // alone changes nothing and that declining leaves the order open to a later cancel.
    click(QStringLiteral("cancel-") + order.number);
    click(QStringLiteral("cancel-order-keep"));
    EXPECT_EQ(stored().status, PurchaseOrderStatus::draft);
    click(QStringLiteral("cancel-") + order.number);
    click(QStringLiteral("cancel-order-confirm"));
    EXPECT_EQ(stored().status, PurchaseOrderStatus::cancelled);
    EXPECT_EQ(lastToast(), QStringLiteral("Orden ") + order.number + QStringLiteral(" cancelada"));
    EXPECT_EQ(find(QStringLiteral("cancel-") + order.number), nullptr)
        << "a cancelled order offers no cancel";
    EXPECT_NE(find(QStringLiteral("export-") + order.number), nullptr);
}

TEST_F(PurchaseOrdersScreenTest, theDetailStandsBesideTheTableOnlyOnWideScreens)
{
    open(0, 1200);
    // The detail of the first order is shown without counting as a selection, so selectedId()
    // stays empty while the detail is there.
    EXPECT_EQ(screen->selectedId(), std::nullopt);
    EXPECT_NE(find(QStringLiteral("ficha-") + order.number), nullptr)
        << "the first order shows without a tap";
    open(0, 900);
    EXPECT_EQ(find(QStringLiteral("ficha-") + order.number), nullptr);
    click(QStringLiteral("order-") + order.number);
    EXPECT_NE(find(QStringLiteral("ficha-") + order.number), nullptr) << "a tap opens the side sheet";
}

TEST_F(PurchaseOrdersScreenTest, aGroupOrdersItsEditedQuantitiesAndAnEmptyGroupIsRefused)
{
    // Gives both products a minimum above their stock, so that both are suggested. It is written
    // before open(), so the list already has them when first drawn.
    shop.reg->database().connection().exec("UPDATE products SET min_stock = 4");
    open(1);
    auto *total = window->findChild<LTextLabel *>(QStringLiteral("total-s-molinos"));
    ASSERT_NE(total, nullptr);
    // Flour: 1 in stock, minimum 4, so 3 at 1999; salt: 0 in stock, so 4 at 1050.
    const QString before = total->text();
    // Flour goes from 3 to 4, so the total should go from 3 × 1999 + 4 × 1050 = 10197 to 4 × 1999
    // + 4 × 1050 = 12196. The test only asks that the text changes.
    click(QStringLiteral("mas-harina"));
    EXPECT_NE(total->text(), before) << "the card total follows a step";
    // Four steps take salt from its suggested 4 to 0.
    for (int step = 0; step < 4; ++step) {
        tap(QStringLiteral("menos-sal"));
    }
    click(QStringLiteral("order-from-s-molinos"));
    const std::vector<PurchaseOrder> made = shop.reg->purchaseOrders().list();
    ASSERT_EQ(made.size(), 2U);
    // Picks the order that is not the fixture's draft, so the test does not depend on how list()
    // sorts.
    const PurchaseOrder &fromGroup = made.front().id == order.id ? made.back() : made.front();
    ASSERT_EQ(fromGroup.lines.size(), 1U) << "a product stepped down to 0 is left out";
    EXPECT_EQ(fromGroup.lines.front().productId, QStringLiteral("harina"));
    EXPECT_EQ(fromGroup.lines.front().quantity, 4);
    EXPECT_EQ(lastToast(),
              QStringLiteral("Orden ") + fromGroup.number + QStringLiteral(" creada para Molinos del Sur"));

    // Salt is not touched here, so the refusal below also shows that its 0 outlived the first
    // order. With flour at 0 too, no line is left to order.
    for (int step = 0; step < 4; ++step) {
        tap(QStringLiteral("menos-harina"));
    }
    click(QStringLiteral("order-from-s-molinos"));
    EXPECT_EQ(shop.reg->purchaseOrders().list().size(), 2U);
    EXPECT_EQ(lastToast(), QStringLiteral("Una orden sin renglones no es una orden"));
}

TEST_F(PurchaseOrdersScreenTest, eachTabDrawsAtEachWidth)
{
    shop.reg->database().connection().exec("UPDATE products SET min_stock = 4");
    for (const int width : {1280, 800, 500}) {
        for (const int tab : {0, 1, 2}) {
            // The trace joins both values in one number: 8001 is width 800 with tab 1.
            SCOPED_TRACE(width * 10 + tab);
            open(tab, width);
            const char *const tables[] = {"tabla-ordenes", "tabla-lista-compras", "tabla-precios"};
            EXPECT_NE(find(QString::fromUtf8(tables[tab])), nullptr);
            saveSheet(*window, QStringLiteral("compras-%1-%2").arg(tab).arg(width));
        }
    }
}

// Sent by keys, the order's detail is drawn anew without "Enviar": the keyboard goes on to
// "Recibir" in its place instead of being dropped, so the next Tab or Enter still acts on the page.
TEST_F(PurchaseOrdersScreenTest, anOrderSentByKeysHandsTheFocusToReceiving)
{
    // A second draft beside the fixture's, so the order has to be selected to bring up its own
    // detail.
    order = shop.reg->purchaseOrders().create(supplier.id, lines);
    open();
    screen->select(order.id);
    settleOrders();
    QWidget *send = find(QStringLiteral("send-") + order.number);
    ASSERT_NE(send, nullptr);
    send->setFocus(Qt::TabFocusReason);
    QTest::keyClick(send, Qt::Key_Return);
    settleOrders();
    click(QStringLiteral("via-email"));
    QWidget *confirm = find(QStringLiteral("confirm-send"));
    ASSERT_NE(confirm, nullptr);
    confirm->setFocus(Qt::TabFocusReason);
    QTest::keyClick(confirm, Qt::Key_Return);
    // Waits for the stored status and not for a toast, as the focus is what matters here. The
    // events are settled afterwards so that the detail has been redrawn before the focus is read.
    ASSERT_TRUE(QTest::qWaitFor([this] { return stored().status == PurchaseOrderStatus::sent; }, 5000));
    settleOrders();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("receive-") + order.number);
}

TEST_F(PurchaseOrdersScreenTest, aSupplierChosenByKeysInANewOrderKeepsTheFocusOnTheSelect)
{
    open();
    click(QStringLiteral("new-order"));
    auto *select = qobject_cast<LSelect *>(find(QStringLiteral("order-supplier")));
    ASSERT_NE(select, nullptr);
    select->setFocus(Qt::TabFocusReason);
    settleOrders();
    // Keys go to whichever widget holds the focus and not to the select itself, because the focus
    // may sit on an inner control or in the opened menu.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settleOrders();
    ASSERT_TRUE(select->menu().isOpen());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settleOrders();
    // The select was made anew around the chosen supplier; the keyboard stays on it (it fell on
    // the dialog's close control, one Enter from throwing the order away), and Tab goes on to the
    // supplier's products.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // Compared by object name: the pointer taken above belongs to the select that was replaced and
    // must not be used any more.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("order-supplier"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    settleOrders();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("order-qty-harina"));
}

// On an 800-wide window, in the room the shell leaves beside its rail, the order filters and "Nuevo
// pedido" stand whole: the toolbar put the search, the four filters and the button on one line and
// cut the filters at "Recibi…".
TEST_F(PurchaseOrdersScreenTest, onASmallScreenTheFiltersAndTheNewOrderButtonStandWhole)
{
    open(0, 800);
    // The margin stands for the rail and leaves the screen 800 − 122 = 678 pixels.
    window->layout()->setContentsMargins(122, 0, 0, 0);
    settleOrders();
    auto *filters = find(QStringLiteral("filtro-ordenes"));
    ASSERT_NE(filters, nullptr);
    // Catches a control squeezed below the width it asks for. The visible region checked below
    // catches the other case, a control of full size whose edge is clipped or covered.
    EXPECT_GE(filters->width(), filters->sizeHint().width()) << "every filter has the room for its name";
    for (const char *key : {"filtro-ordenes", "new-order", "tabla-buscar"}) {
        QWidget *control = find(QString::fromLatin1(key));
        ASSERT_NE(control, nullptr) << key;
        EXPECT_EQ(control->visibleRegion().boundingRect().size(), control->size()) << key << " is cut";
    }
    saveSheet(*window, QStringLiteral("compras-pedidos-800-en-la-caja"));
}
