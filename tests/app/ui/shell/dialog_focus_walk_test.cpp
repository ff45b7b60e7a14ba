#include "data/cash/cash_movement_book.h"
#include "data/cashiers/cashier_repository.h"
#include "data/customers/customer_repository.h"
#include "data/customers/customer_service.h"
#include "data/database/app_database.h"
#include "data/departments/department_repository.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "domain/base/json.h"
#include "domain/catalog/product_draft.h"
#include "domain/events/department_events.h"
#include "services/backup_scheduler.h"
#include "services/data_location.h"
#include "session/register.h"
#include "support/chosen_file_selector.h"
#include "support/dairy_supplier.h"
#include "support/fake_timers.h"
#include "support/fixed_platform_folders.h"
#include "support/milk_sale.h"
#include "support/screen_sheet.h"
#include "support/shop_register.h"
#include "support/window_keys.h"
#include "ticket/network_transport.h"
#include "ticket/printer_settings_store.h"
#include "ticket/thermal_printer.h"
#include "ui/design/overlay/l_focus_hold.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_focus_ring.h"
#include "ui/sale/screen/sale_screen.h"
#include "ui/settings/settings_screen.h"
#include "ui/shell/register_shell.h"
#include "ui/shell/shell_screens.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>
#include <tuple>

namespace {

// The shop on its first days with every module on, one customer, one supplier and one more person
// at the register, the owner selling with a shift open: every dialog and side sheet the shell can
// open has what it needs to open.
struct DialogFocusWalk : ::testing::Test, ShopRegister
{
    DialogFocusWalk()
    {
        BusinessSettings settings = *reg->settings().read();
        settings.inventoryEnabled = true;
        settings.customersEnabled = true;
        settings.creditEnabled = true;
        settings.suppliersEnabled = true;
        settings.wholesaleEnabled = true;
        reg->settings().save(settings);
        saveTheDairy(*reg);
        CustomerDraft beto;
        beto.givenNames = QStringLiteral("Beto");
        beto.surnames = QStringLiteral("Lara");
        customer = customerServiceFor(*reg).save(beto).id;
        Department dairyAisle;
        dairyAisle.id = QStringLiteral("d-lacteos");
        dairyAisle.name = QStringLiteral("Lácteos");
        reg->record(EventType::departmentSaved, departmentSavedPayload(dairyAisle),
                    [this](const Event &event) { reg->departments().applyEvent(event); });
        memo = waitForTask(
            reg->cashiers().create(QStringLiteral("Memo"), QStringLiteral("1357"), QStringLiteral("Paz")));
        PrinterTransports transports;
        transports.emplace(PrinterLinkKind::network, std::make_unique<NetworkTransport>());
        printer = std::make_unique<ThermalPrinter>(std::move(transports), timers, currencies, console);
        folders = std::make_unique<FixedPlatformFolders>(dir.filePath(QStringLiteral("support")));
        location = std::make_unique<DataLocation>(*folders);
        backups = BackupScheduler::open(reg->database().connection(), *location, clock, timers);
    }

    // The shell on the window, the owner (or `who`) signed in with a shift open, on the sale.
    SaleScreen *selling(int width = 1280, int height = 800, const Cashier *who = nullptr)
    {
        window.resize(width, height);
        auto *wiring = new ShellWiring(ShellAccount{QStringLiteral("Abarrotes Lupita"),
                                                    QStringLiteral("Mostrador"), QStringLiteral("Centro")},
                                       &window);
        ShellInputs inputs{.reg = *reg, .cart = cart, .printer = printer.get()};
        inputs.printerSettingsPath = dir.filePath(QString::fromLatin1(PrinterSettingsStore::fileName));
        inputs.files = &files;
        inputs.backups = [this] { return backups.get(); };
        inputs.location = location.get();
        inputs.exitProgram = [](int) {};
        inputs.siAutonomy = [](bool) -> QCoro::Task<bool> { co_return true; };
        shell = new RegisterShell(std::move(inputs), wiring->screens(), &window);
        shell->resize(window.size());
        LOverlay::install(&window);
        window.show();
        QApplication::setActiveWindow(&window);
        reg->shifts().open(owner.id, owner.name, 50000);
        shell->signIn(who != nullptr ? *who : owner);
        QTest::qWait(50);
        sale = qobject_cast<SaleScreen *>(shell->currentScreen());
        if (sale != nullptr) {
            sale->focusCapture();
        }
        return sale;
    }

    // The shown control of that key, once it shows.
    QWidget *shown(const QString &key) { return shownIn(window, key); }

    // Opens a module of the sale screen as its entry does.
    void module(const char *id)
    {
        const SaleScreenInputs &given = sale->inputs();
        for (const std::vector<SaleAction> *list :
             {&given.railActions, &given.functionActions, &given.tools, &given.saleTools}) {
            for (const SaleAction &action : *list) {
                if (action.id == QLatin1String(id)) {
                    sale->runDetachedAction(action);
                    QTest::qWait(150);
                    return;
                }
            }
        }
        if (QLatin1String(id) == QLatin1String("settings") && given.settingsAction) {
            sale->runDetachedAction(*given.settingsAction);
            QTest::qWait(150);
            return;
        }
        ADD_FAILURE() << "no entry " << id;
    }

    // The keyboard put on that control, as Tab puts it.
    bool reach(const char *key)
    {
        QWidget *control = shown(QString::fromLatin1(key));
        if (control == nullptr) {
            ADD_FAILURE() << "not shown: " << key;
            return false;
        }
        control->setFocus(Qt::TabFocusReason);
        QTest::qWait(30);
        return QApplication::focusWidget() == control;
    }

    // Reaches the control and presses it with the keyboard's Space.
    void pressKey(const char *key)
    {
        if (reach(key)) {
            keyAtTheWindow(window, Qt::Key_Space);
        }
    }

    Cart cart;
    FakeTimerFactory timers;
    std::ostringstream console;
    std::unique_ptr<ThermalPrinter> printer;
    ChosenFileSelector files;
    std::unique_ptr<FixedPlatformFolders> folders;
    std::unique_ptr<DataLocation> location;
    std::unique_ptr<BackupScheduler> backups;
    QString customer;
    Cashier memo;
    QWidget window;
    RegisterShell *shell = nullptr;
    SaleScreen *sale = nullptr;
};

// One dialog or side sheet: how a person reaches its opener, the opener's key (pressed with Space),
// the layer's key and the control the keyboard must find in it once it opens.
struct Opening
{
    const char *name;
    std::function<void(DialogFocusWalk &)> reachOpener;
    QString opener;
    QString layer;
    QString firstFocus;
    // Side sheets open at the widths where the record's details do not stand beside the list.
    int width = 1280;
};

using Step = std::function<void(DialogFocusWalk &)>;

Step in(const char *id)
{
    return [id](DialogFocusWalk &walk) { walk.module(id); };
}

Step then(const Step &first, const QString &key)
{
    return [first, key](DialogFocusWalk &walk) {
        first(walk);
        walk.pressKey(key.toLatin1().constData());
        QTest::qWait(100);
    };
}

Step inSettings(const char *pane)
{
    return then(in("settings"), pane);
}

// The suppliers module on its tab of that key.
Step inPurchasing(const char *tab)
{
    return then(in("suppliers"), tab);
}

// The sale with a litre of milk in the cart, for the entries that act on the ticket.
Step withMilk(const Step &next)
{
    return [next](DialogFocusWalk &walk) {
        walk.cart.add(*walk.reg->catalog().findById(QStringLiteral("p-leche")), 1);
        QTest::qWait(60);
        next(walk);
    };
}

Step inEquipment(const char *id)
{
    return then(inSettings("settings-open-equipment"), id);
}

// The litre of milk open in Productos' drawer, on the tab of that key.
Step inTheDrawer(const char *tab)
{
    return then(then(in("products"), "producto-p-leche"), tab);
}

// Keys typed at the sale's capture, then Enter, as a scanner or a cashier enters a code.
Step scanned(const char *typed)
{
    return [typed](DialogFocusWalk &walk) {
        typeAtTheWindow(walk.window, QString::fromUtf8(typed));
        keyAtTheWindow(walk.window, Qt::Key_Return);
    };
}

// Keys pressed at the sale one after the other.
Step pressed(std::vector<Qt::Key> keys)
{
    return [keys = std::move(keys)](DialogFocusWalk &walk) {
        for (const Qt::Key key : keys) {
            keyAtTheWindow(walk.window, key);
        }
    };
}

// The sales history, reached from the refund's ticket picker, with its one sale chosen as a tap on
// its row chooses it.
Step onTheSoldTicket()
{
    return [](DialogFocusWalk &walk) {
        then(in("sales_history"), QStringLiteral("devolucion-buscar"))(walk);
        QWidget *row = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (QWidget *found : walk.window.findChildren<QWidget *>()) {
                    if (found->objectName().startsWith(QStringLiteral("sale-row-")) && found->isVisible()) {
                        row = found;
                    }
                }
                return row != nullptr;
            },
            5000));
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        QTest::qWait(100);
    };
}

// A sale of a litre of milk put on hold (a name, Enter), then PageUp for the held sales.
Step onTheHeldSales()
{
    return [](DialogFocusWalk &walk) {
        withMilk(in("hold"))(walk);
        ASSERT_NE(walk.shown(QStringLiteral("hold-dialog")), nullptr);
        typeAtTheWindow(walk.window, QStringLiteral("Mesa"));
        keyAtTheWindow(walk.window, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return walk.cart.isEmpty(); }, 3000));
        walk.sale->focusCapture();
        keyAtTheWindow(walk.window, Qt::Key_PageUp);
    };
}

// Opens each layer as a person does, from the sale, and checks how it holds the keyboard.
void walkThrough(DialogFocusWalk &walk, const std::vector<Opening> &openings)
{
    QWidget &window = walk.window;
    for (const Opening &opening : openings) {
        SCOPED_TRACE(opening.name);
        walk.sale->backToSale();
        if (window.width() != opening.width) {
            window.resize(opening.width, 800);
            walk.shell->resize(window.size());
        }
        QTest::qWait(60);
        walk.sale->focusCapture();
        // A code left in the capture by a dialog closed unanswered is wiped, as the next customer's
        // cashier does: with text there, the capture keeps the editing keys for itself.
        auto *capture = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        for (int typed = 0; capture != nullptr && !capture->text().isEmpty() && typed < 20; ++typed) {
            keyAtTheWindow(window, Qt::Key_Backspace);
        }
        QString opener = opening.opener;
        qsizetype before = layersOver(window);
        if (opener.isEmpty()) {
            // The module's own entry opens it.
            opener = focusedControl();
            opening.reachOpener(walk);
        } else {
            opening.reachOpener(walk);
            before = layersOver(window);
            walk.pressKey(opener.toLatin1().constData());
        }
        const bool opened = QTest::qWaitFor([&] { return layersOver(window) > before; }, 5000);
        EXPECT_TRUE(opened) << "a layer opened";
        if (!opened) {
            continue;
        }
        QTest::qWait(60);
        if (!opening.layer.isEmpty()) {
            EXPECT_NE(walk.shown(opening.layer), nullptr);
        }
        saveSheet(window, QStringLiteral("capa-%1-%2").arg(opener).arg(window.width()));
        expectTheLayerHoldsTheKeyboard(window, opening.firstFocus, opener);
        while (LRoute *left = LOverlay::of(&window)->topmost()) {
            left->close();
            QTest::qWait(30);
        }
    }
}

} // namespace

// Every dialog and side sheet the shell opens, module by module: it opens with the keyboard in its
// first field (its main button when it has none, its cancel when that button destroys, never its
// close control), Tab and Shift+Tab twenty times each stay inside it, and Esc closes it and hands
// the keyboard back to what opened it.
TEST_F(DialogFocusWalk, everyDialogAndSheetOpensOnItsFirstFieldHoldsTheKeyboardAndGivesItBack)
{
    const QString beto = QStringLiteral("cliente-") + customer;
    const std::vector<Opening> openings{
        {"new product", in("products"), "products-new", "product-form", "product-form-code"},
        {"new department", in("departments"), "department-new", "department-dialog", "department-name"},
        // A question whose yes deletes opens on its cancel: an Enter pressed unread deletes nothing.
        {"delete department", in("departments"), "department-delete-0", "department-delete",
         "department-delete-cancel"},
        {"new kit", in("kits"), "kit-new", "kit-dialog", "kit-product-search"},
        {"new customer", in("customers"), "new-customer", "customer-form", "customer-given-names"},
        {"customer sheet", in("customers"), beto, "ficha-cliente", "cliente-editar", 1000},
        {"new supplier", inPurchasing("pestana-suppliers"), "new-supplier", "supplier-form", "supplier-name"},
        {"supplier sheet", inPurchasing("pestana-suppliers"), "proveedor-s-lala", "ficha-proveedor",
         "herramientas-supplier", 1000},
        {"new order", inPurchasing("pestana-orders"), "new-order", "new-order", "order-supplier"},
        {"money in", in("cash"), "caja-entrada", "", "monto-movimiento"},
        {"money out", in("cash"), "caja-salida", "", "monto-movimiento"},
        {"hold the sale", withMilk(in("hold")), "", "hold-dialog", "hold-name-field"},
        {"type the list's path", in("catalog_import"), "import-type-path", "import-path-dialog",
         "import-path-field"},
        {"tax", inSettings("settings-open-business"), "editar-impuesto", "settings-tax-dialog",
         "tax-default-rate"},
        {"contact", inSettings("settings-open-business"), "editar-contacto", "settings-contact-dialog",
         "business-phone"},
        {"business", inSettings("settings-open-business"), "editar-negocio", "settings-business-dialog",
         "business-tax-id"},
        {"logo", inSettings("settings-open-business"), "editar-logo", "settings-logo-dialog",
         "business-logo-choose"},
        {"language", inSettings("settings-open-business"), "editar-idioma", "settings-language-dialog",
         "lang-es"},
        {"currencies", inSettings("settings-open-money"), "editar-divisas", "settings-currency-dialog",
         "currency-primary-MXN"},
        {"payments", inSettings("settings-open-money"), "editar-pagos", "settings-payments-dialog",
         "pay-card"},
        {"new person", then(inSettings("settings-open-about"), "settings-staff"), "staff-add", "staff-editor",
         "staff-name"},
        {"backup to a folder", inEquipment("equipo-backups"), "backup-manual", "", "backup-password"},
        {"wipe", inEquipment("equipo-backups"), "wipe-data", "wipe-confirm", "wipe-word"},
    };
    ASSERT_NE(selling(), nullptr);
    walkThrough(*this, openings);
}

// The layers of the shop's other modules: labels, Panorama, the suggestions, the services sold at
// the counter and a product's drawer with the dialogs it opens over itself.
TEST_F(DialogFocusWalk, theOtherModulesLayersHoldTheKeyboardTheSameWay)
{
    const std::vector<Opening> openings{
        {"codes for the labels", then(in("labels"), "label-check-p-leche"), "labels-assign",
         "labels-assign-dialog", "labels-assign-confirm"},
        {"how the labels look", in("labels"), "labels-preview", "labels-preview-sheet",
         "labels-to-ticket-printer", 560},
        {"export the figures", in("reports"), "reports-export", "export-menu", "export-xlsx"},
        {"autonomous handling", in("intelligence"), "si-autonomo", "", "si-autonomo-confirmar"},
        // Without a server the services screens say so and offer no try that cannot go through; a
        // page never opens on its way back, so the layer itself holds the keyboard: Esc leaves and
        // Tab reaches "Volver".
        {"top-ups", in("topups"), "", "", "l-route"},
        {"bill payments", in("bill_payments"), "", "", "l-route"},
        {"price checker", in("price_checker"), "", "", "price-checker-input"},
        {"receive stock", inTheDrawer("drawer-tab-stock"), "drawer-recibir", "ajuste-inventario", "cantidad"},
        {"deactivate", inTheDrawer("drawer-tab-general"), "drawer-desactivar", "", "confirmar-desactivar"},
        {"order from the supplier", inTheDrawer("drawer-tab-suppliers"), "pedir-s-lala", "nueva-orden",
         "orden-cantidad"},
        {"unlink the supplier", inTheDrawer("drawer-tab-suppliers"), "quitar-proveedor-s-lala", "",
         "confirmar-quitar-proveedor"},
        {"new supplier from the drawer", inTheDrawer("drawer-tab-suppliers"), "drawer-nuevo-proveedor",
         "supplier-form", "supplier-name"},
        {"new promotion", inTheDrawer("drawer-tab-promos"), "drawer-promociones", "promocion-ventana",
         "promo-quantity"},
    };
    ASSERT_NE(selling(), nullptr);
    walkThrough(*this, openings);
}

// The dialogs of the counter (weight, an amount of a loose product, a line's price, the held
// sales) and of the back office (a customer's payment, goods received, a person's PIN) hold
// the keyboard as every other layer does.
TEST_F(DialogFocusWalk, theCountersAndTheBackOfficesDialogsHoldTheKeyboardTheSameWay)
{
    ProductDraft cheese;
    cheese.id = QStringLiteral("p-queso");
    cheese.code = QStringLiteral("7502");
    cheese.description = QStringLiteral("Queso Oaxaca");
    cheese.unit = QStringLiteral("kg");
    cheese.price = 16000;
    addProduct(cheese);
    // Beto owes a credit sale, so his sheet offers to pay it.
    CustomerRepository &ledger = customerServiceFor(*reg).repository();
    reg->record(EventType::saleRecorded,
                Json{{"customerId", customer.toStdString()},
                     {"receiptNumber", "A-9"},
                     {"total", 3000},
                     {"payments", Json::array({Json{{"method", "credit"}, {"amount", 3000}}})}},
                [&ledger](const Event &event) { ledger.applyEvent(event); });
    const QString beto = QStringLiteral("cliente-") + customer;
    const std::vector<Opening> openings{
        {"weight", scanned("7502"), "", "weight-dialog", "weight-field"},
        {"amount of a loose product", scanned("$50*7502"), "", "amount-sale", "amount-sale-field"},
        {"change a line's price", withMilk(pressed({Qt::Key_Up, Qt::Key_PageDown})), "", "cambiar-precio",
         "precio-nuevo"},
        {"held sales", onTheHeldSales(), "", "held-sales-panel", "held-sales-list"},
        {"goods received", inPurchasing("pestana-receipts"), "recibir-mercancia", "recibir-mercancia-dialogo",
         "recibir-de-s-lala"},
        {"a person's PIN", then(inSettings("settings-open-about"), "settings-staff"),
         "staff-change-pin-" + memo.id, "staff-pin-dialog", "staff-new-pin"},
        {"a customer's payment", then(in("customers"), beto), "pay-" + customer, "credit-payment-dialog",
         "abono-importe", 1000},
    };
    ASSERT_NE(selling(), nullptr);
    walkThrough(*this, openings);
}

// Compras › Pedidos with one order and other modules, each by Tab once round the window: every stop
// shows that it holds the keyboard (the window looks different with the focus taken off it), so no
// Tab lands where nobody can see it.
TEST_F(DialogFocusWalk, everyTabStopOfAModuleShowsItHoldsTheKeyboard)
{
    LFocusRing ring;
    orderMilkFromTheDairy(*reg);
    const std::vector<std::pair<const char *, Step>> modules{
        {"orders", inPurchasing("pestana-orders")},
        {"cash", in("cash")},
        {"customers", in("customers")},
        {"staff", then(inSettings("settings-open-about"), "settings-staff")},
    };
    ASSERT_NE(selling(), nullptr);
    for (const auto &[name, reachModule] : modules) {
        SCOPED_TRACE(name);
        sale->backToSale();
        QTest::qWait(60);
        reachModule(*this);
        QStringList walked;
        QStringList unseen;
        for (int i = 0; i < 40; ++i) {
            keyAtTheWindow(window, Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            if (walked.contains(focus->objectName())) {
                break;
            }
            walked << focus->objectName();
            const QImage held = window.grab().toImage();
            focus->clearFocus();
            if (window.grab().toImage() == held) {
                unseen << focus->objectName();
            }
            focus->setFocus(Qt::TabFocusReason);
            QTest::qWait(20);
        }
        EXPECT_GT(walked.size(), 3) << walked.join(u',').toStdString();
        EXPECT_EQ(unseen, QStringList()) << walked.join(u',').toStdString();
    }
}

// An order's "Enviar" dialog with its channel chosen by keys: the dialog is drawn anew for the
// channel and the keyboard stays on the chosen one ("Impresa" left it on the dialog's close button,
// one Enter from closing it), Tab stays inside, and a channel that asks for a recipient takes the
// typing in its field.
TEST_F(DialogFocusWalk, anOrdersChannelChosenByKeysKeepsTheKeyboardInTheSendDialog)
{
    const PurchaseOrder order = orderMilkFromTheDairy(*reg);
    ASSERT_NE(selling(), nullptr);
    inPurchasing("pestana-orders")(*this);
    const QString send = QStringLiteral("send-") + order.number;
    ASSERT_TRUE(tabAtTheWindowTo(window, send));
    keyAtTheWindow(window, Qt::Key_Return);
    ASSERT_NE(shown(QStringLiteral("send-order")), nullptr);
    for (const char *via : {"via-printed", "via-whatsapp"}) {
        SCOPED_TRACE(via);
        ASSERT_TRUE(tabAtTheWindowTo(window, QString::fromLatin1(via)));
        keyAtTheWindow(window, Qt::Key_Space);
        EXPECT_EQ(focusedControl(), QLatin1String(via) == QLatin1String("via-whatsapp")
                                        ? QStringLiteral("send-to")
                                        : QString::fromLatin1(via));
        EXPECT_EQ(tabAroundTheTopLayer(window), QStringList());
    }
    ASSERT_TRUE(tabAtTheWindowTo(window, QStringLiteral("send-to")));
    keyAtTheWindow(window, Qt::Key_End);
    typeAtTheWindow(window, QStringLiteral("55"));
    auto *recipient = qobject_cast<QLineEdit *>(shown(QStringLiteral("send-to")));
    ASSERT_NE(recipient, nullptr);
    EXPECT_TRUE(recipient->text().endsWith(QStringLiteral("55"))) << recipient->text().toStdString();
    EXPECT_EQ(focusedControl(), QStringLiteral("send-to"));
}

// F2 opens Turno with the keyboard on a control a person can see, its first action, ringed; the
// page once held it on itself, where nothing showed it. Enter there opens what the button says.
TEST_F(DialogFocusWalk, theShiftScreenOpensOnAControlThatShowsItHoldsTheKeyboard)
{
    LFocusRing ring;
    ASSERT_NE(selling(), nullptr);
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening == 0 ? "first opening" : "after going back to the sale");
        keyAtTheWindow(window, Qt::Key_F2);
        QTest::qWait(100);
        ASSERT_EQ(sale->section(), QStringLiteral("cash"));
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus->objectName(), QStringLiteral("caja-entrada"));
        EXPECT_TRUE(LFocusRing::isShownOn(focus));
        keyAtTheWindow(window, Qt::Key_F1);
        QTest::qWait(100);
    }
    keyAtTheWindow(window, Qt::Key_F2);
    QTest::qWait(100);
    keyAtTheWindow(window, Qt::Key_Return);
    QTest::qWait(100);
    EXPECT_TRUE(layersOver(window) > 0) << "Enter on the first action opens the deposit form";
}

// A page opened as a whole screen opens with the keyboard on its first field or choice, ringed, as a
// layer does: Respaldos and the printer page opened with nothing shown and the first Tab went to
// the way back.
TEST_F(DialogFocusWalk, aPageOpenedWholeOpensOnItsFirstChoiceRinged)
{
    LFocusRing ring;
    const std::vector<std::pair<const char *, Step>> pages{
        {"backups from the tools", in("backups")},
        {"backups from the equipment", inEquipment("equipo-backups")},
        {"printer", inSettings("settings-open-equipment")},
        {"scale", in("scale")},
        {"partial count", in("partial_count")},
        {"labels", in("labels")},
        {"staff", then(inSettings("settings-open-about"), "settings-staff")},
    };
    ASSERT_NE(selling(), nullptr);
    for (const auto &[name, reachPage] : pages) {
        SCOPED_TRACE(name);
        sale->backToSale();
        QTest::qWait(60);
        sale->focusCapture();
        reachPage(*this);
        if (QLatin1String(name) == QLatin1String("printer")) {
            pressKey("settings-printer");
            ASSERT_NE(shown(QStringLiteral("printer-settings")), nullptr);
        }
        QTest::qWait(150);
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        saveSheet(window, QStringLiteral("pagina-entera-%1").arg(focus->objectName()));
        EXPECT_FALSE(LFocusHold::isLeaving(focus)) << focus->objectName().toStdString();
        EXPECT_TRUE(LFocusHold::takesText(focus) || LFocusRing::isShownOn(focus))
            << focus->objectName().toStdString() << " does not show that it holds the keyboard";
        EXPECT_NE(qobject_cast<SaleScreen *>(focus), sale);
        EXPECT_FALSE(sale->isAncestorOf(focus) && focus->objectName() == QStringLiteral("captura"))
            << "the keyboard left the sale for the page";
    }
}

// Every form saves with F12 wherever the keyboard is in it and with Enter in any of its fields, as
// the product form does; Enter on its cancel does nothing, so typed work is never thrown away. The
// person's and the customer's forms took neither F12 nor Enter in every field; the supplier's took
// no F12.
TEST_F(DialogFocusWalk, everyFormSavesOnF12AndOnEnterInAFieldAndKeepsItsTypingOnEnterAtCancel)
{
    using Typing = std::vector<std::pair<const char *, QString>>;
    struct Form
    {
        const char *name;
        Step reachOpener;
        const char *opener;
        const char *layer;
        const char *cancel;
        // What is typed where, for a new person or customer each time: its name comes first.
        std::function<Typing(int round)> typing;
        // The field Enter is pressed in.
        const char *enterIn;
        std::function<bool(DialogFocusWalk &, const QString &name)> saved;
    };
    const auto personNamed = [](DialogFocusWalk &walk, const QString &name) {
        const std::vector<Cashier> people = walk.reg->cashiers().list(IncludeInactive::yes);
        return std::any_of(people.begin(), people.end(),
                           [&name](const Cashier &person) { return person.name.startsWith(name); });
    };
    const auto customerNamed = [](DialogFocusWalk &walk, const QString &name) {
        return !customerServiceFor(*walk.reg).repository().list(100, name).empty();
    };
    const auto departmentNamed = [](DialogFocusWalk &walk, const QString &name) {
        const std::vector<Department> aisles = walk.reg->departments().listActive();
        return std::any_of(aisles.begin(), aisles.end(),
                           [&name](const Department &aisle) { return aisle.name == name; });
    };
    const auto supplierNamed = [](DialogFocusWalk &walk, const QString &name) {
        const std::vector<Supplier> suppliers = walk.reg->suppliers().list();
        return std::any_of(suppliers.begin(), suppliers.end(),
                           [&name](const Supplier &supplier) { return supplier.name == name; });
    };
    const std::vector<Form> forms{
        {"person", then(inSettings("settings-open-about"), "settings-staff"), "staff-add", "staff-editor",
         "staff-cancel",
         [](int round) -> Typing {
             return {{"staff-name", QStringLiteral("Luis%1").arg(QChar(u'A' + round))},
                     {"staff-pin", QStringLiteral("246%1").arg(round)}};
         },
         "staff-surnames", personNamed},
        {"customer", in("customers"), "new-customer", "customer-form", "customer-cancel",
         [](int round) -> Typing {
             return {{"customer-given-names", QStringLiteral("Dora%1").arg(QChar(u'A' + round))}};
         },
         "customer-surnames", customerNamed},
        {"supplier", inPurchasing("pestana-suppliers"), "new-supplier", "supplier-form", "cancel-supplier",
         [](int round) -> Typing {
             return {{"supplier-name", QStringLiteral("Bimbo%1").arg(QChar(u'A' + round))},
                     {"supplier-contact", QStringLiteral("Rosa")}};
         },
         "supplier-name", supplierNamed},
        {"department", in("departments"), "department-new", "department-dialog", "department-cancel",
         [](int round) -> Typing {
             return {{"department-name", QStringLiteral("Cremeria%1").arg(QChar(u'A' + round))},
                     {"department-margin", QStringLiteral("30")}};
         },
         "department-margin", departmentNamed},
    };
    ASSERT_NE(selling(), nullptr);
    for (const Form &form : forms) {
        SCOPED_TRACE(form.name);
        int round = 0;
        // Opens the form, fills it for this round and leaves the keyboard on the field Enter takes;
        // the name typed.
        const auto openAndFill = [&]() -> QString {
            sale->backToSale();
            QTest::qWait(60);
            sale->focusCapture();
            form.reachOpener(*this);
            pressKey(form.opener);
            if (shown(QString::fromLatin1(form.layer)) == nullptr) {
                ADD_FAILURE() << "the form did not open";
                return {};
            }
            QTest::qWait(60);
            const Typing typing = form.typing(round++);
            for (const auto &[key, text] : typing) {
                if (reach(key)) {
                    typeAtTheWindow(window, text);
                }
            }
            std::ignore = reach(form.enterIn);
            return typing.front().second;
        };

        const QString onCancel = openAndFill();
        ASSERT_TRUE(reach(form.cancel));
        keyAtTheWindow(window, Qt::Key_Return);
        EXPECT_NE(shown(QString::fromLatin1(form.layer)), nullptr) << "Enter on the cancel keeps the form";
        auto *first = qobject_cast<QLineEdit *>(shown(QString::fromLatin1(form.typing(0).front().first)));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->text(), onCancel) << "and what was typed in it";
        // F12 from the cancel itself saves what stands.
        keyAtTheWindow(window, Qt::Key_F12);
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.saved(*this, onCancel); }, 3000)) << "F12 saves";
        EXPECT_TRUE(QTest::qWaitFor([&] { return layersOver(window) == 0; }, 3000));

        const QString onEnter = openAndFill();
        EXPECT_EQ(focusedControl(), QString::fromLatin1(form.enterIn));
        keyAtTheWindow(window, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.saved(*this, onEnter); }, 3000))
            << "Enter in a field saves";
        EXPECT_TRUE(QTest::qWaitFor([&] { return layersOver(window) == 0; }, 3000));
    }
}

// A section opened by its key puts the keyboard in its first field, so the cashier types or presses
// at once, and the window shows where the keyboard is: Clientes (F5) opened with the keyboard held
// on the page itself, where nothing showed it, and the first Tab only reached the search.
void expectEachSectionOpensOnItsFirstField(DialogFocusWalk &walk, QSize size)
{
    struct Row
    {
        const char *name;
        QKeyCombination key;
        const char *section;
        const char *firstField;
    };
    const Row rows[] = {
        {"Turno", QKeyCombination(Qt::Key_F2), "cash", "caja-entrada"},
        {"Sales Intelligence", QKeyCombination(Qt::Key_F3), "intelligence", "si-mostrar"},
        {"Productos", QKeyCombination(Qt::Key_F4), "products", "tabla-buscar"},
        {"Clientes", QKeyCombination(Qt::Key_F5), "customers", "tabla-buscar"},
        {"Compras", QKeyCombination(Qt::Key_F6), "suppliers", "tabla-buscar"},
        {"Reportes", QKeyCombination(Qt::Key_F7), "reports", "reportes-fecha"},
        {"Configuración", QKeyCombination(Qt::ShiftModifier, Qt::Key_F5), "settings",
         "settings-open-business"},
    };
    LFocusRing ring;
    ASSERT_NE(walk.selling(size.width(), size.height()), nullptr);
    QWidget &window = walk.window;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        walk.sale->backToSale();
        QTest::qWait(60);
        walk.sale->focusCapture();
        keyAtTheWindow(window, row.key.key(), row.key.keyboardModifiers());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return walk.sale->section() == QLatin1String(row.section); }, 3000));
        const QString first = QString::fromLatin1(row.firstField);
        EXPECT_TRUE(QTest::qWaitFor([&] { return focusedControl() == first; }, 1000))
            << "the keyboard is on " << focusedControl().toStdString();
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        const QImage held = window.grab().toImage();
        focus->clearFocus();
        EXPECT_NE(window.grab().toImage(), held)
            << focus->objectName().toStdString() << " does not show that it holds the keyboard";
    }
}

TEST_F(DialogFocusWalk, aSectionOpenedByItsKeyOpensOnItsFirstField)
{
    expectEachSectionOpensOnItsFirstField(*this, QSize(1280, 800));
}

TEST_F(DialogFocusWalk, aSectionOpenedByItsKeyOpensOnItsFirstFieldOnASmallScreen)
{
    expectEachSectionOpensOnItsFirstField(*this, QSize(800, 600));
}

// Sales Intelligence opened by its key from another section, with suggestions waiting (cards whose
// own controls could take the keyboard first), opens on its filter as it does from the sale.
TEST_F(DialogFocusWalk, salesIntelligenceOpenedFromAnotherSectionOpensOnItsFilter)
{
    SiInsight reorder;
    reorder.kind = InsightKind::reorder;
    reorder.productId = "p-leche";
    reorder.title = "Pide leche";
    reorder.impact = 4000;
    reorder.certainty = 0.8;
    reorder.reorder.emplace();
    reorder.reorder->quantity = 6;
    SiInsight stockout = reorder;
    stockout.kind = InsightKind::stockout;
    reg->siInsightSources().push_back([=](const SiGathering &) {
        return std::vector<SiInsight>{reorder, stockout};
    });
    LFocusRing ring;
    ASSERT_NE(selling(1280, 800), nullptr);
    const std::pair<QKeyCombination, const char *> froms[] = {
        {QKeyCombination(Qt::ShiftModifier, Qt::Key_F5), "settings"},
        {QKeyCombination(Qt::Key_F4), "products"},
        {QKeyCombination(Qt::Key_F7), "reports"},
    };
    for (const auto &[key, section] : froms) {
        SCOPED_TRACE(section);
        keyAtTheWindow(window, key.key(), key.keyboardModifiers());
        ASSERT_TRUE(QTest::qWaitFor([&] { return sale->section() == QLatin1String(section); }, 3000));
        keyAtTheWindow(window, Qt::Key_F3);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sale->section() == QLatin1String("intelligence"); }, 3000));
        ASSERT_NE(shown(QStringLiteral("insight-reorder-p-leche")), nullptr) << "no suggestion waits";
        EXPECT_TRUE(QTest::qWaitFor([&] { return focusedControl() == QLatin1String("si-mostrar"); }, 1000))
            << "the keyboard is on " << focusedControl().toStdString();
    }
}

// A past sale's cancellation and its ticket, and a payment to the supplier the shop owes, from the
// supplier's record beside the list and from its side sheet: each holds the keyboard as every other
// layer does.
TEST_F(DialogFocusWalk, theHistorysAndTheSuppliersDialogsHoldTheKeyboardTheSameWay)
{
    reg->suppliers().recordDelivery(
        DeliveryDraft(QStringLiteral("s-lala"), {SupplierDeliveryLine{.productId = QStringLiteral("p-leche"),
                                                                      .description = QStringLiteral("Leche"),
                                                                      .quantity = 2,
                                                                      .unitCost = 1500,
                                                                      .expiresAt = std::nullopt,
                                                                      .lot = std::nullopt}}),
        nullptr, std::nullopt, DeliveryPayment{});
    ASSERT_NE(selling(), nullptr);
    sellTwoMilksInCash(window, *shell, cart, *reg);
    const std::vector<Opening> openings{
        {"cancel a sale", onTheSoldTicket(), "void-button", "void-dialog", "void-reason"},
        {"a sale's ticket", onTheSoldTicket(), "ticket-button", "receipt-dialog", "receipt-close"},
        {"pay the supplier", inPurchasing("pestana-suppliers"), "pay-supplier", "pay-supplier-body",
         "pay-amount"},
        {"pay the supplier from its sheet", then(inPurchasing("pestana-suppliers"), "proveedor-s-lala"),
         "pay-supplier", "pay-supplier-body", "pay-amount", 1000},
    };
    walkThrough(*this, openings);
}

// A cashier without the right to what a key opens is asked for a supervisor's PIN, in a prompt that
// holds the keyboard as every other layer does; so does the cancellation of a past sale, which asks
// the supervisor inside its own dialog.
TEST_F(DialogFocusWalk, theSupervisorsPinAskedForACashiersActionHoldsTheKeyboard)
{
    ASSERT_NE(selling(1280, 800, &memo), nullptr);
    sellTwoMilksInCash(window, *shell, cart, *reg);
    const std::vector<Opening> openings{
        {"products by its key", pressed({Qt::Key_F4}), "", "authorization-dialog", "authorization-pin"},
        {"purchasing by its key", pressed({Qt::Key_F6}), "", "authorization-dialog", "authorization-pin"},
        {"cancel a sale", onTheSoldTicket(), "void-button", "void-dialog", "void-reason"},
    };
    walkThrough(*this, openings);
}

// The layers of the sale, the rail, the drawer, the orders and the staff: a code nobody knows,
// emptying the cart, the payment, pausing the register, cancelling a drawer movement or an order,
// and letting a person go.
TEST_F(DialogFocusWalk, theSalesTheRailsTheDrawersAndTheOrdersQuestionsHoldTheKeyboardTheSameWay)
{
    const PurchaseOrder order = orderMilkFromTheDairy(*reg);
    ASSERT_NE(selling(), nullptr);
    const CashMovement safeDrop =
        CashMovementBook(reg->cashMovements(), reg->recorder())
            .record(CashMovementRequest{CashMovementType::withdrawal, 3000, CashMovementReason::safeDrop,
                                        QStringLiteral("MXN"), std::nullopt},
                    reg->shifts().currentOpen()->id);
    const std::vector<Opening> openings{
        {"a code nobody knows", scanned("999123"), "", "unknown-code-dialog", "unknown-code-name"},
        // Emptying the cart cannot be undone: the question opens on keeping it.
        {"empty the cart", withMilk(pressed({Qt::Key_Escape})), "", "", "cancelar-vaciar"},
        {"pause the register", in("cash"), "rail-sign-out", "", "salir-confirmar"},
        {"cancel a drawer movement", in("cash"), "movimiento-" + safeDrop.id, "cancelar-movimiento-dialogo",
         "cancelar-dejar"},
        {"cancel an order", inPurchasing("pestana-orders"), "cancel-" + order.number, "cancel-order-question",
         "cancel-order-keep"},
        {"the payment", withMilk(pressed({Qt::Key_F12})), "", "", "cobro-importe"},
        // Whoever is let go cannot sign in any more: the question opens on keeping them.
        {"let a person go", then(inSettings("settings-open-about"), "settings-staff"),
         "staff-toggle-active-" + memo.id, "", "staff-deactivate-cancel"},
    };
    walkThrough(*this, openings);
}
