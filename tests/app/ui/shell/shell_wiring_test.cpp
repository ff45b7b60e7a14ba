/*
 * Drives the register's shell as a cashier would, by keys, scans and clicks, and reads the outcome
 * back from the widgets, the cart and the event rows in the register's database. The main fixture
 * holds the cart and the optional start-up inputs: a test sets the inputs it needs and then calls
 * the helper that builds the window, opens a shift and signs a cashier in. A derived fixture adds
 * a printer that can be made to fail and an update service with a release already on disk. Screens
 * replace their controls on later turns of the event loop, so the helpers find controls by object
 * name when they are needed and wait for results with a limit.
 */
#include "checkout/checkout_controller.h"
#include "data/cashiers/cashier_repository.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/catalog/product_saving.h"
#include "data/customers/customer_repository.h"
#include "data/database/app_database.h"
#include "data/events/event_store_sqlite.h"
#include "data/held_sales/held_sales_repository.h"
#include "data/history/sale_history_repository.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/kits/kit_service.h"
#include "data/promotions/promotion_repository.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "data/starter_catalog/base_catalog_types.h"
#include "data/stock/stock_sqlite.h"
#include "data/suppliers/supplier_repository.h"
#include "data/sync/no_server_sync_client.h"
#include "data/sync/push_synchronizer.h"
#include "domain/base/ulid.h"
#include "domain/base/user_error.h"
#include "domain/cash/currency_catalog.h"
#include "domain/catalog/product_draft.h"
#include "domain/sale/cart.h"
#include "l10n/locale_controller.h"
#include "l10n/locale_scope.h"
#include "services/base_catalog_loader.h"
#include "services/data_location.h"
#include "services/detached_task.h"
#include "services/json_file.h"
#include "services/product_image_store.h"
#include "services/product_photo_catalog.h"
#include "session/register.h"
#include "session/register_groups.h"
#include "session/si_insight_sources.h"
#include "support/chosen_file_selector.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/fake_random.h"
#include "support/fake_timers.h"
#include "support/gzip_bytes.h"
#include "support/milk_sale.h"
#include "support/network_printer.h"
#include "support/screen_sheet.h"
#include "support/shop_register.h"
#include "support/wait_for_task.h"
#include "support/window_keys.h"
#include "ticket/shift_close_report.h"
#include "ticket/thermal_printer.h"
#include "ui/access/permission_gate.h"
#include "ui/cash/cash_ledger.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/signal/l_signal_controls.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/intelligence/intelligence_logic.h"
#include "ui/payment/payment_panel.h"
#include "ui/products/product_drawer.h"
#include "ui/products/products_module.h"
#include "ui/products/stock_adjustment.h"
#include "ui/purchasing/purchase_orders_screen.h"
#include "ui/purchasing/suppliers_module_screen.h"
#include "ui/purchasing/suppliers_screen.h"
#include "ui/reception/receive_goods_screen.h"
#include "ui/reception/supplier_receipts_list.h"
#include "ui/sale/catalogue/catalogue_column.h"
#include "ui/sale/catalogue/catalogue_grid.h"
#include "ui/sale/catalogue/catalogue_texts.h"
#include "ui/sale/rail/rail_parts.h"
#include "ui/sale/screen/sale_screen.h"
#include "ui/shell/module_frame.h"
#include "ui/shell/sale_feed.h"
#include "ui/shell/shell_menus.h"
#include "ui/shell/shell_screens.h"
#include "ui/shell/shift_close_flow.h"
#include "ui/shell/sync_indicator.h"
#include "ui/shell/update_banner.h"
#include "update/http_release_source.h"
#include "update/update_downloader.h"
#include "update/update_incident_log.h"
#include "update/update_service.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <sstream>
#include <tuple>

namespace {

// Counts how often widgets of one key come into view, in any window: a screen that builds itself
// again shows new copies of its controls, which the cashier sees flicker.
class ShowingsOf final : public QObject
{
public:
    // The filter sits on the application object, so it sees events of widgets in whatever window,
    // including those created after it. No removal is written out: Qt drops a filter when the
    // filtering object is destroyed, so counting ends with the scope of this object.
    explicit ShowingsOf(QString key)
        : _key(std::move(key))
    {
        QApplication::instance()->installEventFilter(this);
    }

    // Counts from construction on, so the object has to exist before the key press that brings the
    // widgets up, or the first showing is missed.
    int count() const { return _count; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A widget hidden and shown again counts again, just like a new widget under the same
        // name, so a count of 1 means that it came up once and stayed.
        if (event->type() == QEvent::Show && watched->objectName() == _key) {
            ++_count;
        }
        // False passes the event on to its widget. Returning true would swallow the Show event,
        // and the counter would change the behaviour it measures.
        return false;
    }

private:
    QString _key;
    int _count = 0;
};

// A register opened without a server, its business set up, an owner and one product: the shell
// with its real screens, as start-up hands it over.
struct ShellWiringTest : ::testing::Test, ShopRegister
{
    // The register's own findings plugged in, beans priced below their cost, and the administrator
    // who may apply what they suggest.
    Cashier withBeansBelowCost()
    {
        // Replaces the whole list of sources, so the findings come from the register's own data
        // and not from a made-up source pushed by a test.
        reg->siInsightSources() = siInsightSourcesOf(*reg);
        ProductDraft beans;
        beans.id = QStringLiteral("p-frijol");
        beans.code = QStringLiteral("7502");
        beans.description = QStringLiteral("Frijol");
        beans.department = QStringLiteral("Abarrotes");
        // Amounts are whole cents: 900 is 9.00 against a cost of 1000, that is 10.00, so one piece
        // sells 1.00 below its cost. The tests that approve the suggestion expect 1100 afterwards,
        // and 900 again after the undo.
        beans.price = 900;
        beans.cost = 1000;
        addProduct(beans);
        // This cashier is built in memory and not stored among the register's cashiers. That is
        // enough here, because the shell's signIn takes a Cashier directly and no PIN has to be
        // looked up.
        Cashier admin;
        admin.id = QStringLiteral("c-luz");
        admin.name = QStringLiteral("Luz");
        admin.role = CashierRole::admin;
        return admin;
    }

    // The shell on a window of the given width, signed in as `cashier` with a shift of theirs open.
    RegisterShell *sellingAs(QWidget &window, const Cashier &cashier, int width = 1280)
    {
        window.resize(width, 800);
        // The wiring and the shell are created with the window as their parent, so they are
        // deleted along with it when the test's local window goes out of scope. Tests that need
        // the wiring again find it as a child of the window.
        auto *wiring = new ShellWiring(ShellAccount{QStringLiteral("Abarrotes Lupita"),
                                                    QStringLiteral("Mostrador"), QStringLiteral("Centro")},
                                       &window);
        // The shell works on the fixture's own register and cart, which is how a test can click in
        // the window and then read cart.lines() or query the database for the effect.
        ShellInputs inputs{.reg = *reg, .cart = cart, .printer = printer};
        // The optional inputs are read from the fixture at this point, once. A test has to set
        // updates, productPhotos, files, starterCatalog or syncNow before it calls this helper;
        // setting them later does not reach the shell.
        inputs.updates = updates;
        inputs.productPhotos = productPhotos;
        inputs.files = files;
        inputs.loadStarterCatalog = starterCatalog;
        inputs.syncNow = syncNow;
        auto *shell = new RegisterShell(std::move(inputs), wiring->screens(), &window);
        shell->resize(window.size());
        // The window's layers, as the application installs them.
        LOverlay::install(&window);
        window.show();
        // Qt reports a focus widget for the active window, and press() sends its keys to the focus
        // widget. Without this call there may be none to type into.
        QApplication::setActiveWindow(&window);
        // The shift is opened before the sign-in so that the shell goes straight to selling;
        // signing in without one stops at the opening of the shift. The float is 50000 cents,
        // 500.00, which the tests on drawer limits and shift totals count on.
        reg->shifts().open(cashier.id, cashier.name, 50000);
        shell->signIn(cashier);
        QTest::qWait(50);
        // The cast gives null when the shell stopped at another screen, and then the focus is left
        // where it is. On the sale screen the capture field takes the keys, as at the counter.
        if (auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen())) {
            screen->focusCapture();
        }
        return shell;
    }

    // Sends the key to whatever has the focus, not to a chosen widget, so it also tests where the
    // focus stands. Some widget must have it: tests check focusWidget() or focus the capture field
    // where that is in doubt. The wait lets the redraws that a key sets off run before the next
    // step.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        QTest::qWait(60);
    }

    // Clicks the shown control of that key. A page that built itself anew shows its new controls
    // once the event loop turns, so the control is looked for until it shows.
    static void tap(QWidget &window, const char *key)
    {
        // The inner loop does not stop at the first match: if two shown controls carry the key,
        // the last one found is clicked. Hidden ones are passed over, since a copy that was
        // replaced can still hang under the window until it is deleted.
        QWidget *control = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            for (QWidget *found : window.findChildren<QWidget *>(QString::fromLatin1(key))) {
                if (found->isVisible()) {
                    control = found;
                }
            }
            return control != nullptr;
        });
        // A failed ASSERT returns from tap() and not from the test that called it. The failure is
        // recorded and the test goes on to its next statement, so the first message in a failing
        // run is the one to read.
        ASSERT_TRUE(shown) << key;
        QTest::mouseClick(control, Qt::LeftButton);
        QTest::qWait(60);
    }

    // Scans the litre of milk into the cart.
    static void scanMilk(RegisterShell &shell)
    {
        // Types the code and ends it with Enter, as a scanner does. The fixture's milk is code
        // 7501, id p-leche, and sells at 2500 cents, the amount behind the cash totals further
        // down.
        QLineEdit *capture = captureOf(shell);
        ASSERT_NE(capture, nullptr);
        QTest::keyClicks(capture, QStringLiteral("7501"));
        QTest::keyClick(capture, Qt::Key_Return);
        QTest::qWait(50);
    }

    // The sale screen's capture field.
    static QLineEdit *captureOf(RegisterShell &shell)
    {
        // The key may sit on the line edit itself or on a widget that wraps one. The typed search
        // finds the first case, the second search goes through the wrapper, and null comes back
        // when neither is there, so callers assert on the result.
        if (auto *field = shell.currentScreen()->findChild<QLineEdit *>(QStringLiteral("captura"))) {
            return field;
        }
        QWidget *holder = shell.currentScreen()->findChild<QWidget *>(QStringLiteral("captura"));
        return holder != nullptr ? holder->findChild<QLineEdit *>() : nullptr;
    }

    // The sale screen of a business with the customers module and store credit on.
    SaleScreen *sellingWithCredit(QWidget &window)
    {
        // Reads, changes and saves the whole settings record, so the other settings stay as they
        // were. It runs before the shell is built, whose menus then already include the customers
        // module. Dereferencing read() relies on settings having been stored. The result is null
        // if the shell did not come up on the sale screen.
        BusinessSettings settings = *reg->settings().read();
        settings.customersEnabled = true;
        settings.creditEnabled = true;
        reg->settings().save(settings);
        return qobject_cast<SaleScreen *>(sellingAs(window, owner)->currentScreen());
    }

    // A dialog of the window that is on view.
    static bool dialogShown(QWidget &window, const QString &key)
    {
        // Asks for visibility and not just existence, because a closed dialog can remain as a
        // hidden child for a while. With no widget of that key the list is empty and the answer is
        // false.
        const QList<QWidget *> found = window.findChildren<QWidget *>(key);
        return std::any_of(found.begin(), found.end(),
                           [](const QWidget *widget) { return widget->isVisible(); });
    }

    // F11 and Enter on the first ticket offered, as at the counter: whether its refund dialog opened.
    static bool openTheRefundByKeys(QWidget &window, SaleScreen &screen)
    {
        // Starts from the capture field, where the cashier's keys normally begin. A plain false
        // comes back instead of an assertion failing in here, so the caller's own ASSERT_TRUE can
        // end the test at the right place.
        screen.focusCapture();
        keyAtTheWindow(window, Qt::Key_F11);
        if (!dialogShown(window, QStringLiteral("devolucion-dialogo"))) {
            return false;
        }
        keyAtTheWindow(window, Qt::Key_Return);
        // The refund dialog may come up after some turns of the event loop, so it is waited for,
        // at most two seconds.
        return QTest::qWaitFor([&] { return dialogShown(window, QStringLiteral("refund-dialog")); }, 2000);
    }

    // First column of the first row as a number. A query without rows gives -1, which no COUNT can
    // return, so "no row" and "a count of zero" stay apart. An SQL NULL reads as 0.
    qint64 scalar(const char *sql)
    {
        SQLite::Statement query(reg->database().connection(), sql);
        return query.executeStep() ? query.getColumn(0).getInt64() : -1;
    }

    // The same for a text column; a query without rows gives an empty string.
    QString text(const char *sql)
    {
        SQLite::Statement query(reg->database().connection(), sql);
        return query.executeStep() ? QString::fromStdString(query.getColumn(0).getString()) : QString();
    }

    void sheet(QWidget &window, const QString &name) { saveSheet(window, name); }

    // A kit of two milks, "Despensa básica" (code 9001), priced 99.00.
    ProductDraft basketOfTwoMilks()
    {
        ProductDraft basket;
        basket.id = QStringLiteral("p-despensa");
        basket.code = QStringLiteral("9001");
        basket.description = QStringLiteral("Despensa básica");
        basket.price = 9900;
        addProduct(basket);
        // Stored on top of the plain product and tied to it by its id: it is this record that
        // makes the basket a kit. With two milks to a basket, eleven milks in stock make five.
        reg->kitService().save(
            Kit{.productId = basket.id,
                .components = {KitComponent{.productId = QStringLiteral("p-leche"), .quantity = 2}}});
        return basket;
    }

    // Belongs to the fixture and not to a window, so it outlives sign-outs and closed windows. A
    // test that builds several windows in a loop carries the same cart from one to the next and
    // has to leave it empty itself.
    Cart cart;
    // What start-up may hand the shell besides the register.
    ThermalPrinter *printer = nullptr;
    // Left empty, the shell gets no update service. Tests assign a lambda that captures a local by
    // reference, so that local must be declared before the window in order to be destroyed after
    // it.
    std::function<UpdateService *()> updates{};
    // What start-up hands the shell to read the starter catalogue; none by default.
    std::function<QCoro::Task<std::shared_ptr<const BaseCatalog>>()> starterCatalog;
    // Gives the shell the store for product photos. The same rule on lifetimes holds for the store
    // a test captures here.
    std::function<ProductImageStore *()> productPhotos{};
    // Not owned by the fixture: a test points it at a selector of its own that outlives the
    // window. Null unless a test sets it.
    FileSelectorPlugin *files = nullptr;
    // The sync start-up runs for a register with a server; none without one.
    std::function<void()> syncNow{};
};

// Builds the shell by hand, not through sellingAs(), because that helper opens the shift first and
// would skip the sign-in and open-shift stages this test steps through.
TEST_F(ShellWiringTest, signInOpenAShiftScanAndChargeThroughTheRealScreens)
{
    QWidget window;
    window.resize(1280, 800);
    auto *wiring = new ShellWiring(ShellAccount{QStringLiteral("Abarrotes Lupita"),
                                                QStringLiteral("Mostrador"), QStringLiteral("Centro")},
                                   &window);
    auto *shell = new RegisterShell(ShellInputs{.reg = *reg, .cart = cart}, wiring->screens(), &window);
    shell->resize(window.size());
    window.show();
    QTest::qWait(50);
    EXPECT_EQ(shell->gate(), ShellGate::signIn);
    sheet(window, QStringLiteral("shell-1-sign-in"));

    // Nobody has opened a shift yet, so signing in leads to the opening screen and not to the
    // sale.
    shell->signIn(owner);
    EXPECT_EQ(shell->gate(), ShellGate::openShift);
    EXPECT_EQ(shell->currentScreen()->objectName(), QStringLiteral("open-shift-screen"));
    QTest::qWait(30);
    sheet(window, QStringLiteral("shell-2-open-shift"));

    // Opened in the store behind the shell's back, so the refresh that follows is what makes the
    // shell look again and move on to selling.
    reg->shifts().open(owner.id, owner.name, 50000);
    shell->refresh();
    ASSERT_EQ(shell->gate(), ShellGate::selling);
    QTest::qWait(50);
    // The same search in two steps as captureOf(): the key may name the field or a widget around
    // it.
    auto *capture = shell->currentScreen()->findChild<QLineEdit *>(QStringLiteral("captura"));
    if (capture == nullptr) {
        if (QWidget *field = shell->currentScreen()->findChild<QWidget *>(QStringLiteral("captura"))) {
            capture = field->findChild<QLineEdit *>();
        }
    }
    ASSERT_NE(capture, nullptr);
    capture->setFocus();
    // A number and a star before the code state the quantity: 2*7501 has to give one cart line
    // with quantity 2, not two lines and not a search for the whole text.
    QTest::keyClicks(capture, QStringLiteral("2*7501"));
    QTest::keyClick(capture, Qt::Key_Return);
    QTest::qWait(50);
    ASSERT_EQ(cart.lines().size(), 1u);
    EXPECT_DOUBLE_EQ(cart.lines().front().quantity, 2.0);
    sheet(window, QStringLiteral("shell-3-sale"));

    // A refresh from the outbox keeps the sale screen and its cart.
    QWidget *sale = shell->currentScreen();
    // Comparing the pointers shows that the screen object is the same one, not an equal copy built
    // anew that would have lost the typing and the focus.
    shell->refresh();
    EXPECT_EQ(shell->currentScreen(), sale);

    // F12 without a chosen tender opens the payment panel over the sale, opaque, counting the
    // cart's pieces.
    QTest::keyClick(capture, Qt::Key_F12);
    const bool shown = QTest::qWaitFor([&] { return window.findChild<PaymentPanel *>() != nullptr; }, 2000);
    ASSERT_TRUE(shown);
    auto *panel = window.findChild<PaymentPanel *>();
    // A child widget in Qt lets its parent show through wherever it paints nothing. With its
    // background filled, the sale cannot be read through the panel.
    EXPECT_TRUE(panel->autoFillBackground());
    bool counted = false;
    for (LTextLabel *label : panel->findChildren<LTextLabel *>()) {
        // The cart holds one line of two pieces, so this text also tells the two counts apart: a
        // panel that counted lines would say 1.
        counted = counted || label->text() == QStringLiteral("Total · 2 piezas");
    }
    EXPECT_TRUE(counted) << "the panel counts the cart's pieces";
    sheet(window, QStringLiteral("shell-4-charge"));
    // If no widget has the focus, the key goes to the panel itself, because QTest needs a widget
    // to send keys to.
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : panel,
                    Qt::Key_Escape);
    QTest::qWait(50);
}

// A register with nobody yet: the first person is typed on the sign-in screen and the shell goes
// on with that person, named and with the PIN as typed (not the surnames taken for the PIN).
TEST(ShellFirstPerson, theFirstPersonTypedAtTheRegisterSignsInWithTheirPin)
{
    // Declared first and therefore destroyed last: the register closes its database file before
    // the directory is removed. The clock, random source, currencies and id generator also come
    // before the register that is opened with them.
    QTemporaryDir dir;
    FakeClock clock;
    FakeRandom random;
    CurrencyCatalog currencies;
    UlidGenerator ids(clock, random);
    std::unique_ptr<Register> reg =
        Register::open(dir.filePath(QStringLiteral("caja.db")), std::make_unique<NoServerSyncClient>(),
                       Identity{QStringLiteral("org"), QStringLiteral("b1"), QStringLiteral("r1"),
                                QStringLiteral("u"), QStringLiteral("A")},
                       RegisterContext{clock, ids, currencies, random});
    // The settings are stored and the onboarding is marked done, but no cashier is saved. What is
    // left to do at this register is to enter its first person.
    reg->settings().save(
        BusinessSettings::defaultsFor(BusinessType::grocery, QStringLiteral("Abarrotes Lupita")));
    reg->settings().markOnboardingDone();
    Cart cart;
    QWidget window;
    window.resize(1280, 800);
    auto *wiring = new ShellWiring(ShellAccount{QStringLiteral("Abarrotes Lupita"),
                                                QStringLiteral("Mostrador"), QStringLiteral("Centro")},
                                   &window);
    auto *shell = new RegisterShell(ShellInputs{.reg = *reg, .cart = cart}, wiring->screens(), &window);
    shell->resize(window.size());
    window.show();
    QTest::qWait(50);
    auto *link = window.findChild<QAbstractButton *>(QStringLiteral("login-alta-aqui"));
    ASSERT_NE(link, nullptr);
    QTest::mouseClick(link, Qt::LeftButton);
    QTest::qWait(50);
    // Given names, surnames, the PIN and the PIN once more, each typed into its own field. The
    // values differ by field, so a mix-up would show in the stored name or in the PIN looked up
    // below.
    const std::pair<const char *, const char *> typed[] = {{"alta-nombres", "Ana"},
                                                           {"alta-apellidos", "Paz"},
                                                           {"alta-pin", "4821"},
                                                           {"alta-pin-otra-vez", "4821"}};
    for (const auto &[key, text] : typed) {
        auto *field = window.findChild<QLineEdit *>(QString::fromLatin1(key));
        ASSERT_NE(field, nullptr) << key;
        QTest::keyClicks(field, QString::fromLatin1(text));
    }
    QTest::mouseClick(window.findChild<QAbstractButton *>(QStringLiteral("alta-guardar")), Qt::LeftButton);
    // The click starts work that may end on a later turn of the event loop, so the store is polled
    // for up to five seconds.
    const bool created =
        QTest::qWaitFor([&] { return !reg->cashiers().list(IncludeInactive::no).empty(); }, 5000);
    ASSERT_TRUE(created) << "the first person is stored";
    const std::vector<Cashier> people = reg->cashiers().list(IncludeInactive::no);
    ASSERT_EQ(people.size(), 1u);
    // Saving the person and signing them in are separate steps. This wait gives the shell time to
    // change to the open-shift screen and place the focus.
    QTest::qWait(200);
    // The opening amount takes the typing at once: the cashier counts the drawer and types it.
    ASSERT_EQ(shell->currentScreen()->objectName(), QStringLiteral("open-shift-screen"));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("fondo-MXN"));
    // Given names and surnames are typed apart and stored as one name, joined with a space.
    EXPECT_EQ(people.front().name, QStringLiteral("Ana Paz"));
    // The look-up runs as a task that is waited for here. Comparing the ids proves that the PIN
    // belongs to the person just created, and not merely that some cashier answers to it.
    const PinLookup found = waitForTask(reg->cashiers().lookUpPin(QStringLiteral("4821")));
    ASSERT_TRUE(found.cashier.has_value()) << "the PIN typed is the person's PIN";
    EXPECT_EQ(found.cashier->id, people.front().id);
}

// One loop over a table, with each page opened from the sale screen and closed before the next.
// The closing key changes between F1 and Escape from row to row, so both ways back are covered.
TEST_F(ShellWiringTest, moduleAndToolKeysOpenTheirPagesInTheSaleScreenAndF1OrEscClosesThem)
{
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(QApplication::focusWidget(), nullptr);

    struct Row
    {
        // Shown by SCOPED_TRACE when a check fails, so the message names the key that was pressed
        // and not just a line inside the loop.
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // The id the sale screen reports for the open section; optional because the screen reports
        // none while it is closed.
        std::optional<QString> section;
        // A screen of the register, or the page that says the module is not there yet.
        bool realScreen;
        Qt::Key close;
    };
    const std::vector<Row> rows{
        {"F2 cash", Qt::Key_F2, Qt::NoModifier, QStringLiteral("cash"), true, Qt::Key_Escape},
        {"F4 products", Qt::Key_F4, Qt::NoModifier, QStringLiteral("products"), true, Qt::Key_F1},
        {"Shift+F5 settings", Qt::Key_F5, Qt::ShiftModifier, QStringLiteral("settings"), true,
         Qt::Key_Escape},
        {"F3 intelligence", Qt::Key_F3, Qt::NoModifier, QStringLiteral("intelligence"), true, Qt::Key_F1},
        {"F7 reports", Qt::Key_F7, Qt::NoModifier, QStringLiteral("reports"), true, Qt::Key_Escape},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        press(row.key, row.modifiers);
        ASSERT_TRUE(screen->sectionOpen());
        EXPECT_EQ(screen->section(), row.section);
        auto *frame = screen->findChild<ModuleFrame *>(QStringLiteral("module-frame"));
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(frame->isVisible());
        // Written as an equality so a row can ask for either case. With realScreen true the page
        // must be something other than the placeholder; each row of the table asks for that.
        EXPECT_EQ(frame->page()->objectName() != QStringLiteral("modulo-no-disponible"), row.realScreen);
        // The page acts for the signed-in cashier.
        const ActingCashier *acting = ActingCashier::maybeOf(frame->page());
        // The acting cashier is looked up from the page itself, the way its own controls would
        // find who they act for.
        ASSERT_NE(acting, nullptr);
        EXPECT_EQ(acting->cashier().id, owner.id);
        if (row.key == Qt::Key_F4) {
            sheet(window, QStringLiteral("shell-module-products-1280"));
        }
        // Brings the sale screen back, so the next row's key starts from the same state as the
        // first.
        press(row.close);
        EXPECT_FALSE(screen->sectionOpen());
    }
}

// An administrator reaches a suggestion and approves it without the mouse.
TEST_F(ShellWiringTest, afterShiftF4TheNextCashierTypesTheirPinAtOnce)
{
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    press(Qt::Key_F4, Qt::ShiftModifier);
    // The key signs the cashier out, which shows as an empty cashier(). It is waited for because
    // the sign-out need not be finished when press() returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell->cashier(); }, 2000));
    QTest::qWait(50);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // The focus has to lie inside the new screen. If it stayed elsewhere, the first digits of the
    // next cashier's PIN would be lost.
    EXPECT_TRUE(shell->currentScreen()->isAncestorOf(QApplication::focusWidget()))
        << QApplication::focusWidget()->objectName().toStdString();
    // The digits go one by one to whatever has the focus, without a click beforehand. No Enter
    // follows: the fourth digit is enough to sign in.
    for (const Qt::Key digit : {Qt::Key_4, Qt::Key_8, Qt::Key_2, Qt::Key_1}) {
        press(digit);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->cashier().has_value(); }, 5000))
        << "the PIN typed on the keyboard signs the cashier in";
    EXPECT_EQ(shell->cashier()->id, owner.id);
}

// Uses one fixed finding rather than the register's own, so what is tested is the path of the
// keyboard through the page and not how the finding is worked out.
TEST_F(ShellWiringTest, F3OpensTheSuggestionsAndTabAndEnterApproveOne)
{
    // The source ignores what it is given and returns the same finding for the milk, which sells
    // at 2500. Approving it must write the 2900 suggested here to the catalogue. It is added
    // before the shell is built.
    reg->siInsightSources().push_back([](const SiGathering &) {
        SiInsight belowCost;
        belowCost.kind = InsightKind::belowCost;
        belowCost.productId = "p-leche";
        belowCost.title = "Pierdes dinero con Leche entera 1 L";
        belowCost.impact = 5000;
        belowCost.price = 2900;
        return std::vector<SiInsight>{belowCost};
    });
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
    ASSERT_NE(screen, nullptr);
    // Created before F3 on purpose: it counts from here on, and the first showing of the card
    // belongs in the count.
    const ShowingsOf cardShowings(QStringLiteral("insight-belowCost-p-leche"));
    press(Qt::Key_F3);
    auto *frame = screen->findChild<ModuleFrame *>(QStringLiteral("module-frame"));
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->page()->objectName(), QStringLiteral("intelligence-screen"));
    EXPECT_NE(frame->page()->findChild<QWidget *>(QStringLiteral("insight-belowCost-p-leche")), nullptr);
    // Tabs until the approve button has the focus. How many stops come before it is not part of
    // the test, but forty is the limit, so a focus that circles elsewhere ends in the failed check
    // below and not in an endless loop.
    for (int presses = 0; presses < 40; ++presses) {
        const QWidget *focus = QApplication::focusWidget();
        if (focus != nullptr && focus->objectName() == QLatin1String("aplicar-p-leche")) {
            break;
        }
        press(Qt::Key_Tab);
    }
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("aplicar-p-leche"));
    // The page and the rail settled while the cashier tabbed: the card came into view once.
    EXPECT_EQ(cardShowings.count(), 1);
    press(Qt::Key_Return);
    // Enter on the button has written the suggested price to the catalogue, and the event log
    // holds one decision for it.
    EXPECT_EQ(reg->catalog().findById(QStringLiteral("p-leche"))->price, 2900);
    EXPECT_EQ(scalar("SELECT count(*) FROM events WHERE type = 'si.decision'"), 1);
    // The card went; the focus stays among the page's controls where the card stood.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    // The approve button went away with its card. The focus has moved to the undo button for the
    // same product, so the next Enter would act on that product and not on a stranger.
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("deshacer-p-leche"));

    // The filters are reached by Tab too, and the arrows choose among them; the focus stays on them.
    for (int presses = 0; presses < 40; ++presses) {
        const QWidget *focus = QApplication::focusWidget();
        if (focus != nullptr && focus->objectName() == QLatin1String("si-mostrar")) {
            break;
        }
        press(Qt::Key_Tab);
    }
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("si-mostrar"));
    press(Qt::Key_Right);
    // The cast succeeds only while the focus is on a segmented control. It is asked for again
    // after the arrow key because a choice may redraw the filters, which would leave an earlier
    // pointer stale.
    auto *filter = qobject_cast<SSeg *>(QApplication::focusWidget());
    ASSERT_NE(filter, nullptr) << "the focus stays on the filters";
    // The arrow has to change the choice and not just move the focus. The Left that follows goes
    // back, so the page is drawn twice before Tab is tried.
    EXPECT_NE(filter->selected(), QVariant(int(SiShow::all)));
    // From the filters Tab goes on into the page, never out to the rail, also after the redraws.
    press(Qt::Key_Left);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("si-mostrar"));
    press(Qt::Key_Tab);
    QWidget *next = QApplication::focusWidget();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(frame->page()->isAncestorOf(next)) << next->objectName().toStdString();
    EXPECT_NE(next->objectName(), QStringLiteral("si-autonomo")) << "the cards come before the side panel";
}

// The register's own findings reach the screen: beans priced below their cost show to an
// administrator, whose approval raises the price to the margin's and whose undo puts it back.
TEST_F(ShellWiringTest, anAdministratorAppliesTheRegistersOwnBelowCostFindingAndUndoesIt)
{
    // Stores the product and plugs in the sources before the shell is built, so the finding can be
    // there when the page opens.
    const Cashier admin = withBeansBelowCost();
    QWidget window;
    RegisterShell *shell = sellingAs(window, admin);
    auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
    ASSERT_NE(screen, nullptr);
    press(Qt::Key_F3);
    auto *frame = screen->findChild<ModuleFrame *>(QStringLiteral("module-frame"));
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->page()->objectName(), QStringLiteral("intelligence-screen"));
    // The page builds its list anew at each redraw (an approval, a narrower window) and deletes the
    // old one: no card is held across the event loop, the one on view is looked up when it shows.
    QWidget *page = frame->page();
    // Captures the page, which stays, and not a card, which does not. Null means that no card is
    // on view right now, which lets the same function serve as the condition to wait for.
    const auto shownCard = [page]() -> QWidget * {
        for (QWidget *card : page->findChildren<QWidget *>(QStringLiteral("insight-belowCost-p-frijol"))) {
            if (card->isVisible()) {
                return card;
            }
        }
        return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&shownCard] { return shownCard() != nullptr; }));
    QWidget *card = shownCard();
    ASSERT_NE(card, nullptr);
    bool titled = false;
    for (const LTextLabel *label : card->findChildren<LTextLabel *>()) {
        // Collected over the labels of the card, since the title may be any of them.
        titled = titled || label->text() == QStringLiteral("Pierdes dinero con Frijol");
    }
    EXPECT_TRUE(titled);
    sheet(window, QStringLiteral("shell-intelligence-own-findings-1280"));
    for (int presses = 0; presses < 40; ++presses) {
        const QWidget *focus = QApplication::focusWidget();
        if (focus != nullptr && focus->objectName() == QLatin1String("aplicar-p-frijol")) {
            break;
        }
        press(Qt::Key_Tab);
    }
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    ASSERT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("aplicar-p-frijol"));
    press(Qt::Key_Return);
    // The price went from 900 to 1100, a tenth above the cost of 1000.
    EXPECT_EQ(reg->catalog().findById(QStringLiteral("p-frijol"))->price, 1100);
    EXPECT_EQ(scalar("SELECT count(*) FROM events WHERE type = 'si.decision'"), 1);
    // Looks the undo button up anew by its key, because the approval has redrawn the list and the
    // earlier card is gone. Undoing restores the price from before the approval, 900, and not the
    // cost.
    tap(window, "deshacer-p-frijol");
    EXPECT_EQ(reg->catalog().findById(QStringLiteral("p-frijol"))->price, 900);
}

// The products screen shows the register's own suggestion in the product's row, and an
// administrator applies it from there.
TEST_F(ShellWiringTest, theProductsRowShowsTheSuggestionAndAppliesIt)
{
    const Cashier admin = withBeansBelowCost();
    QWidget window;
    RegisterShell *shell = sellingAs(window, admin);
    ASSERT_NE(shell, nullptr);
    press(Qt::Key_F4);
    // Answers both "is it there yet" and "which one is it". It is called again for the click, so
    // the click goes to the widget on view at that moment.
    const auto shown = [&window](const char *key) -> QWidget * {
        for (QWidget *widget : window.findChildren<QWidget *>(QString::fromLatin1(key))) {
            if (widget->isVisible()) {
                return widget;
            }
        }
        return nullptr;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown("si-accion-p-frijol") != nullptr; }, 5000))
        << "the row offers the suggestion";
    QTest::mouseClick(shown("si-accion-p-frijol"), Qt::LeftButton);
    // The price comes out at 1100 as it does from the suggestions page, and again one decision is
    // recorded: both places lead to the same result.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return reg->catalog().findById(QStringLiteral("p-frijol"))->price == 1100; }, 5000));
    EXPECT_EQ(scalar("SELECT count(*) FROM events WHERE type = 'si.decision'"), 1);
}

// A page can hold on to the screen, for example over unsaved work, through the dynamic property
// refusesClose.
TEST_F(ShellWiringTest, aPageThatRefusesToCloseStaysOnEscape)
{
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
    ASSERT_NE(screen, nullptr);
    press(Qt::Key_F4);
    auto *frame = screen->findChild<ModuleFrame *>(QStringLiteral("module-frame"));
    ASSERT_NE(frame, nullptr);
    // Set on the page inside the frame and read when a closing key arrives. While it is true
    // Escape leaves the section open; once it is false again F1 closes it, so the refusal lasts no
    // longer than the property says.
    frame->page()->setProperty("refusesClose", true);
    press(Qt::Key_Escape);
    EXPECT_TRUE(screen->sectionOpen());
    frame->page()->setProperty("refusesClose", false);
    press(Qt::Key_F1);
    EXPECT_FALSE(screen->sectionOpen());
}

// Covers the declined gate: the authorization dialog comes up, Escape dismisses it, and no page
// may be left behind.
TEST_F(ShellWiringTest, aRefusedPermissionOpensNothing)
{
    // Has the plain cashier role, which lacks the permission for both pages. Like the
    // administrator above, this cashier is not stored, since signing in takes the object itself.
    Cashier plain;
    plain.id = QStringLiteral("c-luis");
    plain.name = QStringLiteral("Luis");
    plain.role = CashierRole::cashier;
    QWidget window;
    RegisterShell *shell = sellingAs(window, plain);
    auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
    ASSERT_NE(screen, nullptr);
    // Neither is on this cashier's rail: both come from the tools list, behind the gate.
    for (const Qt::Key key : {Qt::Key_F7, Qt::Key_F3}) {
        SCOPED_TRACE(key);
        press(key);
        ASSERT_NE(window.findChild<QWidget *>(QStringLiteral("authorization-dialog")), nullptr);
        press(Qt::Key_Escape);
        QTest::qWait(50);
        EXPECT_FALSE(screen->sectionOpen());
        // Stricter than asking whether the section is open: no frame may have been built at all,
        // not even a hidden one.
        EXPECT_EQ(screen->findChild<ModuleFrame *>(), nullptr);
    }
}

// The label format decides what every weighed label sells: a plain cashier reaches the scale's
// settings only with an owner's or administrator's PIN, and without one sees nothing.
TEST_F(ShellWiringTest, theScaleSettingsOpenForAPlainCashierOnlyWithAnOwnersPin)
{
    Cashier plain;
    plain.id = QStringLiteral("c-luis");
    plain.name = QStringLiteral("Luis");
    plain.role = CashierRole::cashier;
    QWidget window;
    RegisterShell *shell = sellingAs(window, plain);
    auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
    ASSERT_NE(screen, nullptr);
    // The action is copied out of the screen's list, so it can be run twice even if the list is
    // rebuilt in between.
    std::optional<SaleAction> scale;
    for (const SaleAction &tool : screen->inputs().tools) {
        if (tool.id == QLatin1String("scale")) {
            scale = tool;
        }
    }
    ASSERT_TRUE(scale.has_value());
    // Starts the tool without waiting for it to finish; it stays suspended at the authorization
    // dialog until someone answers.
    screen->runDetachedAction(*scale);
    QTest::qWait(50);
    ASSERT_NE(window.findChild<QWidget *>(QStringLiteral("authorization-dialog")), nullptr);
    press(Qt::Key_Escape);
    QTest::qWait(50);
    EXPECT_FALSE(screen->sectionOpen());
    // The settings page must not exist in the window, hidden or shown, after a refusal.
    EXPECT_EQ(window.findChild<QWidget *>(QStringLiteral("scale-settings")), nullptr);

    // The second run starts from nothing: the first refusal neither grants nor blocks anything for
    // later, so the dialog asks again.
    screen->runDetachedAction(*scale);
    QTest::qWait(50);
    ASSERT_NE(window.findChild<QWidget *>(QStringLiteral("authorization-dialog")), nullptr);
    // The PIN of the fixture's owner, typed into the dialog's focused field and confirmed with
    // Enter. The plain cashier stays signed in; the owner's PIN opens this one page.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("4821"));
    press(Qt::Key_Return);
    // Waited for, because checking the PIN and opening the page may take several turns of the
    // event loop.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window.findChild<QWidget *>(QStringLiteral("scale-settings")) != nullptr; }, 3000));
    EXPECT_TRUE(screen->sectionOpen());
}

// The float of 50000 is over the limit of 10000 from the start, so the notice is due before
// anything has been sold.
TEST_F(ShellWiringTest, aDrawerMaximumSetInTheSettingsShowsItsNoticeAndStopsCash)
{
    // The drawer's maximum as the settings store it: 100 pesos, below the 500 of the float.
    reg->settings().saveCashRules(CashRules{false, {{QStringLiteral("MXN"), {10000, std::nullopt}}}});
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
    ASSERT_NE(screen, nullptr);
    // Asks the screen to draw itself again before the notice is looked for, so the check reads a
    // fresh state of the drawer.
    screen->redraw();
    QTest::qWait(30);
    auto *notices = screen->findChild<QWidget *>(QStringLiteral("shell-notices"));
    ASSERT_NE(notices, nullptr) << "the drawer over its limit is shown on the sale screen";
    EXPECT_TRUE(notices->isVisible());
    sheet(window, QStringLiteral("shell-notice-drawer"));

    // The same maximum stops the charge: the withdrawal is asked first, and declining it records
    // nothing and keeps the cart.
    scanMilk(*shell);
    ASSERT_EQ(cart.lines().size(), 1u);
    // The button for the exact amount chooses the cash tender and the next one charges. With the
    // drawer over its limit the charge stops at the withdrawal dialog.
    tap(window, "billete-exacto");
    tap(window, "cobrar");
    ASSERT_TRUE(dialogShown(window, QStringLiteral("retiro-obligatorio-dialogo")));
    tap(window, "retiro-ahora-no");
    QTest::qWait(60);
    // Both sides are checked: the log has no sale and the cart still has its line. Either one
    // alone could hide a sale that was lost halfway.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events WHERE type = 'sale.recorded'"), 0);
    EXPECT_EQ(cart.lines().size(), 1u);
}

// The withdrawal the drawer's maximum asks for before a quick-cash charge may still be open when
// the cashier is signed out: its answer then comes to a screen that is gone and records nothing.
TEST_F(ShellWiringTest, signingOutOverTheForcedWithdrawalRecordsNothingAndTheNextSaleGoesOn)
{
    // A limit of 100.00 against a float of 500.00, so the very first charge asks for the
    // withdrawal.
    reg->settings().saveCashRules(CashRules{false, {{QStringLiteral("MXN"), {10000, std::nullopt}}}});
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    scanMilk(*shell);
    tap(window, "billete-exacto");
    tap(window, "cobrar");
    ASSERT_TRUE(dialogShown(window, QStringLiteral("retiro-obligatorio-dialogo")));

    // Takes the sale screen away while its charge is still waiting for an answer, which is the
    // case under test.
    shell->signOut();
    QTest::qWait(100);
    // The dialog may have gone with the screen or may still be open. In the second case it is
    // answered, so that the waiting charge resumes without its screen; both ways have to leave the
    // log empty.
    if (dialogShown(window, QStringLiteral("retiro-obligatorio-dialogo"))) {
        tap(window, "retiro-ahora-no");
    }
    QTest::qWait(100);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events WHERE type = 'sale.recorded'"), 0);
    EXPECT_EQ(cart.lines().size(), 1u) << "the cart outlives the screen that asked";

    // The shift is still open, so the sign-in goes straight back to selling with the milk still in
    // the cart. Nothing has to be scanned again before the next charge.
    shell->signIn(owner);
    QTest::qWait(60);
    auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
    ASSERT_NE(screen, nullptr);
    tap(window, "billete-exacto");
    tap(window, "cobrar");
    EXPECT_TRUE(dialogShown(window, QStringLiteral("retiro-obligatorio-dialogo")))
        << "the new screen asks again";
}

// F6 shows the goods receptions; choosing a supplier there opens the reception of its delivery.
TEST_F(ShellWiringTest, f6ShowsTheReceptionsAndAChosenSupplierOpensTheGoodsReception)
{
    // The suppliers module has to be on before the shell is built, because it is what F6 opens.
    BusinessSettings settings = *reg->settings().read();
    settings.suppliersEnabled = true;
    reg->settings().save(settings);
    // The supplier's id returns in the key of the button that starts a reception for it,
    // recibir-de- followed by the id.
    Supplier dairy;
    dairy.id = QStringLiteral("s-lala");
    dairy.name = QStringLiteral("Lácteos Ñuñez");
    reg->suppliers().save(dairy);
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
    ASSERT_NE(screen, nullptr);

    press(Qt::Key_F6);
    ASSERT_TRUE(screen->sectionOpen());
    EXPECT_EQ(screen->section(), QStringLiteral("suppliers"));
    auto *frame = screen->findChild<ModuleFrame *>(QStringLiteral("module-frame"));
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(frame->page()->objectName(), QStringLiteral("modulo-no-disponible"));
    auto *purchasing = frame->findChild<SuppliersModuleScreen *>();
    ASSERT_NE(purchasing, nullptr);
    // The orders tab comes first; the walk below starts and ends there.
    EXPECT_EQ(purchasing->logic().tab(), QStringLiteral("orders"));
    // Every tab by keyboard: Ctrl+PgDn walks them all, each showing its own body, and comes back to
    // the first.
    const auto ordersTab = [&frame]() -> std::optional<int> {
        // Three of the tabs share one widget class and differ by its tab number: 0 for orders, 1
        // for shopping, 2 for prices. No value means that none of those bodies is on view, as on
        // the receipts and suppliers tabs.
        for (const PurchaseOrdersScreen *orders : frame->findChildren<PurchaseOrdersScreen *>()) {
            if (orders->isVisible()) {
                return orders->tab();
            }
        }
        return std::nullopt;
    };
    // The argument only carries a type: callers pass a null pointer cast to the class they ask
    // about, and it is never dereferenced. Adding another body to the check takes one more cast
    // and no new function.
    const auto showing = [&frame](auto *type) {
        for (const QWidget *body : frame->findChildren<std::remove_pointer_t<decltype(type)> *>()) {
            if (body->isVisible()) {
                return true;
            }
        }
        return false;
    };
    EXPECT_EQ(ordersTab(), 0);
    // What one press of Ctrl+PgDn should bring up: the tab's id, the number of the shared body if
    // it is shown, and whether the receipts or the suppliers list is on view.
    struct Step
    {
        const char *tab;
        std::optional<int> ordersTab;
        bool receipts;
        bool suppliers;
    };
    // Five presses from orders: shopping, receipts, suppliers, prices, and the fifth wraps round
    // to orders.
    const Step steps[] = {{"shopping", 1, false, false},
                          {"receipts", std::nullopt, true, false},
                          {"suppliers", std::nullopt, false, true},
                          {"prices", 2, false, false},
                          {"orders", 0, false, false}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.tab);
        press(Qt::Key_PageDown, Qt::ControlModifier);
        // Bodies that were replaced wait for their deferred deletion. Sending those events now
        // removes them, so the searches below do not meet the body of the tab just left.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(purchasing->logic().tab(), QLatin1String(step.tab));
        EXPECT_EQ(ordersTab(), step.ordersTab);
        EXPECT_EQ(showing(static_cast<SupplierReceiptsList *>(nullptr)), step.receipts);
        EXPECT_EQ(showing(static_cast<SuppliersScreen *>(nullptr)), step.suppliers);
    }
    // The tab drawn anew is read by Tab in its own order, not after the shell's rail.
    for (int step = 0; step < 3; ++step) {
        // Three steps on from orders: shopping, receipts, suppliers.
        press(Qt::Key_PageDown, Qt::ControlModifier);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(purchasing->logic().tab(), QStringLiteral("suppliers"));
    // From where the tab's redraw leaves the keys, Tab stays in the page until "Nuevo proveedor".
    bool reached = false;
    // Four presses at most, and after each the focus has to lie within the frame. Checking the end
    // alone would miss a detour through the rail.
    for (int presses = 0; presses < 4 && !reached; ++presses) {
        press(Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        ASSERT_TRUE(frame->isAncestorOf(focused))
            << "Tab left the page for " << focused->objectName().toStdString();
        reached = focused->objectName() == QLatin1String("new-supplier");
    }
    EXPECT_TRUE(reached);
    // Four steps on from suppliers: prices, orders, shopping, receipts. The last one shows the
    // list looked for below.
    for (int step = 0; step < 4; ++step) {
        press(Qt::Key_PageDown, Qt::ControlModifier);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(frame->findChild<SupplierReceiptsList *>(), nullptr);
    sheet(window, QStringLiteral("shell-module-suppliers-1280"));

    tap(window, "recibir-mercancia");
    ASSERT_TRUE(dialogShown(window, QStringLiteral("recibir-mercancia-dialogo")));
    // Choosing the supplier in the dialog is what opens the reception.
    tap(window, "recibir-de-s-lala");
    QTest::qWait(60);
    // The button tapped before and the reception screen share this object name, so the search is
    // narrowed by type to get the screen.
    auto *reception = window.findChild<ReceiveGoodsScreen *>(QStringLiteral("recibir-mercancia"));
    ASSERT_NE(reception, nullptr);
    EXPECT_TRUE(reception->isVisible());
    sheet(window, QStringLiteral("shell-module-suppliers-reception-1280"));
}

// The products page gets the register's photo store and the host's file picker: a photo picked in
// the new product form is kept with the product.
TEST_F(ShellWiringTest, theProductsPagePicksAndKeepsAPhotoThroughTheRegistersStore)
{
    // The photo store keeps its files below the fixture's temporary directory, away from the real
    // data folder of whoever runs the tests.
    FakePlatformFolders folders(dir.filePath(QStringLiteral("support")));
    DataLocation location(folders);
    CatalogSqlitePhotos photoCatalog(reg->catalog());
    MissingCatalogPhotos missing;
    FakeTimerFactory timers;
    // The store is given addresses on the local machine, so the test depends on no outside server.
    // It is declared before the window, as are the parts it is built on and the file picker.
    ProductImageStore store(photoCatalog, std::nullopt, QUrl(QStringLiteral("http://127.0.0.1:9/api")),
                            QUrl(QStringLiteral("http://127.0.0.1:9/public/")), location, missing, timers);
    ChosenFileSelector picker;
    // A real image is written to disk as a PNG, since the chosen file has to be read as a picture.
    // The picker is told the path beforehand and answers with it when the form asks for a file.
    QImage image(200, 160, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    picker.chosen = dir.filePath(QStringLiteral("foto.png"));
    image.save(*picker.chosen, "PNG");
    // Hands out the address of the local store each time it is asked; nothing is owned or copied.
    productPhotos = [&store] { return &store; };
    files = &picker;
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
    ASSERT_NE(screen, nullptr);

    press(Qt::Key_F4);
    ASSERT_NE(screen->findChild<ProductsModuleScreen *>(), nullptr);
    tap(window, "products-new");
    tap(window, "foto-elegir");
    // The button that removes a photo appears once the form has one, which makes it the sign that
    // picking and reading have finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogShown(window, QStringLiteral("foto-quitar")); }, 5000))
        << "the host's picker answered";
    // Filled after the photo was picked, so the test would also notice a photo that was dropped
    // while the form was being typed.
    for (const auto &[key, text] :
         {std::pair{"product-form-code", "7509"}, std::pair{"product-form-description", "Refresco 2 L"},
          std::pair{"product-form-price", "35"}}) {
        QWidget *field = nullptr;
        for (QWidget *found : window.findChildren<QWidget *>(QString::fromLatin1(key))) {
            if (found->isVisible()) {
                field = found;
            }
        }
        // A cast from null gives null, so a missing field and one that is not a line edit fail the
        // same check, with the key in the message.
        auto *edit = qobject_cast<QLineEdit *>(field);
        ASSERT_NE(edit, nullptr) << key;
        QTest::keyClicks(edit, QString::fromUtf8(text));
    }
    tap(window, "product-form-save");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return reg->catalog().findByCode(QStringLiteral("7509")).has_value(); }, 5000));
    const std::optional<Product> saved = reg->catalog().findByCode(QStringLiteral("7509"));
    // Two separate facts: the saved product names a photo by its hash, and the store can find the
    // file for that product.
    ASSERT_TRUE(saved->imageSha256);
    EXPECT_TRUE(store.fileFor(*saved)) << "the photo is in the register's store";
}

// Opens a module page on a window 800 wide instead of the default 1280 and makes sure it still
// closes with Escape.
TEST_F(ShellWiringTest, aModulePageAtTheNarrowWidth)
{
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner, 800);
    auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
    ASSERT_NE(screen, nullptr);
    press(Qt::Key_F2);
    ASSERT_TRUE(screen->sectionOpen());
    sheet(window, QStringLiteral("shell-module-cash-800"));
    press(Qt::Key_Escape);
    EXPECT_FALSE(screen->sectionOpen());
}

// The first half dismisses the dialog and expects no trace; the second fills it in and expects the
// product in both the catalogue and the cart.
TEST_F(ShellWiringTest, anUnknownCodeOpensTheUnknownCodeDialogWhereItIsSavedAndSold)
{
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    QLineEdit *capture = captureOf(*shell);
    ASSERT_NE(capture, nullptr);
    QTest::keyClicks(capture, QStringLiteral("7509999"));
    QTest::keyClick(capture, Qt::Key_Return);
    QTest::qWait(80);
    EXPECT_TRUE(dialogShown(window, QStringLiteral("unknown-code-dialog")));
    EXPECT_TRUE(cart.lines().empty());
    sheet(window, QStringLiteral("shell-unknown-code"));
    press(Qt::Key_Escape);
    QTest::qWait(80);
    EXPECT_FALSE(dialogShown(window, QStringLiteral("unknown-code-dialog")));
    // Letting the dialog go sells nothing. The code is typed again afterwards, so the second
    // attempt also shows that the first left nothing in the way.
    EXPECT_TRUE(cart.lines().empty());

    // Stated and saved, the product joins the catalogue and the ticket.
    capture->clear();
    QTest::keyClicks(capture, QStringLiteral("7509999"));
    QTest::keyClick(capture, Qt::Key_Return);
    QTest::qWait(80);
    ASSERT_TRUE(dialogShown(window, QStringLiteral("unknown-code-dialog")));
    auto *name = window.findChild<QLineEdit *>(QStringLiteral("unknown-code-name"));
    auto *price = window.findChild<QLineEdit *>(QStringLiteral("unknown-code-price"));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(price, nullptr);
    QTest::keyClicks(name, QStringLiteral("Galletas de avena"));
    QTest::keyClicks(price, QStringLiteral("18.50"));
    auto *save = window.findChild<QAbstractButton *>(QStringLiteral("unknown-code-save"));
    ASSERT_NE(save, nullptr);
    // The product is saved without a second scan: the same click stores it and puts it in the
    // cart, as the checks below expect.
    save->click();
    QTest::qWait(120);
    const std::optional<Product> saved = reg->catalog().findByCode(QStringLiteral("7509999"));
    ASSERT_TRUE(saved.has_value());
    // 18.50 as typed becomes 1850 cents.
    EXPECT_EQ(saved->price, 1850);
    ASSERT_EQ(cart.lines().size(), 1u);
    // The ids are compared, so the line in the cart is the product just stored and not a loose
    // item with the same name.
    EXPECT_EQ(cart.lines().front().product().id, saved->id);
}

// Needs a second product next to the milk, so that a search can leave something out.
TEST_F(ShellWiringTest, theCatalogueColumnFindsAProductByNameAndATapSellsIt)
{
    ProductDraft rice;
    rice.id = QStringLiteral("p-arroz");
    rice.code = QStringLiteral("7502");
    rice.description = QStringLiteral("Arroz blanco 1 kg");
    rice.price = 3200;
    addProduct(rice);
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->catalogue(), nullptr);
    CatalogueGrid *grid = screen->catalogue()->grid();
    ASSERT_NE(grid, nullptr);

    QLineEdit *capture = captureOf(*shell);
    ASSERT_NE(capture, nullptr);
    // No Enter follows: the grid filters while the text is being typed, and nothing is sold yet.
    QTest::keyClicks(capture, QStringLiteral("arroz"));
    QTest::qWait(150);
    QStringList ids;
    for (const Product &product : grid->model().products()) {
        ids << product.id;
    }
    // Compared as a whole list, so the milk still being there fails the test as much as the rice
    // missing.
    EXPECT_EQ(ids, QStringList{QStringLiteral("p-arroz")});
    sheet(window, QStringLiteral("shell-catalogue-search"));

    ASSERT_FALSE(ids.isEmpty());
    // The rectangle of an item is given in the coordinates of the view's viewport, and the
    // viewport is also what receives the mouse in a Qt item view. Clicking the grid widget itself
    // would miss the item.
    const QRect cell = grid->visualRect(grid->model().index(0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::qWait(60);
    ASSERT_EQ(cart.lines().size(), 1u);
    EXPECT_EQ(cart.lines().front().product().id, QStringLiteral("p-arroz"));
}

// The engine learns the stored sales in the background after the sale screen is up: once it has
// learned them the idle grid shows the learned order, with no sale to ask for a new ranking.
TEST_F(ShellWiringTest, theIdleGridShowsTheLearnedOrderOnceTheStoredSalesAreLearned)
{
    // Both products cost the same and neither has been sold in this session. By name the second
    // would come last, so an alphabetical order could not put it first: if it leads the grid, the
    // stored sales put it there.
    for (const auto &[id, code, description] :
         {std::tuple{"p-agua", "7601", "Agua natural 1 L"}, std::tuple{"p-zana", "7602", "Zanahoria 1 kg"}}) {
        ProductDraft product;
        product.id = QString::fromLatin1(id);
        product.code = QString::fromLatin1(code);
        product.description = QString::fromUtf8(description);
        product.price = 1500;
        addProduct(product);
    }
    // The sales are written straight into the history table before the shell exists, as if they
    // had been made earlier.
    SQLite::Statement stored(reg->database().connection(),
                             "INSERT INTO si_history (id, type, register_id, user_id, occurred_at, payload)"
                             " VALUES (?, 'sale.recorded', 'r1', 'u1', ?, ?)");
    for (int sale = 0; sale < 3; ++sale) {
        stored.bind(1, "venta-" + std::to_string(sale));
        // Three sales at 600, 540 and 480 seconds before the present of the fake clock, so each
        // has its own time and all lie in the past.
        stored.bind(2, clock.now().plusSeconds(-600 + sale * 60).toIso().toStdString());
        stored.bind(3, R"({"lines":[{"productId":"p-zana","quantity":1,"unitPrice":1500}],)"
                       R"("payments":[{"method":"cash","amount":1500}],"total":1500})");
        stored.exec();
        // A statement that has run must be reset before it can run again. The bindings survive a
        // reset, and the loop sets all three anew on each pass.
        stored.reset();
    }
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
    ASSERT_NE(screen, nullptr);
    // Reads the order from the grid's model at the moment of the call, so it can be polled while
    // the grid is being redrawn.
    const auto shownIds = [screen] {
        QStringList ids;
        for (const Product &product : screen->catalogue()->grid()->model().products()) {
            ids << product.id;
        }
        return ids;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return reg->intelligence().isLoaded(); }, 5000));
    // Being loaded does not yet mean being drawn, so the grid gets another two seconds. value(0)
    // gives an empty string for an empty list, where at(0) would be out of range.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownIds().value(0) == QStringLiteral("p-zana"); }, 2000))
        << shownIds().join(QLatin1Char(' ')).toStdString();
}

// A product of the starter catalogue, in "Lácteos", seeded without a price as a new shop gets it.
Product seededStarter(Register &reg, const char *description)
{
    // Returns the first unpriced product, so it counts on the register having no other one. The
    // price is left out because the tests are about giving it.
    reg.catalog().seedUnpriced(
        {{QStringLiteral("7501055300"), QString::fromUtf8(description), QString::fromUtf8("Lácteos"), {}}});
    return reg.catalog().unpricedBase().front();
}

// Productos over the sale screen, opened with its key.
ProductsModuleScreen *openedProducts(RegisterShell *shell)
{
    auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
    if (screen == nullptr) {
        return nullptr;
    }
    // The helpers outside the fixture reach press() and tap() through its name; both are static,
    // so no fixture object is needed.
    ShellWiringTest::press(Qt::Key_F4);
    // Null when the shell is not selling or the page did not open, so callers assert before they
    // use it.
    return screen->findChild<ProductsModuleScreen *>();
}

// The card of a product on the sale screen's grid as it stands now; none while it is not on show.
std::optional<CatalogueGridModel::Card> shownCard(QWidget &window, const QString &productId)
{
    // A window can hold more than one grid, hence the check for visibility. The card is returned
    // by value, so it stays usable after the grid has been redrawn, though it then shows the state
    // at the time of the call.
    for (CatalogueGrid *grid : window.findChildren<CatalogueGrid *>()) {
        const std::vector<Product> &products = grid->model().products();
        for (int row = 0; row < static_cast<int>(products.size()); ++row) {
            if (grid->isVisible() && products.at(static_cast<std::size_t>(row)).id == productId) {
                return grid->model().card(row);
            }
        }
    }
    return std::nullopt;
}

// Opens the product in the Productos drawer, types the price and saves.
void priceInTheDrawer(QWidget &window, ProductsModuleScreen &products, const Product &product,
                      const char *price)
{
    // The drawer builds its controls when it opens, and the events are processed before its tabs
    // are looked for.
    products.openDrawer(product);
    QCoreApplication::processEvents();
    ShellWiringTest::tap(window, "drawer-tab-price");
    auto *field = window.findChild<QLineEdit *>(QStringLiteral("drawer-precio"));
    ASSERT_NE(field, nullptr);
    // The price is typed without clearing the field first, which fits the callers: they pass a
    // starter product that has no price yet.
    QTest::keyClicks(field, QString::fromLatin1(price));
    ShellWiringTest::tap(window, "drawer-guardar");
}

// What Productos changes shows on the sale screen's grid when the cashier goes back to selling.
TEST_F(ShellWiringTest, productsCreatedOrPricedInProductosShowInTheSaleGrid)
{
    // Covers both ways a product becomes sellable: one that is created and one that was already in
    // the catalogue but had no price.
    const Product starter = seededStarter(*reg, "Crema ácida 200 g");
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
    ASSERT_NE(screen, nullptr);
    // Looks for the id and the price together, since a product shown with an old price would be
    // just as wrong as one not shown.
    const auto gridShows = [screen](const QString &id, qint64 price) {
        const std::vector<Product> &shown = screen->catalogue()->grid()->model().products();
        return std::any_of(shown.begin(), shown.end(), [&](const Product &product) {
            return product.id == id && product.price == price;
        });
    };
    // Establishes the starting point. Without it the last check could pass on a grid that showed
    // the product all along.
    ASSERT_FALSE(gridShows(starter.id, 1850));

    press(Qt::Key_F4);
    auto *products = screen->findChild<ProductsModuleScreen *>();
    ASSERT_NE(products, nullptr);
    tap(window, "products-new");
    for (const auto &[key, text] :
         {std::pair{"product-form-code", "7509"}, std::pair{"product-form-description", "Refresco 2 L"},
          std::pair{"product-form-price", "35"}}) {
        // Keeps the last visible field of that key; a hidden copy is passed over, because typing
        // into it would go nowhere.
        QLineEdit *edit = nullptr;
        for (auto *found : window.findChildren<QLineEdit *>(QString::fromLatin1(key))) {
            edit = found->isVisible() ? found : edit;
        }
        ASSERT_NE(edit, nullptr) << key;
        QTest::keyClicks(edit, QString::fromUtf8(text));
    }
    tap(window, "product-form-save");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return reg->catalog().findByCode(QStringLiteral("7509")).has_value(); }, 5000));
    // The id is given when the product is saved, so it has to be read back through the code.
    const QString created = reg->catalog().findByCode(QStringLiteral("7509"))->id;

    priceInTheDrawer(window, *products, starter, "18.50");
    ASSERT_TRUE(QTest::qWaitFor([&] { return reg->catalog().findById(starter.id)->price == 1850; }, 5000));
    // F1 goes back to the sale. If the closed drawer left no focus widget behind, the key is sent
    // to the products page itself.
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : products,
                    Qt::Key_F1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->sectionOpen(); }, 3000));
    // Both products have to be in the grid at the same moment: 35 was typed for the new one and
    // gives 3500, 18.50 for the starter gives 1850.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return gridShows(created, 3500) && gridShows(starter.id, 1850); }, 3000));
    sheet(window, QStringLiteral("shell-grid-after-products"));
}

// A starter product priced in the drawer keeps what it came with, and its empty note shows nothing
// that could pass for a stored one.
TEST_F(ShellWiringTest, aStarterProductPricedInTheDrawerKeepsItsDepartmentAndNote)
{
    const Product starter = seededStarter(*reg, "Leche entera 1 L");
    QWidget window;
    ProductsModuleScreen *products = openedProducts(sellingAs(window, owner));
    ASSERT_NE(products, nullptr);
    priceInTheDrawer(window, *products, starter, "26");
    // 26 typed without decimals is 26.00, stored as 2600.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reg->catalog().findById(starter.id)->price == 2600; }, 5000));
    const Product saved = *reg->catalog().findById(starter.id);
    EXPECT_EQ(saved.department, QString::fromUtf8("Lácteos"));
    // The note must be absent and not an empty text: saving an untouched field does not turn "no
    // note" into a note.
    EXPECT_EQ(saved.note, std::nullopt);
    ASSERT_NE(products->drawer(), nullptr);
    EXPECT_EQ(products->drawer()->fields().department, QString::fromUtf8("Lácteos"));
    tap(window, "drawer-tab-general");
    auto *note = window.findChild<QLineEdit *>(QStringLiteral("drawer-nota"));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), QString());
    EXPECT_EQ(note->placeholderText(), QString());
    sheet(window, QStringLiteral("shell-drawer-starter-priced-1280"));
    // The narrow layout is drawn here for its picture alone, with no checks, so the step is
    // skipped when no folder for sheets is set.
    if (!sheetsFolder().isEmpty()) {
        window.resize(500, 800);
        window.findChild<RegisterShell *>()->resize(window.size());
        QCoreApplication::processEvents();
        // Opens the drawer again with the saved product, so the picture shows the new width and
        // the new price.
        products->openDrawer(saved);
        QCoreApplication::processEvents();
        sheet(window, QStringLiteral("shell-drawer-starter-priced-500"));
    }
}

// Goods received from the drawer show at once in the drawer and in the list beside it.
TEST_F(ShellWiringTest, aStockEntryInTheDrawerShowsInTheProductsList)
{
    // Four pieces to start with. The entry below adds 12 to them, so the result of 16 also shows
    // that an entry adds to the stock and does not replace it.
    reg->stock().adjust(QStringLiteral("p-leche"), 4);
    QWidget window;
    ProductsModuleScreen *products = openedProducts(sellingAs(window, owner));
    ASSERT_NE(products, nullptr);
    const auto listed = [&window] {
        auto *line = window.findChild<LTextLabel *>(QStringLiteral("existencia-p-leche"));
        return line != nullptr ? line->text() : QString();
    };
    // The space after the number is part of the check: "4 " cannot be matched by 40 or 41 at the
    // start of the line.
    ASSERT_TRUE(listed().startsWith(QStringLiteral("4 "))) << listed().toStdString();
    products->openDrawer(*reg->catalog().findById(QStringLiteral("p-leche")));
    QCoreApplication::processEvents();
    tap(window, "drawer-tab-stock");
    tap(window, "drawer-recibir");
    // The drawer's button opens a second dialog for the quantity; its confirm button coming into
    // view is the sign that it can be typed into.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogShown(window, QStringLiteral("registrar")); }, 5000));
    auto *quantity = window.findChild<QLineEdit *>(QStringLiteral("cantidad"));
    ASSERT_NE(quantity, nullptr);
    quantity->setFocus();
    QTest::keyClicks(quantity, QStringLiteral("12"));
    tap(window, "registrar");
    // The store is checked first and the list afterwards, so a failure tells whether the entry was
    // not recorded or merely not shown.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return reg->stock().quantity(QStringLiteral("p-leche")) == 16; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed().startsWith(QStringLiteral("16 ")); }, 3000))
        << listed().toStdString();
    auto *inStore = window.findChild<LTextLabel *>(QStringLiteral("drawer-en-tienda"));
    ASSERT_NE(inStore, nullptr);
    // The drawer has its own figure for what is in the store, written as a bare number without a
    // unit.
    EXPECT_EQ(inStore->text(), QStringLiteral("16"));
    sheet(window, QStringLiteral("shell-products-after-stock-entry"));
}

// A stock-out is told only where stock is counted: with inventory off neither a product nor a kit
// carries "Sin existencia", while with it on a priced product with none does.
TEST_F(ShellWiringTest, productsShowAStockOutOnlyWhileInventoryIsKept)
{
    const ProductDraft basket = basketOfTwoMilks();
    // A new window on each pass, so the screens are built under that setting and the searches
    // cannot find widgets from the pass before.
    for (const bool inventory : {true, false}) {
        SCOPED_TRACE(inventory ? "inventory on" : "inventory off");
        BusinessSettings settings = *reg->settings().read();
        settings.inventoryEnabled = inventory;
        reg->settings().save(settings);
        QWidget window;
        ProductsModuleScreen *products = openedProducts(sellingAs(window, owner));
        ASSERT_NE(products, nullptr);
        QCoreApplication::processEvents();
        sheet(window, QStringLiteral("shell-products-inventory-%1").arg(inventory ? "on" : "off"));
        // Neither has stock: no milk was ever entered, and a basket needs two of them. Both should
        // therefore be told as out of stock whenever stock is counted.
        for (const QString &id : {QStringLiteral("p-leche"), basket.id}) {
            SCOPED_TRACE(id.toStdString());
            auto *cell = window.findChild<QWidget *>(QStringLiteral("si-celda-") + id);
            ASSERT_NE(cell, nullptr) << "the table shows its suggestion column at this width";
            // An equality, not two branches: with inventory on the hint must be there, with it off
            // it must not.
            EXPECT_EQ(cell->toolTip() == QStringLiteral("Sin existencia"), inventory)
                << cell->toolTip().toStdString();
            auto *detail = window.findChild<LTextLabel *>(QStringLiteral("existencia-") + id);
            ASSERT_NE(detail, nullptr);
            // With inventory off the line must not start with a zero either, since that would
            // state a stock nobody keeps.
            EXPECT_EQ(detail->text().startsWith(QStringLiteral("0 ")), inventory)
                << detail->text().toStdString();
        }
    }
}

// A product saved with "Continuar" goes on to its stock entry; the entry shows in the list at once,
// so nobody enters the same stock twice.
TEST_F(ShellWiringTest, aStockEntryRightAfterANewProductShowsInTheListAtOnce)
{
    // Switched on explicitly, because an entry of stock has a meaning only while stock is counted.
    BusinessSettings settings = *reg->settings().read();
    settings.inventoryEnabled = true;
    reg->settings().save(settings);
    QWidget window;
    ProductsModuleScreen *products = openedProducts(sellingAs(window, owner));
    ASSERT_NE(products, nullptr);
    tap(window, "products-new");
    const std::pair<const char *, const char *> typed[] = {{"product-form-code", "7503"},
                                                           {"product-form-description", "Jabon de barra"},
                                                           {"product-form-price", "18"}};
    for (const auto &[key, text] : typed) {
        auto *field = window.findChild<QLineEdit *>(QString::fromLatin1(key));
        ASSERT_NE(field, nullptr) << key;
        field->setFocus();
        QTest::keyClicks(field, QString::fromUtf8(text));
    }
    // Saves and goes on to the stock entry in one step. The quantity dialog coming up shows that
    // the product was saved, and it is then looked up by its code.
    tap(window, "product-form-continue");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogShown(window, QStringLiteral("registrar")); }, 5000));
    const std::optional<Product> soap = reg->catalog().findByCode(QStringLiteral("7503"));
    ASSERT_TRUE(soap.has_value());
    // Works out the label's key from the id that the save has given, and reads the visible copy;
    // an empty text stands for "not listed".
    const auto listed = [&window, &soap] {
        for (auto *line : window.findChildren<LTextLabel *>(QStringLiteral("existencia-") + soap->id)) {
            if (line->isVisible()) {
                return line->text();
            }
        }
        return QString();
    };
    // The new product is in the list with zero before anything is entered, so the later change to
    // 10 comes from the entry.
    EXPECT_TRUE(listed().startsWith(QStringLiteral("0 "))) << listed().toStdString();
    auto *quantity = window.findChild<QLineEdit *>(QStringLiteral("cantidad"));
    ASSERT_NE(quantity, nullptr);
    quantity->setFocus();
    QTest::keyClicks(quantity, QStringLiteral("10"));
    tap(window, "registrar");
    ASSERT_TRUE(QTest::qWaitFor([&] { return reg->stock().quantity(soap->id) == 10; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed().startsWith(QStringLiteral("10 ")); }, 3000))
        << listed().toStdString();
    sheet(window, QStringLiteral("shell-products-after-new-product-stock"));
}

// Customers and credit are switched on through the helper, because the key for the customer picker
// belongs to that module.
TEST_F(ShellWiringTest, saleKeysOpenTheirDialogs)
{
    QWidget window;
    SaleScreen *screen = sellingWithCredit(window);
    ASSERT_NE(screen, nullptr);
    struct Row
    {
        const char *name;
        Qt::Key key;
        QString dialog;
    };
    const std::vector<Row> rows{
        {"F8 customer picker", Qt::Key_F8, QStringLiteral("cliente-dialogo")},
        {"F11 refund ticket picker", Qt::Key_F11, QStringLiteral("devolucion-dialogo")},
        {"Insert common product", Qt::Key_Insert, QStringLiteral("comun-dialogo")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Puts the focus back on the capture field for each row, so a key does not depend on where
        // the last dialog left it.
        screen->focusCapture();
        press(row.key);
        QTest::qWait(60);
        EXPECT_TRUE(dialogShown(window, row.dialog));
        // A dialog, not a page in the section area.
        EXPECT_FALSE(screen->sectionOpen());
        press(Qt::Key_Escape);
        QTest::qWait(80);
        EXPECT_FALSE(dialogShown(window, row.dialog));
    }
}

// The cards read the register's promotions always and its stock only while inventory is kept.
TEST_F(ShellWiringTest, catalogueCardsShowPromotionsAndStockOnlyWithInventory)
{
    // Two milks for 45.00 instead of twice 25.00, so there is an offer that the card can describe.
    Promotion bundle;
    bundle.id = QStringLiteral("promo-leche");
    bundle.productId = QStringLiteral("p-leche");
    bundle.kind = PromotionKind::bundle;
    bundle.quantity = 2;
    bundle.price = 4500;
    reg->promotions().save(bundle);
    reg->stock().adjust(QStringLiteral("p-leche"), 7);
    const Product milk = *reg->catalog().findById(QStringLiteral("p-leche"));
    for (const bool inventory : {true, false}) {
        SCOPED_TRACE(inventory ? "inventory on" : "inventory off");
        BusinessSettings settings = *reg->settings().read();
        settings.inventoryEnabled = inventory;
        reg->settings().save(settings);
        QWidget window;
        RegisterShell *shell = sellingAs(window, owner);
        auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
        ASSERT_NE(screen, nullptr);
        // The cards get their facts through functions. The reference is read inside the same pass
        // and belongs to that pass's window.
        const CatalogueCardInputs &cards = screen->catalogue()->grid()->model().inputs();
        ASSERT_TRUE(cards.promotionTexts);
        EXPECT_TRUE(cards.promotionTexts(milk).has_value());
        // There are two ways to have no stock: the function is not set at all, or it gives no
        // value. Both end as an empty optional, and the test accepts either.
        std::optional<double> stock;
        if (cards.stock) {
            stock = cards.stock(milk);
        }
        EXPECT_EQ(stock.has_value(), inventory);
        if (stock) {
            EXPECT_DOUBLE_EQ(*stock, 7.0);
        }
    }
}

// The stock on the sale screen's cards follows the inventory switch as soon as the settings save
// it, as Productos does: no capsule while the stock is not kept, the count back once it is again.
TEST_F(ShellWiringTest, theSaleCardsFollowTheInventorySwitchAtOnce)
{
    // Unlike the test before, the window stays open and the setting changes under it.
    reg->stock().adjust(QStringLiteral("p-leche"), 7);
    BusinessSettings settings = *reg->settings().read();
    settings.inventoryEnabled = true;
    reg->settings().save(settings);
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    // The expectation sits inside the lambda, so a card that vanishes during the wait is reported
    // and is not mistaken for a card without a stock capsule.
    const auto cardStock = [&window]() -> std::optional<QString> {
        const std::optional<CatalogueGridModel::Card> card = shownCard(window, QStringLiteral("p-leche"));
        EXPECT_TRUE(card.has_value()) << "the milk's card is on show";
        return card ? card->stock : std::nullopt;
    };
    ASSERT_EQ(cardStock(), stockText(7));
    // Off first and then on again, starting from on, so both directions of the switch are seen by
    // the same window.
    for (const bool inventory : {false, true}) {
        SCOPED_TRACE(inventory ? "switched on again" : "switched off");
        settings.inventoryEnabled = inventory;
        reg->settings().save(settings);
        // What the settings screen's save asks of the shell.
        shell->scheduleRefresh();
        // An empty optional means no capsule on the card, which differs from a capsule that says
        // zero.
        const std::optional<QString> expected = inventory ? std::optional(stockText(7)) : std::nullopt;
        EXPECT_TRUE(QTest::qWaitFor([&] { return cardStock() == expected; }, 2000))
            << cardStock().value_or(QStringLiteral("(no capsule)")).toStdString();
        sheet(window, QStringLiteral("shell-sale-cards-inventory-%1").arg(inventory ? "on" : "off"));
    }
}

// A kit keeps no stock of its own: its row in Productos, its stock-out cell and its card on the sale
// screen count the whole kits its components make, not the kit product's own count that nothing moves.
TEST_F(ShellWiringTest, aKitShowsTheKitsItsComponentsMake)
{
    // The basket product has no stock entered for itself, so a count of five can come from its
    // components alone.
    const ProductDraft basket = basketOfTwoMilks();
    reg->stock().adjust(QStringLiteral("p-leche"), 11);
    BusinessSettings settings = *reg->settings().read();
    settings.inventoryEnabled = true;
    reg->settings().save(settings);
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    const std::optional<CatalogueGridModel::Card> card = shownCard(window, basket.id);
    ASSERT_TRUE(card.has_value()) << "the kit's card is on show";
    EXPECT_EQ(card->stock, stockText(5)) << "eleven milks make five baskets of two";
    // Five baskets are not few. A card that looked at the kit product's own stock of zero would
    // raise the warning here.
    EXPECT_FALSE(card->lowStock);

    ProductsModuleScreen *products = openedProducts(shell);
    ASSERT_NE(products, nullptr);
    QCoreApplication::processEvents();
    auto *detail = window.findChild<LTextLabel *>(QStringLiteral("existencia-") + basket.id);
    ASSERT_NE(detail, nullptr);
    // The list gives the same five as the card on the sale screen, so the two places agree on how
    // many kits can be sold.
    EXPECT_TRUE(detail->text().startsWith(QStringLiteral("5 pzas"))) << detail->text().toStdString();
    auto *cell = window.findChild<QWidget *>(QStringLiteral("si-celda-") + basket.id);
    ASSERT_NE(cell, nullptr) << "the table shows its suggestion column at this width";
    EXPECT_NE(cell->toolTip(), QStringLiteral("Sin existencia"));
    sheet(window, QStringLiteral("shell-products-kit-stock"));
}

// The ticket chosen on F11 goes on to the refund dialog, and the refund leaves the drawer.
TEST_F(ShellWiringTest, theTicketPickedOnF11IsRefundedThroughTheRefundDialog)
{
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    // Provides the ticket to refund: two milks at 2500, paid in cash, 5000 in all. The two checks
    // below make sure the sale is stored and the cart is empty.
    sellTwoMilksInCash(window, *shell, cart, *reg);
    ASSERT_EQ(scalar("SELECT COUNT(*) FROM events WHERE type = 'sale.recorded'"), 1);
    ASSERT_TRUE(cart.lines().empty());

    qobject_cast<SaleScreen *>(shell->currentScreen())->focusCapture();
    press(Qt::Key_F11);
    ASSERT_TRUE(dialogShown(window, QStringLiteral("devolucion-dialogo")));
    // The rows are named devolucion- plus their receipt number. The dialog and its search field
    // start with the same word and have to be excluded by name; with one sale stored, what remains
    // is the one ticket.
    QWidget *ticket = nullptr;
    for (QWidget *row : window.findChildren<QWidget *>()) {
        const QString key = row->objectName();
        if (key.startsWith(QStringLiteral("devolucion-")) && key != QStringLiteral("devolucion-dialogo")
            && key != QStringLiteral("devolucion-buscar") && row->isVisible()) {
            ticket = row;
        }
    }
    ASSERT_NE(ticket, nullptr);
    // Clicks the middle of the row, where its text is, as a cashier would, without relying on a
    // button inside it.
    QTest::mouseClick(ticket, Qt::LeftButton, {}, ticket->rect().center());
    QTest::qWait(120);
    ASSERT_TRUE(dialogShown(window, QStringLiteral("refund-dialog")));
    sheet(window, QStringLiteral("shell-refund"));

    // Takes back the whole quantity of the line, here both milks.
    auto *all = window.findChild<QAbstractButton *>(QStringLiteral("refund-all-p-leche"));
    ASSERT_NE(all, nullptr);
    all->click();
    QTest::qWait(30);
    auto *reason = window.findChild<QLineEdit *>(QStringLiteral("refund-reason"));
    ASSERT_NE(reason, nullptr);
    // A reason is typed before confirming, as the cashier would state why the goods came back.
    QTest::keyClicks(reason, QStringLiteral("Caducada"));
    auto *confirm = window.findChild<QAbstractButton *>(QStringLiteral("refund-confirm"));
    ASSERT_NE(confirm, nullptr);
    confirm->click();
    QTest::qWait(150);
    EXPECT_FALSE(dialogShown(window, QStringLiteral("refund-dialog")));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events WHERE type = 'sale.refunded'"), 1);
    // Money leaving the drawer is stored as a negative amount: two pieces at 2500 make -5000.
    EXPECT_EQ(scalar("SELECT amount FROM cash_journal WHERE kind = 'refund'"), -5000);
}

// Whether a text is drawn whole: as wide and tall as it asks and not clipped by what holds it.
::testing::AssertionResult shownWhole(QWidget *text)
{
    // Returns the reason along with the verdict, so a failed EXPECT_TRUE says which text is too
    // small or clipped. Null and hidden widgets fail first, before anything is measured.
    if (text == nullptr || !text->isVisible()) {
        return ::testing::AssertionFailure() << "not shown";
    }
    const QSize wanted = text->sizeHint();
    // A label smaller than its own size hint has to cut its text. Being larger is fine.
    if (text->width() < wanted.width() || text->height() < wanted.height()) {
        return ::testing::AssertionFailure()
               << qPrintable(text->objectName()) << " is " << text->width() << "x" << text->height()
               << ", needs " << wanted.width() << "x" << wanted.height();
    }
    // A text can have its full size and still be cut off by a scroll area or a parent. Then the
    // bounds of its visible region are smaller than its rectangle, and the comparison fails.
    if (text->visibleRegion().boundingRect() != text->rect()) {
        return ::testing::AssertionFailure() << qPrintable(text->objectName()) << " is clipped";
    }
    return ::testing::AssertionSuccess();
}

// The vertical middle of a widget in the window's coordinates.
int middleOf(QWidget *widget)
{
    // Mapped to the window, so widgets with different parents can be compared with one another.
    return widget->mapTo(widget->window(), widget->rect().center()).y();
}

// The middle of a text's first line, which is drawn from the top of its label however tall it is.
int textMiddleOf(QWidget *text)
{
    // Uses half the hinted height and not half the actual one. If a label with a hint of 20 is
    // stretched to 40 and draws from the top, its line has its middle at 10, while the middle of
    // the widget would be 20.
    return text->mapTo(text->window(), QPoint(0, text->sizeHint().height() / 2)).y();
}

// The ticket chosen on F11 and the refund's line show their texts and amounts whole, level with the
// buttons beside them, on a wide, a middle and a narrow window.
TEST_F(ShellWiringTest, theRefundDialogsShowTheirTicketAndLineWholeAtEveryWidth)
{
    // The register is shared by the three passes, so each adds a sale and the tickets pile up; the
    // query below picks the newest.
    for (const int width : {1280, 800, 500}) {
        SCOPED_TRACE(width);
        QWidget window;
        RegisterShell *shell = sellingAs(window, owner, width);
        // The helper sets a height of 800. The lower 720 is applied afterwards, to the window and
        // to the shell, which does not follow the window by itself.
        window.resize(width, 720);
        shell->resize(window.size());
        sellTwoMilksInCash(window, *shell, cart, *reg);
        qobject_cast<SaleScreen *>(shell->currentScreen())->focusCapture();
        press(Qt::Key_F11);
        ASSERT_TRUE(dialogShown(window, QStringLiteral("devolucion-dialogo")));
        sheet(window, QStringLiteral("refund-picker-%1").arg(width));
        const QString receipt = QString::fromStdString(
            reg->database()
                .connection()
                .execAndGet("SELECT json_extract(payload, '$.receiptNumber') FROM events "
                            "WHERE type = 'sale.recorded' ORDER BY rowid DESC LIMIT 1")
                .getString());
        // The receipt number gives the exact name of the row, so an older ticket from an earlier
        // width is not picked by mistake.
        auto *ticket = window.findChild<QWidget *>(QStringLiteral("devolucion-") + receipt);
        ASSERT_NE(ticket, nullptr);
        auto *title = ticket->findChild<QWidget *>(QStringLiteral("row-title"));
        auto *total = ticket->findChild<QWidget *>(QStringLiteral("ticket-total"));
        ASSERT_TRUE(title && total);
        EXPECT_TRUE(shownWhole(title));
        EXPECT_TRUE(shownWhole(total));
        // Level with each other in the middle of the row, clear of its highlight's edges.
        EXPECT_NEAR(textMiddleOf(title), middleOf(ticket), 2);
        // Two pixels of tolerance allow for rounding when heights are halved.
        EXPECT_NEAR(textMiddleOf(total), middleOf(ticket), 2);
        EXPECT_GE(title->mapTo(ticket, QPoint()).x(), 8);
        // The right edge of the total, mapped into the row. Together with the check before it, at
        // least 8 pixels stay free on both sides.
        EXPECT_LE(total->mapTo(ticket, QPoint(total->width(), 0)).x(), ticket->width() - 8);

        QTest::mouseClick(ticket, Qt::LeftButton, {}, ticket->rect().center());
        QTest::qWait(120);
        ASSERT_TRUE(dialogShown(window, QStringLiteral("refund-dialog")));
        sheet(window, QStringLiteral("refund-dialog-%1").arg(width));
        auto *amount = window.findChild<QWidget *>(QStringLiteral("refund-amount-p-leche"));
        auto *quantity = window.findChild<QWidget *>(QStringLiteral("refund-qty-p-leche"));
        auto *all = window.findChild<QWidget *>(QStringLiteral("refund-all-p-leche"));
        ASSERT_TRUE(amount && quantity && all);
        EXPECT_TRUE(shownWhole(amount));
        EXPECT_TRUE(shownWhole(quantity));
        // The "all" button is the yardstick: the texts of the line have to stand level with it.
        EXPECT_NEAR(textMiddleOf(amount), middleOf(all), 2);
        EXPECT_NEAR(textMiddleOf(quantity), middleOf(all), 2);
        press(Qt::Key_Escape);
    }
}

// On the small screen the refund dialog opens at its top: the first line's name is in sight, not
// scrolled away to bring the reason field up.
TEST_F(ShellWiringTest, theRefundDialogOpensWithItsFirstLineInSightOnTheSmallScreen)
{
    // With the milk these make four lines, more to show on a screen 600 high, so the dialog has
    // something to scroll.
    for (const char *id : {"p-pan", "p-huevo", "p-azucar"}) {
        ProductDraft more;
        more.id = QString::fromLatin1(id);
        // The code is made from the length of the id, which differs for the three: p-pan has 5
        // characters and gets 805, p-huevo gets 807, p-azucar 808.
        more.code = QStringLiteral("80") + QString::number(more.id.size());
        more.description = QStringLiteral("Producto ") + more.id;
        more.price = 1500;
        addProduct(more);
    }
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner, 800);
    // The small screen is 800 by 600; as in the other size tests the shell is resized by hand to
    // match the window.
    window.resize(800, 600);
    shell->resize(window.size());
    auto *wiring = window.findChild<ShellWiring *>();
    ASSERT_NE(wiring, nullptr);
    for (const char *id : {"p-leche", "p-pan", "p-huevo", "p-azucar"}) {
        cart.add(*reg->catalog().findById(QString::fromLatin1(id)), 1);
    }
    Payment cash;
    cash.method = QStringLiteral("cash");
    // Exactly the total of the cart: the milk at 2500 plus three products at 1500 is 7000, so no
    // change is due.
    cash.amount = 7000;
    CheckoutPayment payment;
    payment.payments = {cash};
    payment.print = false;
    // The sale is completed through the checkout directly, without the payment panel, and with
    // printing off. What matters here is that a ticket with four lines exists.
    waitForTask(wiring->checkout(*shell).complete(payment));
    auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(openTheRefundByKeys(window, *screen));
    QTest::qWait(60);
    sheet(window, QStringLiteral("refund-dialog-800x600"));
    auto *first = window.findChild<QWidget *>(QStringLiteral("refund-line-p-leche"));
    ASSERT_NE(first, nullptr);
    // The first label of the line is taken to be the name; the comparison with the product's text
    // confirms it before its visibility is judged.
    auto *name = first->findChild<LTextLabel *>();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("Leche entera 1 L"));
    EXPECT_TRUE(shownWhole(name));
}

// Cash handed back for a refund is a line of the shift's movements, so the lines add up to what the
// drawer holds.
TEST_F(ShellWiringTest, aRefundIsALineOfTheShiftMovementsAndTheLinesAddUp)
{
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    sellTwoMilksInCash(window, *shell, cart, *reg);
    // The number of the only sale, read from the event's payload; it is needed both to find the
    // sale and to recognise its refund line.
    const QString receipt = QString::fromStdString(
        reg->database()
            .connection()
            .execAndGet(
                "SELECT json_extract(payload, '$.receiptNumber') FROM events WHERE type = 'sale.recorded'")
            .getString());
    ShellSaleHistory history = saleHistoryFor(*reg, true);
    const std::optional<SaleRecord> sale = history.history->byReceiptNumber(receipt, 10);
    ASSERT_TRUE(sale);
    // The fake clock does not move by itself. A minute is added so that the refund lies after the
    // sale.
    clock.advanceSeconds(60);
    // One of the two milks comes back for 2500. It is recorded through the history directly, since
    // the subject is the cash page and not the dialog.
    history.history->refund(*sale, {{QStringLiteral("p-leche"), 1, 2500}}, QStringLiteral("Caducada"),
                            SaleAuthoriser{owner.id, owner.name});

    press(Qt::Key_F2);
    const QString refundLine = QStringLiteral("Devolución · Ticket ") + receipt;
    bool listed = false;
    for (const LTextLabel *label : window.findChildren<LTextLabel *>()) {
        listed = listed || (label->isVisible() && label->text() == refundLine);
    }
    EXPECT_TRUE(listed) << refundLine.toStdString();
    sheet(window, QStringLiteral("shell-cash-refund-row"));

    const QString shiftId = reg->shifts().currentOpen()->id;
    qint64 lines = 0;
    // Adds up the cash rows in pesos that are not voided; other tenders and currencies do not lie
    // in this drawer's peso count.
    for (const CashLedgerRow &row : cashLedgerOf(cashStoresOf(*reg), shiftId)) {
        if (row.method == QStringLiteral("Efectivo") && row.currency == QStringLiteral("MXN")
            && !row.voided) {
            lines += row.amount;
        }
    }
    // The float of 50000, plus the sale of 5000, less the refund of 2500, makes 52500.
    EXPECT_EQ(lines, 50000 + 5000 - 2500);
    // The same figure has to come from the register's own balance. If they differ, a movement is
    // missing from the list or counted twice.
    EXPECT_EQ(lines, reg->shifts().balance(shiftId));
}

// The sale screen's product cards and department buttons follow what the event log records while
// it is on show: refunds, voids and goods received move the stock badges, a renamed department
// renames its button; the refund's stock rows say which ticket, who and which event, as the sale's do.
TEST_F(ShellWiringTest, theCatalogueCardsAndDepartmentsFollowTheEventLog)
{
    // Gives the screen a department whose button can be renamed later, and a product whose change
    // redraws the cards.
    ProductDraft rice;
    rice.id = QStringLiteral("p-arroz");
    rice.code = QStringLiteral("7503");
    rice.description = QStringLiteral("Arroz 1 kg");
    rice.department = QStringLiteral("Abarrotes");
    rice.price = 3000;
    rice.cost = 2000;
    addProduct(rice);
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    // No value covers both a card that is not shown and a card without stock, so the milk's card
    // is asserted once before the changes begin.
    const auto cardStock = [&window](const QString &productId) -> std::optional<QString> {
        const std::optional<CatalogueGridModel::Card> card = shownCard(window, productId);
        return card ? card->stock : std::nullopt;
    };
    const QString milk = QStringLiteral("p-leche");
    // Compares the card with whatever the store holds. That proves they agree but not that the
    // number is right, so each step also checks the stored quantity.
    const auto showsStored = [&] {
        return QTest::qWaitFor([&] { return cardStock(milk) == stockText(reg->stock().quantity(milk)); },
                               2000);
    };
    ASSERT_TRUE(cardStock(milk).has_value()) << "the milk's card is on show";
    sellTwoMilksInCash(window, *shell, cart, *reg);
    // Selling without stock is not refused: from zero, two sold milks leave -2.
    ASSERT_EQ(reg->stock().quantity(milk), -2);

    ShellSaleHistory history = saleHistoryFor(*reg, true);
    // Reads the newest sale each time it is called, because a second sale is made further down and
    // that one is voided.
    const auto lastSale = [&] {
        const QString receipt = QString::fromStdString(
            reg->database()
                .connection()
                .execAndGet("SELECT json_extract(payload, '$.receiptNumber') FROM events"
                            " WHERE type = 'sale.recorded' ORDER BY rowid DESC LIMIT 1")
                .getString());
        return *history.history->byReceiptNumber(receipt, 10);
    };
    const SaleRecord first = lastSale();
    clock.advanceSeconds(60);
    // Gives back one milk; the event it returns is kept so its id can be compared with the stock
    // row.
    const Event refund = history.history->refund(first, {{milk, 1, 2500}}, QStringLiteral("Caducada"),
                                                 SaleAuthoriser{owner.id, owner.name});
    EXPECT_TRUE(showsStored()) << "after a refund: " << cardStock(milk).value_or(QString()).toStdString();
    // -2 plus the one returned is -1.
    EXPECT_EQ(reg->stock().quantity(milk), -1);
    // The latest movement of one type as reference, user name and event id. A missing value
    // becomes an empty text, so a gap shows up as a difference in the comparison.
    const auto rowOf = [this](const char *type) {
        SQLite::Statement row(
            reg->database().connection(),
            "SELECT coalesce(reference, ''), coalesce(user_name, ''), coalesce(event_id, '')"
            " FROM stock_movements WHERE type = ? ORDER BY rowid DESC LIMIT 1");
        row.bind(1, type);
        EXPECT_TRUE(row.executeStep());
        return QStringList{QString::fromStdString(row.getColumn(0).getString()),
                           QString::fromStdString(row.getColumn(1).getString()),
                           QString::fromStdString(row.getColumn(2).getString())};
    };
    // The refund's movement names the receipt of the sale, the person who authorised it and the
    // refund event itself, so a stock row can be traced back to its cause.
    EXPECT_EQ(rowOf("refund"), (QStringList{first.receiptNumber, owner.name, refund.id()}));
    EXPECT_EQ(rowOf("sale").at(0), first.receiptNumber) << "the sale's rows name the ticket the same way";

    // Two more milks sold: -1 goes to -3.
    sellTwoMilksInCash(window, *shell, cart, *reg);
    // A change to the catalogue draws the cards anew: they start from the stock after the sale.
    rice.price = 3100;
    // Records the change as an event and applies it to the catalogue through the callback, so the
    // log and the catalogue move together.
    saveProduct(reg->eventLog(), rice, reg->catalog().findById(rice.id), reg->recorder(),
                [this](const Event &event) { reg->catalog().applyProductEvent(event); });
    ASSERT_TRUE(showsStored()) << "after a sale: " << cardStock(milk).value_or(QString()).toStdString();
    ASSERT_EQ(reg->stock().quantity(milk), -3);
    clock.advanceSeconds(60);
    // Voiding takes back the whole second sale, both milks: -3 returns to -1. The first sale with
    // its refund is left alone.
    history.history->voidSale(lastSale(), owner.id, owner.name, QStringLiteral("Error de captura"));
    EXPECT_TRUE(showsStored()) << "after a void: " << cardStock(milk).value_or(QString()).toStdString();
    EXPECT_EQ(reg->stock().quantity(milk), -1);

    // Twelve received on top of -1 make 11.
    recordStockAdjustment(productsStoresOf(*reg), milk,
                          StockAdjustResult{.type = InventoryMovementType::inbound, .quantity = 12});
    EXPECT_TRUE(showsStored()) << "after goods received: "
                               << cardStock(milk).value_or(QString()).toStdString();
    EXPECT_EQ(reg->stock().quantity(milk), 11);

    // The button of the old department has to be there first, or its absence at the end would
    // prove nothing.
    ASSERT_NE(window.findChild<QWidget *>(QStringLiteral("departamento-Abarrotes")), nullptr);
    // The department renamed: its product saved under the new name, as a rename moves it.
    rice.department = QStringLiteral("Granos");
    saveProduct(reg->eventLog(), rice, reg->catalog().findById(rice.id), reg->recorder(),
                [this](const Event &event) { reg->catalog().applyProductEvent(event); });
    // Looks at visible buttons, as a replaced one may still exist for a moment.
    const auto buttonShown = [&window](const char *key) {
        for (const QWidget *found : window.findChildren<QWidget *>(QString::fromLatin1(key))) {
            if (found->isVisible()) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return buttonShown("departamento-Granos"); }, 2000));
    // Asked after the new button has appeared, when the row of departments has been redrawn.
    EXPECT_FALSE(buttonShown("departamento-Abarrotes"));
}

// Both ways to the sales history open the same page in the sale screen's section: the sale tools'
// "Historial de ventas" and the search of the F11 ticket picker.
TEST_F(ShellWiringTest, theSalesHistoryOpensFromTheSaleToolsAndFromTheTicketPicker)
{
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
    ASSERT_NE(screen, nullptr);
    // Used for both ways in and also, negated, to wait until the page is closed in between.
    const auto historyShown = [&window] { return dialogShown(window, QStringLiteral("sales-history")); };

    const std::vector<SaleAction> &tools = screen->inputs().saleTools;
    // Found by its label because that is what the cashier reads in the menu.
    const auto entry = std::find_if(tools.begin(), tools.end(), [](const SaleAction &action) {
        return action.label == QStringLiteral("Historial de ventas");
    });
    ASSERT_NE(entry, tools.end());
    screen->runDetachedAction(*entry);
    ASSERT_TRUE(QTest::qWaitFor(historyShown, 2000));
    EXPECT_TRUE(screen->sectionOpen());
    // The rail marks what is open: no entry of it is the history, so none is marked.
    for (RailTile *tile : window.findChildren<RailTile *>()) {
        EXPECT_FALSE(tile->isVisible() && tile->isSelected())
            << tile->objectName().toStdString() << " is marked";
    }
    sheet(window, QStringLiteral("shell-sales-history"));
    QWidget *page = window.findChild<QWidget *>(QStringLiteral("sales-history"));
    // Falls back to the page itself if nothing has the focus, so Escape is sure to have a target.
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : page,
                    Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !historyShown(); }, 2000));

    screen->focusCapture();
    press(Qt::Key_F11);
    ASSERT_TRUE(dialogShown(window, QStringLiteral("devolucion-dialogo")));
    auto *search = window.findChild<QWidget *>(QStringLiteral("devolucion-buscar"));
    ASSERT_NE(search, nullptr);
    QTest::mouseClick(search, Qt::LeftButton, {}, search->rect().center());
    // The search in the picker leads to a page with the same key, so both ways end at the same
    // screen.
    EXPECT_TRUE(QTest::qWaitFor(historyShown, 2000));
}

// Runs the actions taken from the menus and not their keys, since what counts is that each leads
// to a screen of its own and not to the placeholder.
TEST_F(ShellWiringTest, customersInvoicesPromotionsDepartmentsAndKitsOpenTheirScreens)
{
    QWidget window;
    SaleScreen *screen = sellingWithCredit(window);
    ASSERT_NE(screen, nullptr);
    auto *shell = window.findChild<RegisterShell *>();
    auto *wiring = window.findChild<ShellWiring *>();
    ASSERT_NE(wiring, nullptr);
    // Builds the same lists the shell would show this cashier, from the current settings and the
    // open shift.
    const SaleLists lists =
        wiring->menus(*shell).lists(*shell->facts().settings, owner, shell->facts().openShift);
    std::vector<SaleAction> actions = lists.rail;
    // An entry may be on the rail or among the tools. Joining the lists keeps the test independent
    // of where it is placed.
    actions.insert(actions.end(), lists.tools.begin(), lists.tools.end());
    for (const QString &id :
         {QStringLiteral("customers"), QStringLiteral("invoices"), QStringLiteral("promotions"),
          QStringLiteral("departments"), QStringLiteral("kits")}) {
        SCOPED_TRACE(id.toStdString());
        const auto action = std::find_if(actions.begin(), actions.end(),
                                         [&id](const SaleAction &candidate) { return candidate.id == id; });
        ASSERT_NE(action, actions.end());
        // The action is a task that nobody waits for here; its page shows up during the wait that
        // follows. The list it belongs to stays alive until the end of the test.
        runDetached(action->run(screen, std::nullopt), id);
        QTest::qWait(80);
        ASSERT_TRUE(screen->sectionOpen());
        auto *frame = screen->findChild<ModuleFrame *>(QStringLiteral("module-frame"));
        ASSERT_NE(frame, nullptr);
        EXPECT_NE(frame->page()->objectName(), QStringLiteral("modulo-no-disponible"));
        press(Qt::Key_F1);
        EXPECT_FALSE(screen->sectionOpen());
    }
}

// The rail is a part of the sale screen, so it is searched below the current screen and not below
// the window.
TEST_F(ShellWiringTest, theRailShowsTheSignedInCashierAndTheShift)
{
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    QWidget *rail = shell->currentScreen()->findChild<QWidget *>(QStringLiteral("riel"));
    ASSERT_NE(rail, nullptr);
    QStringList texts;
    // Collected partly for the two checks at the end and partly for the failure message, which
    // then shows what the rail says instead.
    for (const LTextLabel *label : rail->findChildren<LTextLabel *>()) {
        texts << label->text();
    }
    bool named = false;
    for (const QWidget *widget : rail->findChildren<QWidget *>()) {
        // The name is looked for among the accessible names and not the drawn texts, so it may be
        // given to a widget that does not write it out.
        named = named || widget->accessibleName() == QStringLiteral("Ana Ruiz");
    }
    EXPECT_TRUE(named) << texts.join(QStringLiteral(" | ")).toStdString();
    // Neither the text for a missing shift nor a bare question mark may show while a cashier is
    // signed in and a shift is open.
    EXPECT_FALSE(texts.contains(QStringLiteral("Sin turno")));
    EXPECT_FALSE(texts.contains(QStringLiteral("?")));
}

// Changes a setting in the middle of a half-typed code, to show that refreshing the menus does not
// cost the cashier what is already entered.
TEST_F(ShellWiringTest, aModuleSwitchedOffRebuildsTheListsButKeepsTheScreenAndTheTyping)
{
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
    ASSERT_NE(screen, nullptr);
    QLineEdit *capture = captureOf(*shell);
    ASSERT_NE(capture, nullptr);
    QTest::keyClicks(capture, QStringLiteral("75"));
    // Reads the list from the screen's current inputs on each call, so the same question can be
    // asked before and after the refresh.
    const auto onRail = [screen](const char *id) {
        const std::vector<SaleAction> &rail = screen->inputs().railActions;
        return std::any_of(rail.begin(), rail.end(),
                           [id](const SaleAction &action) { return action.id == QLatin1String(id); });
    };
    ASSERT_TRUE(onRail("customers"));

    BusinessSettings settings = *reg->settings().read();
    settings.customersEnabled = false;
    reg->settings().save(settings);
    shell->refresh();
    QTest::qWait(60);
    // The same screen object with the shorter list: its inputs were replaced, not the screen.
    EXPECT_EQ(shell->currentScreen(), screen);
    EXPECT_FALSE(onRail("customers"));
    EXPECT_EQ(captureOf(*shell)->text(), QStringLiteral("75"));

    // F5 is the key of the customers module. Taking the entry off the rail is not enough; its key
    // has to stop working too.
    press(Qt::Key_F5);
    EXPECT_FALSE(screen->sectionOpen()) << "the key of a module switched off opens nothing";
}

// The cashier's own language is in force while they are signed in and is laid over the language of
// the business, which returns at sign-out.
TEST_F(ShellWiringTest, theSignedInCashiersLanguageHoldsUntilSignOut)
{
    QWidget window;
    LocaleController language;
    language.setBusinessLocale(QStringLiteral("es"));
    LocaleScope::attach(window, language);
    // A copy with a language of its own, so the fixture's owner is left as it was.
    Cashier english = owner;
    english.locale = QStringLiteral("en");
    RegisterShell *shell = sellingAs(window, english);
    EXPECT_EQ(language.locale(), QStringLiteral("en"));
    shell->signOut();
    EXPECT_EQ(language.locale(), QStringLiteral("es"));
}

// A network printer whose jobs fail while `failing` is set, as one out of paper.
class OutOfPaperLink final : public PrinterTransport
{
public:
    // Each attempt is noted before it can fail, so the list counts tries and not successes. The
    // exception reaches whoever awaits the task, with the text that the notices show as the
    // reason.
    QCoro::Task<> send(QString, QByteArray bytes) override
    {
        jobs.push_back(bytes);
        if (failing) {
            throw PrinterException(QStringLiteral("Sin papel."));
        }
        co_return;
    }
    // Finds no printers; the tests configure theirs directly.
    QCoro::Task<std::vector<DiscoveredPrinter>> discover() override { co_return {}; }

    std::vector<QByteArray> jobs;
    // Out of paper from the start. Tests that need a working printer clear it first.
    bool failing = true;
};

// The shell with a configured printer and, when a test makes one, an update service.
struct ShellNoticesTest : ShellWiringTest
{
    // The printer takes ownership of the link, and the raw pointer is kept so tests can switch its
    // paper on and read its jobs. It is valid as long as the printer lives. Setting printer here,
    // before a test calls sellingAs(), is what hands it to the shell.
    ShellNoticesTest()
    {
        auto owned = std::make_unique<OutOfPaperLink>();
        link = owned.get();
        thermal =
            networkPrinterOver(std::move(owned), timers, currencies, console, QStringLiteral("10.0.0.9"));
        printer = thermal.get();
    }

    // The texts of the incident banners on the sale screen, in order.
    static QStringList incidentTexts(QWidget &window)
    {
        // Hidden labels are skipped, so a banner that has been withdrawn but not yet deleted does
        // not count.
        QStringList texts;
        for (QLabel *label : window.findChildren<QLabel *>(QStringLiteral("print-incident-text"))) {
            if (label->isVisible()) {
                texts << label->text();
            }
        }
        return texts;
    }

    // Writes a downloaded release 0.9.0 where the update service restores it from at start.
    std::unique_ptr<UpdateService> readyUpdate()
    {
        // The order matters: the service is built first, because it knows where the installer of a
        // release belongs, then the file and the record of it are written. The service is returned
        // without being started, so the caller chooses when the update becomes ready.
        const QString folder = dir.filePath(QStringLiteral("updates"));
        const QByteArray installer("installer of 0.9.0");
        ReleaseInfo release;
        release.platform = QStringLiteral("windows");
        release.version = AppVersion(0, 9, 0);
        release.url = QUrl(QStringLiteral("http://127.0.0.1:9/files/lumaro-0.9.0.exe"));
        // The hash and the size are taken from the very bytes written below, so the record and the
        // file agree.
        release.sha256 =
            QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex());
        release.sizeBytes = installer.size();
        release.notes = QStringLiteral("Cobro más rápido.");
        UpdateService::Parts parts;
        // The running version is older than the stored 0.9.0, so the release counts as an update.
        parts.running = AppVersion(0, 8, 0);
        parts.updatesFolder = folder;
        parts.releases = std::make_unique<HttpReleaseSource>(release.url, timers);
        parts.downloader = std::make_unique<UpdateDownloader>(timers);
        parts.incidents =
            std::make_unique<UpdateIncidentLog>(folder + QStringLiteral("/incidents.log"), clock);
        // The actions handed over do nothing, and the one that takes a program and its arguments
        // simply answers true. No installer starts and the test process does not end.
        parts.installer = std::make_unique<WindowsUpdateInstaller>(
            WindowsUpdateInstaller::BeforeExit{}, [] {},
            [](const QString &, const QStringList &) { return true; },
            QStringLiteral("C:\\Lumaro\\lumaro_app.exe"));
        parts.platform = QStringLiteral("windows");
        auto service = std::make_unique<UpdateService>(std::move(parts), timers);
        QDir().mkpath(folder);
        QFile file(service->fileFor(release));
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns nothing.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(installer);
        file.close();
        Json stored = Json::object();
        // The stored record of the release, which the service reads when it starts. The file alone
        // would not tell it which version it belongs to.
        stored["release"] = release.toJson();
        writeJsonFile(folder + QStringLiteral("/update_state.json"), stored);
        return service;
    }

    // The timers and the console come before the printer that is built with them, so they are
    // destroyed after it.
    FakeTimerFactory timers;
    std::ostringstream console;
    OutOfPaperLink *link = nullptr;
    std::unique_ptr<ThermalPrinter> thermal;
};

// A failed print does not undo a sale: the money has been taken, so the ticket is kept as an
// incident and offered again.
TEST_F(ShellNoticesTest, aTicketThatDidNotPrintWaitsAboveTheSaleUntilItPrints)
{
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    scanMilk(*shell);
    tap(window, "billete-exacto");
    tap(window, "cobrar");
    QTest::qWait(100);

    ASSERT_EQ(scalar("SELECT COUNT(*) FROM events WHERE type = 'sale.recorded'"), 1);
    EXPECT_TRUE(cart.isEmpty()) << "the sale stands though its ticket did not come out";
    // The notice joins three things: the receipt number, the assurance that the sale was charged,
    // and the printer's own reason from the exception.
    ASSERT_EQ(
        incidentTexts(window),
        QStringList{QStringLiteral("El ticket A-000001 no salió (la venta sí quedó cobrada). Sin papel.")});
    sheet(window, QStringLiteral("shell-notice-print-incident"));

    tap(window, "print-incident-retry");
    // The retry fails as well, and there is still one banner: the incident is kept and not
    // doubled.
    ASSERT_EQ(incidentTexts(window).size(), 1) << "a failed retry keeps the banner";
    link->failing = false;
    tap(window, "print-incident-retry");
    EXPECT_TRUE(incidentTexts(window).isEmpty());
    EXPECT_TRUE(thermal->incidents().empty());
    // One job from the charge, one from the failed retry and one from the retry that worked.
    // Comparing the last with the first shows that the ticket was not composed differently the
    // second time.
    ASSERT_EQ(link->jobs.size(), 3u);
    EXPECT_EQ(link->jobs.back(), link->jobs.front()) << "the same ticket, printed at last";
    // Printing again records no second sale.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events WHERE type = 'sale.recorded'"), 1);
}

// The report goes through the function that prints it, without closing a real shift. It tries
// twice by itself and then leaves an incident on the sale screen.
TEST_F(ShellNoticesTest, aCloseReportThatFailsTwiceBecomesAnIncidentTheCashierMayLetGo)
{
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    ShiftCloseReport report;
    report.businessName = QStringLiteral("Abarrotes Lupita");
    report.openedAt = clock.now();
    report.printedAt = QDateTime(QDate(2025, 3, 7), QTime(20, 30));

    // False says that nothing was printed. The shell is passed as a QPointer, which turns null if
    // the shell is deleted while printing is still under way.
    EXPECT_FALSE(waitForTask(printShiftCloseReport(QPointer<RegisterShell>(shell), printer, report)));
    EXPECT_EQ(link->jobs.size(), 2u) << "tried once more before giving up";
    QTest::qWait(60);
    ASSERT_EQ(incidentTexts(window), QStringList{QStringLiteral("El corte no se imprimió: Sin papel.")});
    sheet(window, QStringLiteral("shell-notice-report-incident"));

    tap(window, "print-incident-dismiss");
    EXPECT_TRUE(incidentTexts(window).isEmpty());
    EXPECT_TRUE(thermal->incidents().empty());
    // Still two: dismissing removes the incident without another try.
    EXPECT_EQ(link->jobs.size(), 2u) << "letting it go prints nothing";

    link->failing = false;
    // With paper in the printer the same report goes through and leaves no incident behind.
    EXPECT_TRUE(waitForTask(printShiftCloseReport(QPointer<RegisterShell>(shell), printer, report)));
    EXPECT_TRUE(thermal->incidents().empty());
}

// The service is made before the window, because the shell asks for it through a lambda that
// refers to the local.
TEST_F(ShellNoticesTest, aReadyUpdateShowsItsBannerAboveTheSaleUntilPutOff)
{
    std::unique_ptr<UpdateService> service = readyUpdate();
    updates = [&service] { return service.get(); };
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->findChild<UpdateBanner *>(), nullptr) << "nothing is ready yet";

    // Starting is what restores the stored release, so this is the moment the update becomes
    // ready. No key is pressed between here and the search for the banner.
    waitForTask(service->start());
    QTest::qWait(60);
    ASSERT_EQ(service->state().phase, UpdatePhase::ready);
    auto *banner = screen->findChild<UpdateBanner *>();
    ASSERT_NE(banner, nullptr) << "the banner comes without waiting for a scan";
    EXPECT_TRUE(banner->isVisible());
    auto *title = banner->findChild<QLabel *>(QStringLiteral("update-title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Lumaro 0.9.0 está lista para instalarse"));
    // With a shift open the banner also offers to install when the shift closes.
    EXPECT_NE(banner->findChild<QWidget *>(QStringLiteral("update-at-shift-close")), nullptr)
        << "the shift is open";
    sheet(window, QStringLiteral("shell-notice-update"));

    tap(window, "update-later");
    QTest::qWait(60);
    // Looks for the widget itself and not its visibility: put off, the banner is gone from the
    // screen and not just hidden.
    EXPECT_EQ(screen->findChild<UpdateBanner *>(), nullptr);
}

// Guards against banners that pile up: a redraw must take the old one away when it puts up the new
// one.
TEST_F(ShellNoticesTest, theUpdateBannerStandsOnceThroughResizesAndRefreshes)
{
    std::unique_ptr<UpdateService> service = readyUpdate();
    updates = [&service] { return service.get(); };
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    waitForTask(service->start());
    QTest::qWait(60);
    ASSERT_EQ(service->state().phase, UpdatePhase::ready);
    // Every widget of that name under the window once the retired ones are gone, shown or not.
    const auto standing = [&window](const char *key) {
        // Finishes the deletions that are due before counting, so what is left are widgets meant
        // to stay.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window.findChildren<QWidget *>(QString::fromLatin1(key)).size();
    };
    const auto refresh = [&] {
        // Sends both signals by hand, the service's and the shell's, as would happen when a state
        // changes while the screen is being laid out.
        emit service->stateChanged();
        emit shell->noticesChanged();
        QTest::qWait(30);
    };
    // Goes down to the narrowest layout and back to the first width, since returning to a layout
    // could leave an old copy as easily as leaving it.
    for (const int width : {1280, 800, 500, 1280}) {
        SCOPED_TRACE(width);
        window.resize(width, 800);
        shell->resize(window.size());
        QTest::qWait(60);
        refresh();
        // The banner and its parts are counted one by one, because a banner could stand once while
        // its contents were added twice.
        for (const char *key : {"update-banner", "update-banner-body", "update-title", "update-now"}) {
            EXPECT_EQ(standing(key), 1) << key;
        }
        auto *title = window.findChild<QLabel *>(QStringLiteral("update-title"));
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(title->isVisible());
        sheet(window, QStringLiteral("shell-notice-update-%1").arg(width));
    }
}

// The question whether to print comes before the sale is recorded. A cashier who leaves at that
// point has not sold anything.
TEST_F(ShellNoticesTest, leavingTheSaleScreenDuringThePrintQuestionRecordsNothingAndKeepsTheCart)
{
    // Only the mode for receipts is changed; the rest of the printer's configuration is read first
    // and written back.
    PrinterSettings asking = thermal->settings();
    asking.receiptPrintMode = ReceiptPrintMode::ask;
    thermal->setSettings(asking);
    // The printer works here, so that an empty log is due to the unanswered question and not to a
    // failed print.
    link->failing = false;
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    scanMilk(*shell);
    tap(window, "billete-exacto");
    tap(window, "cobrar");
    // Makes sure the charge has stopped at the question before the screen is taken away under it.
    ASSERT_TRUE(dialogShown(window, QStringLiteral("si-imprimir")));

    shell->signOut();
    QTest::qWait(100);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events WHERE type = 'sale.recorded'"), 0);
    ASSERT_EQ(cart.lines().size(), 1u) << "the cart outlives the screen that asked";

    // The shift is still open and the milk still in the cart, so the same charge can simply be
    // made again.
    shell->signIn(owner);
    QTest::qWait(60);
    tap(window, "billete-exacto");
    tap(window, "cobrar");
    tap(window, "si-imprimir");
    QTest::qWait(100);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM events WHERE type = 'sale.recorded'"), 1);
    EXPECT_TRUE(cart.isEmpty());
    // One job in all: the abandoned charge printed nothing and the completed one printed once.
    EXPECT_EQ(link->jobs.size(), 1u);
}

} // namespace

// Compares two unknown codes in one window. One is in the starter catalogue and shows its
// description; the other is not and shows the plain layout.
TEST_F(ShellWiringTest, anUnknownCodeTheStarterCatalogueKnowsOpensTheKnownLayout)
{
    QTemporaryDir data;
    FakePlatformFolders folders(data.path());
    const DataLocation location(folders);
    // Written under the name the loader looks for in the data folder, as compressed text with one
    // product per line and tabs between its fields.
    QFile file(location.archivo(QStringLiteral("catalogo-abarrotes-mx.tsv.gz")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(gzipBytes("7501000111112\tFrijol bayo\tAbarrotes\t1 kg\n"));
    // Closed before the loader is asked, so the whole content is on disk when it is read.
    file.close();
    FakeTimerFactory timers;
    BaseCatalogLoader loader(QUrl(), location, timers);
    // Captures the loader by reference; it was declared before the window and outlives it.
    starterCatalog = [&loader] { return loader.load(); };

    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    QLineEdit *capture = captureOf(*shell);
    ASSERT_NE(capture, nullptr);
    struct Scan
    {
        const char *code;
        bool known;
    };
    // The known code comes first, so the second pass would also show a description left over from
    // the dialog before.
    for (const Scan &scan : {Scan{"7501000111112", true}, Scan{"7509999", false}}) {
        SCOPED_TRACE(scan.code);
        capture->clear();
        QTest::keyClicks(capture, QString::fromLatin1(scan.code));
        QTest::keyClick(capture, Qt::Key_Return);
        QTest::qWait(120);
        ASSERT_TRUE(dialogShown(window, QStringLiteral("unknown-code-dialog")));
        auto *description = window.findChild<LTextLabel *>(QStringLiteral("unknown-code-description"));
        // The widget may be missing or merely hidden for an unknown code. Both count as "no
        // description", and the null check comes first so that nothing is called on a missing one.
        EXPECT_EQ(description != nullptr && description->isVisible(), scan.known);
        if (scan.known) {
            EXPECT_EQ(description->text(), QStringLiteral("Frijol bayo"));
            sheet(window, QStringLiteral("shell-unknown-code-known"));
        }
        press(Qt::Key_Escape);
        QTest::qWait(80);
        // Knowing the product is not selling it: after Escape the cart is empty in both cases.
        EXPECT_TRUE(cart.lines().empty());
    }
}

namespace {

// The texts the shown widgets under `root` carry, labels and accessible names alike.
QStringList labelTextsUnder(const QWidget &root)
{
    // A widget can add two entries, its text and its accessible name, so the result answers "is
    // this said anywhere" and is not a count. Hidden widgets are left out along with what they
    // say.
    QStringList texts;
    for (const QWidget *widget : root.findChildren<QWidget *>()) {
        if (!widget->isVisible()) {
            continue;
        }
        if (const auto *label = qobject_cast<const LTextLabel *>(widget)) {
            texts << label->text();
        } else if (const auto *plain = qobject_cast<const QLabel *>(widget)) {
            texts << plain->text();
        }
        if (!widget->accessibleName().isEmpty()) {
            texts << widget->accessibleName();
        }
    }
    return texts;
}

// The shown sync indicator of the window, or none.
SyncIndicator *shownSyncIndicator(QWidget &window)
{
    // Looked up anew by its callers, as the rail replaces the indicator when it redraws.
    for (SyncIndicator *indicator : window.findChildren<SyncIndicator *>()) {
        if (indicator->isVisible()) {
            return indicator;
        }
    }
    return nullptr;
}

} // namespace

// A soft drink taxed at 16 % and a customer who owes $120.00: the cart of the running register
// shows the tax its price includes and who the customer is and what they owe.
TEST_F(ShellWiringTest, theCartShowsTheTaxItsPricesIncludeAndTheCustomersNameAndBalance)
{
    // The rate is in hundredths of a percent: 1600 is 16 %. The price of 1800 already includes it.
    ProductDraft soda;
    soda.id = QStringLiteral("p-refresco");
    soda.code = QStringLiteral("7502");
    soda.description = QStringLiteral("Refresco 600 ml");
    soda.price = 1800;
    soda.taxRate = 1600;
    addProduct(soda);
    // Passed along with each event so that the customers' ledger is brought up to date as the
    // event is recorded. It is the step that turns the events below into a name and a balance.
    const auto toLedger = [this](const Event &event) { reg->customers().applyEvent(event); };
    reg->record(EventType::customerSaved,
                Json{{"customerId", "k-rosa"},
                     {"name", "Rosa Méndez"},
                     {"givenNames", "Rosa"},
                     {"surnames", "Méndez"}},
                toLedger);
    // A sale paid wholly on credit: 12000 cents become a debt of $120.00, with no cash involved.
    reg->record(EventType::saleRecorded,
                Json{{"customerId", "k-rosa"},
                     {"receiptNumber", "A-0009"},
                     {"total", 12000},
                     {"payments", Json::array({Json{{"method", "credit"}, {"amount", 12000}}})}},
                toLedger);

    for (const int width : {1280, 500}) {
        SCOPED_TRACE(width);
        QWidget window;
        RegisterShell *shell = sellingAs(window, owner, width);
        auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
        ASSERT_NE(screen, nullptr);
        // The cart is filled directly, not through the screen, so the redraw below makes the
        // screen pick up the product and the customer.
        cart.add(*reg->catalog().findByCode(QStringLiteral("7502")), 1);
        cart.setCustomerId(QStringLiteral("k-rosa"));
        screen->redraw();
        QTest::qWait(50);
        if (width < 800) {
            // On a phone the cart is a bar until it is opened.
            tap(window, "ver-carrito");
        }

        const QStringList texts = labelTextsUnder(*screen);
        // $18.00 with its 16 % inside: 1800 − 1800 / 1.16.
        EXPECT_TRUE(texts.contains(QStringLiteral("IVA incluido"))) << texts.join(u'|').toStdString();
        // 1800 / 1.16 is about 1551.72 without tax, which leaves 248.28 cents of tax, shown as
        // $2.48. Adding 16 % on top of the price would give 2.88 instead.
        EXPECT_TRUE(texts.contains(QStringLiteral("$2.48"))) << texts.join(u'|').toStdString();
        QWidget *customer = screen->findChild<QWidget *>(QStringLiteral("carrito-cliente"));
        ASSERT_NE(customer, nullptr);
        // Narrowed to the customer's part of the cart, so the name and the balance have to stand
        // there and not just somewhere on the screen.
        const QStringList customerTexts = labelTextsUnder(*customer);
        EXPECT_TRUE(customerTexts.contains(QStringLiteral("Rosa Méndez")))
            << customerTexts.join(u'|').toStdString();
        EXPECT_TRUE(customerTexts.contains(QStringLiteral("Saldo $120.00 MXN")))
            << customerTexts.join(u'|').toStdString();
        sheet(window, QStringLiteral("shell-sale-tax-customer-%1").arg(width));
        // The fixture's cart outlives this window, and without clearing it the next width would
        // start with the soda already in it.
        cart.clear();
    }
}

// The rail carries the outbox's state and follows it: a recorded operation waits to go up. Without a
// server nothing ever goes up, and the rail says so where the count would stand.
TEST_F(ShellWiringTest, theRailShowsTheSyncStateAndFollowsTheOutbox)
{
    for (const bool server : {true, false}) {
        SCOPED_TRACE(server ? "with a server" : "without a server");
        // The function does nothing, but the fact that one is set tells the shell that there is a
        // server. An empty function stands for a register without one.
        syncNow = server ? std::function<void()>([] {}) : std::function<void()>();
        QWidget window;
        sellingAs(window, owner);
        SyncIndicator *indicator = shownSyncIndicator(window);
        ASSERT_NE(indicator, nullptr);
        // Before anything has been reported there is no last status, and a default one stands in
        // for it.
        const SyncStatus before = reg->pushSynchronizer().lastStatus().value_or(SyncStatus{});
        EXPECT_EQ(indicator->accessibleName(),
                  server ? sync_indicator_texts::shortLegend(before) : QStringLiteral("Sin servidor"));

        // Recording an event adds to what waits to go up. The id differs between the passes, so
        // the second is a customer of its own.
        reg->record(EventType::customerSaved,
                    Json{{"customerId", server ? "k-luis" : "k-rosa"}, {"name", "Luis"}});
        QTest::qWait(50);
        const std::optional<SyncStatus> after = reg->pushSynchronizer().lastStatus();
        ASSERT_TRUE(after.has_value());
        // Makes sure the status really changed. Otherwise the text before and after would be the
        // same, and an indicator that does not follow would pass.
        ASSERT_NE(*after, before);
        const QString expected =
            server ? sync_indicator_texts::shortLegend(*after) : QStringLiteral("Sin servidor");
        // The rail is rebuilt on a later turn of the event loop: a loaded machine may need several.
        const auto shows = [&] {
            // Stores what it finds in the outer variable, because the rail may have been rebuilt
            // with a new indicator; the checks after the loop use that one and not the pointer
            // from before.
            indicator = shownSyncIndicator(window);
            return indicator != nullptr && indicator->accessibleName() == expected;
        };
        // A hundred turns of 20 ms, about two seconds at most, ending as soon as the text is
        // right.
        for (int turn = 0; turn < 100 && !shows(); ++turn) {
            QTest::qWait(20);
        }
        ASSERT_NE(indicator, nullptr);
        EXPECT_EQ(indicator->accessibleName(), expected);
        // Without a server the hint explains that nothing goes up; with one it must not say so.
        EXPECT_EQ(
            indicator->toolTip().startsWith(QStringLiteral("Sin servidor: nada sube hasta conectar uno")),
            !server)
            << indicator->toolTip().toStdString();
    }
}

// Pausing from the rail asks first; confirmed, the shift's own cashier leaves the ticket waiting.
TEST_F(ShellWiringTest, theRailsExitAsksAndThenSignsOutLeavingTheTicketOnHold)
{
    // Goes through the dialog twice: cancelling must change nothing, and confirming must sign out.
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    scanMilk(*shell);
    ASSERT_FALSE(cart.isEmpty());
    tap(window, "rail-sign-out");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogShown(window, QStringLiteral("salir-cancelar")); }, 2000));
    tap(window, "salir-cancelar");
    // Still selling and with the ticket untouched, so the second attempt starts from the same
    // state.
    EXPECT_EQ(shell->gate(), ShellGate::selling);
    EXPECT_FALSE(cart.isEmpty());

    tap(window, "rail-sign-out");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return dialogShown(window, QStringLiteral("salir-confirmar")); }, 2000));
    tap(window, "salir-confirmar");
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell->gate() == ShellGate::signIn; }, 2000));
    // The cart is empty because its ticket was put on hold, not because it was lost: the list of
    // held sales has it, and one pause of the register is stored.
    EXPECT_TRUE(cart.isEmpty());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM register_pause"), 1);
    EXPECT_EQ(reg->heldSales().list().size(), 1u);
}

// Work the sale screen set going that fails reaches the cashier: the message of a refusal, or a
// plain "did not work" for anything else, never only the log.
TEST_F(ShellWiringTest, aFailureOfDetachedWorkReachesTheCashierInAToast)
{
    // The table needs functions that throw, because the kind of the exception decides what the
    // cashier is told.
    struct Row
    {
        const char *name;
        std::function<void()> fail;
        QString expected;
    };
    // The refusal is written for the cashier and shown as it is. The text of the other exception
    // is technical, so a general message takes its place.
    const Row rows[] = {
        {"a refusal", [] { throw UserError(QStringLiteral("El cajón no abrió.")); },
         QStringLiteral("El cajón no abrió.")},
        {"anything else", [] { throw std::runtime_error("disk I/O error"); },
         QStringLiteral("No se pudo completar. Intenta de nuevo.")},
    };
    QWidget window;
    // Start-up gives the window its overlay, where toasts show.
    LOverlay::install(&window);
    RegisterShell *shell = sellingAs(window, owner);
    auto *screen = qobject_cast<SaleScreen *>(shell->currentScreen());
    ASSERT_NE(screen, nullptr);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SaleAction failing{.id = QStringLiteral("falla"), .label = QStringLiteral("Falla")};
        // The co_return makes the lambda a coroutine, so the exception ends up in the task and
        // surfaces where that task is handled, not at the call of run(). The function that throws
        // is copied into the lambda and does not depend on the table.
        failing.run = [fail = row.fail](QWidget *, std::optional<int>) -> QCoro::Task<> {
            fail();
            co_return;
        };
        screen->runDetachedAction(failing);
        const bool told = QTest::qWaitFor(
            [&] {
                const QList<LToast *> toasts = window.findChildren<LToast *>();
                return std::any_of(toasts.begin(), toasts.end(), [&](const LToast *toast) {
                    // The text and the red tone have to belong to the same toast. Toasts from the
                    // earlier row may still be on show, which is why the list is searched.
                    return toast->message() == row.expected && toast->tone() == LTone::red;
                });
            },
            2000);
        EXPECT_TRUE(told);
    }
}

// A product sold by the kilo set up by keys alone: the unit chosen with Space keeps the focus on
// its pill (it went to the dialog's close button, one Enter from throwing the form away), the
// minimum is typed whole across the form's redraws, and Enter saves it.
TEST_F(ShellWiringTest, aProductByTheKiloIsTypedByKeysAndSavedWithEnter)
{
    BusinessSettings settings = *reg->settings().read();
    settings.inventoryEnabled = true;
    reg->settings().save(settings);
    QWidget window;
    RegisterShell *shell = sellingAs(window, owner);
    ASSERT_NE(qobject_cast<SaleScreen *>(shell->currentScreen()), nullptr);
    keyAtTheWindow(window, Qt::Key_F4);
    // Moves with Tab alone and tells whether the control was reached, so a control that cannot be
    // reached by keys fails here.
    ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("products-new")));
    keyAtTheWindow(window, Qt::Key_Return);
    ASSERT_TRUE(dialogShown(window, QStringLiteral("product-form")));
    EXPECT_EQ(focusedControl(), QStringLiteral("product-form-code")) << "the form opens in its first field";
    typeAtTheWindow(window, QStringLiteral("2001"));
    ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("product-form-description")));
    typeAtTheWindow(window, QStringLiteral("Queso fresco"));

    ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("product-form-unit-kg")));
    keyAtTheWindow(window, Qt::Key_Space);
    EXPECT_EQ(focusedControl(), QStringLiteral("product-form-unit-kg"));
    ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("product-form-price")));
    typeAtTheWindow(window, QStringLiteral("120"));
    // The minimum appears after the unit and the price in the order of the keys, and the focus has
    // survived the redraw that the change of unit set off.
    ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("product-form-min-stock")));
    typeAtTheWindow(window, QStringLiteral("15"));
    EXPECT_EQ(focusedControl(), QStringLiteral("product-form-min-stock"));
    auto *minimum = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(minimum, nullptr);
    // Both digits have to be there. If the form were redrawn after the first one and lost the
    // focus, the field would hold just "1".
    EXPECT_EQ(minimum->text(), QStringLiteral("15"));
    // No value is expected: nothing outside the form may hold the keyboard while the form is open.
    EXPECT_FALSE(outsideTheTopLayer(window).has_value());

    keyAtTheWindow(window, Qt::Key_Return);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return reg->catalog().findByCode(QStringLiteral("2001")).has_value(); }, 5000))
        << "Enter saves the form";
    const Product cheese = *reg->catalog().findByCode(QStringLiteral("2001"));
    EXPECT_EQ(cheese.description, QStringLiteral("Queso fresco"));
    // The unit chosen with the space bar has reached the stored product, along with the price: 120
    // typed gives 12000.
    EXPECT_EQ(cheese.unit, QStringLiteral("kg"));
    EXPECT_EQ(cheese.price, 12000);
}

// Enter on the controls that leave the product form does nothing; F12 saves from anywhere in it.
TEST_F(ShellWiringTest, enterNeverThrowsAwayATypedProductAndF12SavesIt)
{
    // Works on a form that is half filled in, with the price still missing, since that is when a
    // stray Enter would cost the most typing.
    QWidget window;
    sellingAs(window, owner);
    keyAtTheWindow(window, Qt::Key_F4);
    ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("products-new")));
    keyAtTheWindow(window, Qt::Key_Return);
    ASSERT_TRUE(dialogShown(window, QStringLiteral("product-form")));
    typeAtTheWindow(window, QStringLiteral("2002"));
    ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("product-form-description")));
    typeAtTheWindow(window, QStringLiteral("Crema"));
    // Both ways out are tried, the cross of the dialog and the cancel button. Each has the focus
    // when Enter is pressed, and each must leave the form open.
    for (const char *leaving : {"dialog-close", "product-form-cancel"}) {
        SCOPED_TRACE(leaving);
        ASSERT_TRUE(tabAtTheWindowTo(window, QString::fromLatin1(leaving)));
        keyAtTheWindow(window, Qt::Key_Return);
        EXPECT_TRUE(dialogShown(window, QStringLiteral("product-form")));
    }
    ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("product-form-price")));
    typeAtTheWindow(window, QStringLiteral("30"));
    // Pressed in the price field, not on the save button, so it is the key itself that saves. The
    // code and the description typed before the two Enters have to be in what is stored.
    keyAtTheWindow(window, Qt::Key_F12);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return reg->catalog().findByCode(QStringLiteral("2002")).has_value(); }, 5000));
    EXPECT_FALSE(dialogShown(window, QStringLiteral("product-form")));
}

// Every dialog the sale screen opens by its key keeps Tab and Shift+Tab inside it: twenty presses
// each way never reach the sale behind its veil. The refund dialog, reached from the ticket picker
// by keys, holds it the same way.
TEST_F(ShellWiringTest, everyDialogTheSaleOpensKeepsTheKeyboardInside)
{
    QWidget window;
    SaleScreen *screen = sellingWithCredit(window);
    ASSERT_NE(screen, nullptr);
    RegisterShell *shell = window.findChild<RegisterShell *>();
    // The sale gives the ticket picker something to offer. The milk added afterwards leaves a line
    // in the cart for the discount and the note.
    sellTwoMilksInCash(window, *shell, cart, *reg);
    cart.add(*reg->catalog().findById(QStringLiteral("p-leche")), 1);
    QTest::qWait(60);
    struct Row
    {
        const char *name;
        Qt::Key key;
        QString dialog;
    };
    // Where the dialog's name is empty, the test is content that some layer is open on top; for
    // the others the dialog is checked by name as well.
    const std::vector<Row> rows{
        {"F8 customer picker", Qt::Key_F8, QStringLiteral("cliente-dialogo")},
        {"F9 discount", Qt::Key_F9, QString()},
        {"F10 note", Qt::Key_F10, QString()},
        {"F11 refund ticket picker", Qt::Key_F11, QStringLiteral("devolucion-dialogo")},
        {"Insert common product", Qt::Key_Insert, QStringLiteral("comun-dialogo")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        screen->focusCapture();
        keyAtTheWindow(window, row.key);
        ASSERT_NE(LOverlay::of(&window)->topmost(), nullptr) << "a dialog opened";
        if (!row.dialog.isEmpty()) {
            EXPECT_TRUE(dialogShown(window, row.dialog));
        }
        // The helper reports the controls reached outside the top layer, so an empty list is the
        // good result and a failure names the places the focus went to.
        EXPECT_EQ(tabAroundTheTopLayer(window), QStringList());
        keyAtTheWindow(window, Qt::Key_Escape);
        // Waits until no layer is left. Otherwise the next key could go to a dialog that is still
        // closing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return LOverlay::of(&window)->topmost() == nullptr; }, 2000));
    }

    ASSERT_TRUE(openTheRefundByKeys(window, *screen));
    EXPECT_EQ(tabAroundTheTopLayer(window), QStringList());
    // One layer only: the ticket picker has made way for the refund dialog and does not lie
    // underneath it.
    EXPECT_EQ(LOverlay::of(&window)->routes().size(), 1) << "no second picker stacked";
}

// A quantity stepped up by keys in the refund dialog keeps the keyboard on the step: a second Space
// returns a second piece. The keyboard went to the reason, where that Space was typed instead.
TEST_F(ShellWiringTest, aRefundsQuantityIsSteppedByKeysWithTheKeyboardStayingOnTheStep)
{
    // Two milks are sold first, so that the quantity can be stepped up twice.
    QWidget window;
    SaleScreen *screen = sellingWithCredit(window);
    ASSERT_NE(screen, nullptr);
    RegisterShell *shell = window.findChild<RegisterShell *>();
    sellTwoMilksInCash(window, *shell, cart, *reg);
    ASSERT_TRUE(openTheRefundByKeys(window, *screen));
    ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("refund-plus-p-leche")));
    keyAtTheWindow(window, Qt::Key_Space);
    EXPECT_EQ(focusedControl(), QStringLiteral("refund-plus-p-leche"));
    // The first press brings the line to one piece and this one to two. It is sent without moving
    // the focus in between, which is the point of the test.
    keyAtTheWindow(window, Qt::Key_Space);
    auto *reason = window.findChild<QLineEdit *>(QStringLiteral("refund-reason"));
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(reason->text(), QString()) << "nothing was typed into the reason";

    ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("refund-reason")));
    typeAtTheWindow(window, QStringLiteral("Caducada"));
    // Confirms from the reason field, so the refund is done from start to end without the mouse.
    keyAtTheWindow(window, Qt::Key_F12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogShown(window, QStringLiteral("refund-dialog")); }, 3000));
    // Two pieces at 2500. If the second press had been lost, the amount would be -2500.
    EXPECT_EQ(scalar("SELECT amount FROM cash_journal WHERE kind = 'refund'"), -5000) << "both pieces";
}

namespace {

// The first shown control whose key starts so, or none.
QWidget *shownStartingWith(QWidget &window, const QString &prefix)
{
    // For controls whose full key is not known beforehand, such as a list of reasons or weekdays.
    // The order is the one in which the window holds its children.
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        if (widget->objectName().startsWith(prefix) && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// The text of the visible field of that key. If none is shown, a text that no one types comes
// back, so a missing field cannot pass for an empty one.
QString shownFieldText(QWidget &window, const QString &key)
{
    for (auto *edit : window.findChildren<QLineEdit *>(key)) {
        if (edit->isVisible()) {
            return edit->text();
        }
    }
    return QStringLiteral("(sin campo)");
}

} // namespace

// Pages and dialogs that draw their controls anew on a choice keep the keyboard on the control
// chosen, so the next Tab goes on from there and the next typing lands where it is aimed, and what
// is recorded is what was typed. Before, the focus fell to the next control of the window (a field
// typed over without a sign, or the rail's "Cerrar turno").
TEST_F(ShellWiringTest, aChoiceMadeByKeysKeepsTheKeyboardOnItInTheCashAndSupplierForms)
{
    QWidget window;
    sellingAs(window, owner);

    // "Sacar dinero": a reason, then the amount.
    keyAtTheWindow(window, Qt::Key_F2);
    ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("caja-salida")));
    keyAtTheWindow(window, Qt::Key_Return);
    // Whichever reason is offered first will do. Its key ends with the reason itself, which is
    // compared with the stored movement below.
    QWidget *reason = shownStartingWith(window, QStringLiteral("motivo-"));
    ASSERT_NE(reason, nullptr);
    // The name is kept and not the widget: the form is drawn anew once a reason is chosen, and the
    // pointer may then refer to a deleted button.
    const QString reasonKey = reason->objectName();
    ASSERT_TRUE(tabAtTheWindowTo(window, reasonKey));
    keyAtTheWindow(window, Qt::Key_Space);
    // The form redrawn for the reason hands the keyboard to the amount, where typing goes on.
    EXPECT_EQ(focusedControl(), QStringLiteral("monto-movimiento"));
    typeAtTheWindow(window, QStringLiteral("50"));
    EXPECT_EQ(shownFieldText(window, QStringLiteral("monto-movimiento")), QStringLiteral("50"));
    // Enter records what stands on the form: the amount typed after the redraw, for the reason chosen.
    keyAtTheWindow(window, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scalar("SELECT COUNT(*) FROM cash_movements") == 1; }, 3000));
    // 50 typed is 50.00, stored as a positive 5000; the direction is in the type of the movement
    // and not in the sign.
    EXPECT_EQ(scalar("SELECT amount FROM cash_movements WHERE type = 'withdrawal'"), 5000);
    EXPECT_EQ(QStringLiteral("motivo-") + text("SELECT reason FROM cash_movements"), reasonKey);
    // Leaves what the cash page has opened, so that F6 starts from the sale again.
    keyAtTheWindow(window, Qt::Key_Escape);
    keyAtTheWindow(window, Qt::Key_Escape);

    // The supplier form: a visit day chosen after the contact was typed.
    keyAtTheWindow(window, Qt::Key_F6);
    // There are five tabs, so six steps cover a full round. The loop ends as soon as the button
    // for a new supplier is on view.
    for (int i = 0; i < 6 && shownStartingWith(window, QStringLiteral("new-supplier")) == nullptr; ++i) {
        keyAtTheWindow(window, Qt::Key_PageDown, Qt::ControlModifier);
    }
    ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("new-supplier")));
    keyAtTheWindow(window, Qt::Key_Return);
    ASSERT_TRUE(dialogShown(window, QStringLiteral("supplier-form")));
    EXPECT_EQ(focusedControl(), QStringLiteral("supplier-name"));
    typeAtTheWindow(window, QStringLiteral("Lala"));
    ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("supplier-contact")));
    typeAtTheWindow(window, QStringLiteral("Pedro"));
    QWidget *day = shownStartingWith(window, QStringLiteral("weekday-"));
    ASSERT_NE(day, nullptr);
    // Kept by name for the same reason as above; the number of the weekday follows the dash and is
    // read back at the end.
    const QString dayKey = day->objectName();
    ASSERT_TRUE(tabAtTheWindowTo(window, dayKey));
    keyAtTheWindow(window, Qt::Key_Space);
    EXPECT_EQ(focusedControl(), dayKey);
    // A letter typed while the focus is on the day must go nowhere. The contact and the name are
    // read next to show that it landed in neither.
    typeAtTheWindow(window, QStringLiteral("x"));
    EXPECT_EQ(shownFieldText(window, QStringLiteral("supplier-contact")), QStringLiteral("Pedro"));
    EXPECT_EQ(shownFieldText(window, QStringLiteral("supplier-name")), QStringLiteral("Lala"));
    // Typing goes on in a field after the redraw; a code entered in the product search adds its
    // product and leaves the form open; F12 saves all of it.
    ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("supplier-notes")));
    typeAtTheWindow(window, QStringLiteral("Trae crema"));
    ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("supplier-product-search")));
    typeAtTheWindow(window, QStringLiteral("7501"));
    keyAtTheWindow(window, Qt::Key_Return);
    EXPECT_TRUE(dialogShown(window, QStringLiteral("supplier-form")));
    EXPECT_TRUE(reg->suppliers().list().empty()) << "Enter in the search saves nothing yet";
    keyAtTheWindow(window, Qt::Key_F12);
    // Filled in by the condition that is being waited for, so the supplier found there can be
    // examined afterwards without a second search.
    std::optional<Supplier> saved;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const Supplier &supplier : reg->suppliers().list()) {
                if (supplier.name == QStringLiteral("Lala")) {
                    saved = supplier;
                }
            }
            return saved.has_value();
        },
        3000));
    EXPECT_EQ(saved->contact, QStringLiteral("Pedro"));
    EXPECT_EQ(saved->notes, QStringLiteral("Trae crema"));
    // The part after the first dash is the number: weekday-3 would give 3. The stored set has to
    // hold that day and no other.
    EXPECT_EQ(saved->schedule.weekdays, std::set<int>{dayKey.section(u'-', 1).toInt()});
    // The code 7501 typed in the search has become the id of the milk, and it is the supplier's
    // only product.
    EXPECT_EQ(saved->productIds, QStringList{QStringLiteral("p-leche")});
}
