/*
 * Builds the actions behind the sale screen's rail, tools and function keys, with the runs that
 * check a right and open a page or dialog. lists() ties it together: tools first, since the
 * settings module receives some of them, then modules and functions, which composeSaleLists sorts.
 * Page runs pass through a gate such as gatedPageFor or administratorPage and end in openPage. Two
 * fields link steps that happen apart: _pendingSection carries a section from the action pressed
 * to the page it opens, and _selectedLine carries the ticket line to the price change. Runs may
 * outlive the lists, so they copy what they need before waiting.
 */
#include "ui/shell/shell_menus.h"

#include "data/cashiers/cashier_repository.h"
#include "data/catalog/catalog_sqlite.h"
#include "data/customers/customer_repository.h"
#include "data/held_sales/held_sales_repository.h"
#include "data/intelligence/si_actions.h"
#include "data/kits/kit_repository.h"
#include "data/services_sale/services_api.h"
#include "data/settings/business_settings_repository.h"
#include "domain/sale/cart.h"
#include "hardware/scale.h"
#include "hardware/serial_ports.h"
#include "net/timer_factory.h"
#include "services/card_terminal.h"
#include "services/detached_task.h"
#include "session/register.h"
#include "session/register_groups.h"
#include "session/services_sale_session.h"
#include "ui/access/permission_gate.h"
#include "ui/bill_payment/bill_payment_screen.h"
#include "ui/cash/cash_screen.h"
#include "ui/cash/partial_count_screen.h"
#include "ui/catalog_tools/bulk_update_module.h"
#include "ui/catalog_tools/kits_module.h"
#include "ui/customers/customers_module.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_focus_hold.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/history/invoice_requests_list.h"
#include "ui/labels/labels_module.h"
#include "ui/price_checker/price_checker_module.h"
#include "ui/products/products_module.h"
#include "ui/products/promotions_module.h"
#include "ui/purchasing/suppliers_module_screen.h"
#include "ui/reception/supplier_receipts_list.h"
#include "ui/sale/dialogs/change_price_dialog.h"
#include "ui/sale/dialogs/discount_dialog.h"
#include "ui/sale/dialogs/held_sales_flow.h"
#include "ui/sale/dialogs/note_dialog.h"
#include "ui/sale/screen/sale_screen.h"
#include "ui/scale/scale_settings_screen.h"
#include "ui/shell/backups_page.h"
#include "ui/shell/catalog_import_page.h"
#include "ui/shell/catalog_tool_pages.h"
#include "ui/shell/intelligence_page.h"
#include "ui/shell/invoice_after_sale.h"
#include "ui/shell/module_frame.h"
#include "ui/shell/panorama_page.h"
#include "ui/shell/pause_flows.h"
#include "ui/shell/purchasing_pages.h"
#include "ui/shell/register_shell.h"
#include "ui/shell/sale_services.h"
#include "ui/shell/sales_history_page.h"
#include "ui/shell/settings_pages.h"
#include "ui/shell/shell_gates.h"
#include "ui/shell/shell_promotions.h"
#include "ui/shell/shell_screens.h"
#include "ui/shell/shell_texts.h"
#include "ui/terminal/terminal_settings_screen.h"
#include "ui/topup/topup_screen.h"

#include <QWindow>

namespace {

// A page stacked over the section on view: it opens in its first field, Esc and F1 close it back,
// as every stacked page; the task completes when it has closed.
QCoro::Task<> stackOverSection(QPointer<QWidget> place, SaleScreen::PageBuilder builder)
{
    // The builder is wrapped so that the focus is set once the page exists. A builder that returns
    // null passes its null on without being focused.
    SaleScreen::PageBuilder onItsFirstField = [builder = std::move(builder)]() -> QWidget * {
        QWidget *page = builder();
        if (page != nullptr) {
            LFocusHold::openOnFirstField(page);
        }
        return page;
    };
    // No section is named, so the page goes over what is open and going back returns there.
    QCoro::Task<QVariant> opening = openInShell(place, std::move(onItsFirstField), std::nullopt);
    co_await std::move(opening);
}

// The product drawer's kit editor over the open register.
ProductKitEditor productKitEditorFor(Register &reg)
{
    // The closure keeps a reference to the register, which must therefore outlive any drawer that
    // holds this editor.
    return [&reg](const QPointer<QWidget> &context, std::optional<QString> kitProductId, Product product) {
        const ProductsStores stores = productsStoresOf(reg);
        std::optional<Kit> kit = kitProductId ? stores.kits.kitOf(*kitProductId) : std::nullopt;
        // An existing kit wins and the product is dropped. Without an id, or with an id that has
        // no kit, the editor starts a new kit from the product, so exactly one of the two is
        // handed over.
        std::optional<Product> first = kit ? std::nullopt : std::optional<Product>(std::move(product));
        return showKitEditorFor(context, stores, reg.identity().receiptPrefix, std::move(kit),
                                std::move(first));
    };
}

// Narrowest window, in pixels, that still gets a dialog: openModal shows a page at 699 and a
// dialog at 700.
constexpr int modalMinimumWidth = 700;

// The icons here hold only the inner SVG shapes, with no svg element around them, so they cannot
// be loaded as image files by themselves.
const QString playListIcon =
    QStringLiteral("<path d=\"M3 6h12M3 12h12M3 18h7\"/><path d=\"M15 15v6l5-3z\"/>");
const QString cartPlusIcon = QStringLiteral("<path d=\"M3 4h2l2.5 11h11L21 7H7\"/><circle cx=\"9\" cy=\"19\" "
                                            "r=\"1.5\"/><circle cx=\"17\" cy=\"19\" r=\"1.5\"/>"
                                            "<path d=\"M14 8.5v4M12 10.5h4\"/>");
const QString qrIcon = QStringLiteral("<path d=\"M4 4h6v6H4zM14 4h6v6h-6zM4 14h6v6H4z\"/>"
                                      "<path d=\"M14 14h2v2h-2zM18 18h2v2h-2zM14 18h2M18 14h2\"/>");
const QString mobileIcon = QStringLiteral("<rect x=\"7\" y=\"2.5\" width=\"10\" height=\"19\" rx=\"2\"/>"
                                          "<path d=\"M11 18.5h2\"/>");
const QString receiptIcon = QStringLiteral("<path d=\"M6 2.5h12v19l-2-1.5-2 1.5-2-1.5-2 1.5-2-1.5-2 1.5z\"/>"
                                           "<path d=\"M9 7h6M9 11h6M9 15h4\"/>");
const QString chartIcon = QStringLiteral("<path d=\"M4 20h16\"/><path d=\"M7 16v-5M12 16V7M17 16v-8\"/>");
const QString switchIcon =
    QStringLiteral("<circle cx=\"8\" cy=\"8\" r=\"3\"/><circle cx=\"16\" cy=\"16\" r=\"3\"/>"
                   "<path d=\"M14 5h5v5M10 19H5v-5\"/>");
const QString calculatorIcon =
    QStringLiteral("<rect x=\"5\" y=\"3\" width=\"14\" height=\"18\" rx=\"2\"/>"
                   "<path d=\"M8 7h8M8 12h.01M12 12h.01M16 12h.01M8 16h.01M12 16h.01"
                   "M16 16h.01\"/>");
const QString documentIcon =
    QStringLiteral("<path d=\"M6 3h9l4 4v14H6z\"/><path d=\"M15 3v4h4M9 12h7M9 16h7\"/>");
const QString shapesIcon =
    QStringLiteral("<rect x=\"4\" y=\"4\" width=\"7\" height=\"7\"/><rect x=\"13\" y=\"4\" "
                   "width=\"7\" height=\"7\"/><rect x=\"4\" y=\"13\" width=\"7\" height=\"7\"/>"
                   "<rect x=\"13\" y=\"13\" width=\"7\" height=\"7\"/>");
const QString uploadIcon =
    QStringLiteral("<path d=\"M6 3h9l4 4v14H6z\"/><path d=\"M12 17v-7M9 13l3-3 3 3\"/>");
const QString shellMenuPeopleIcon =
    QStringLiteral("<circle cx=\"9\" cy=\"8\" r=\"3.5\"/><path d=\"M2.5 20a6.5 6.5 0 0 1 13 0\"/>");

const QString cardIcon = QStringLiteral("<rect x=\"3\" y=\"5\" width=\"18\" height=\"14\" rx=\"2\"/>"
                                        "<path d=\"M3 10h18M7 15h4\"/>");

bool ownerOrAdmin(const Cashier &cashier)
{
    return cashier.role == CashierRole::owner || cashier.role == CashierRole::admin;
}

QtTimerFactory &checkerTimers()
{
    // Made on first use and kept until the program ends, so the price checker and the services
    // screens can hold the reference without owning it.
    static QtTimerFactory timers;
    return timers;
}

// A run that does its work with the context alone and completes at once with it.
SaleAction::Run plainRun(std::function<QCoro::Task<>(QPointer<QWidget> context)> work)
{
    // The ticket line in the second argument is dropped here. Work that needs the line reads
    // _selectedLine, which the keyed tools set just before this runs.
    return [work = std::move(work)](QWidget *context, std::optional<int>) -> QCoro::Task<> {
        // The closure may go with the lists while this waits: the work is held in the frame.
        const std::function<QCoro::Task<>(QPointer<QWidget>)> held = work;
        // From here on the context travels as a weak pointer, so work that outlasts the widget
        // finds null instead of a dangling address.
        const QPointer<QWidget> where(context);
        QCoro::Task<> running = held(where);
        co_await std::move(running);
    };
}

// The business name services tickets and screens carry; empty until the settings name one.
QString businessNameOf(Register &reg)
{
    // Read from the store on each call, so a screen opened after the business was renamed carries
    // the new name without the lists being rebuilt.
    const std::optional<BusinessSettings> settings = reg.settings().read();
    return settings ? settings->businessName : QString();
}

} // namespace

ShellMenus::ShellMenus(RegisterShell &shell)
    : _shell(shell)
{
}

// Defined here, where ServicesSaleSession is a complete type, so that the session held by the
// menus can be destroyed.
ShellMenus::~ShellMenus() = default;

// Creates the session on the first call and returns the same service afterwards, so top-ups and
// bill payments work on one services sale. The reference is valid only while these menus live.
ServicesSaleService &ShellMenus::servicesSale()
{
    if (!_servicesSale) {
        const auto &makeApi = _shell.inputs().servicesApi;
        std::unique_ptr<ServicesApi> api = makeApi ? makeApi(checkerTimers()) : nullptr;
        // A missing factory and a factory that returns null end the same way: the session gets the
        // unavailable API, so it is built with an object to call in either case.
        if (!api) {
            api = std::make_unique<UnavailableServicesApi>();
        }
        _servicesSale = std::make_unique<ServicesSaleSession>(_shell.reg(), std::move(api));
    }
    return _servicesSale->service();
}

QCoro::Task<> ShellMenus::openPage(QPointer<QWidget> context, ShellPageBuilder build,
                                   std::optional<QString> section)
{
    // A section given by the caller wins over the pending one. Panorama shows it: its tool first
    // sets the section of its group, then opens with "reports", so "reports" is used and the
    // pending value is dropped below.
    if (!section) {
        section = _pendingSection;
    }
    // Taken by the page that opens now, whichever it is.
    _pendingSection.reset();
    // Checked after the reset, so a page that cannot open for lack of a context does not leave its
    // section behind for the next one.
    if (!context) {
        co_return;
    }
    RegisterShell *shell = &_shell;
    // The framing happens when the shell calls this builder. The cashier is read at that moment,
    // so the frame carries whoever is signed in then, not the one the lists were built for.
    SaleScreen::PageBuilder framed = [shell, build = std::move(build)]() -> QWidget * {
        QWidget *page = build();
        // As a layer does: the first key already acts on the page, and the keyboard shows where it is.
        LFocusHold::openOnFirstField(page);
        auto *frame = new ModuleFrame(page, [] { closeInShell(); });
        // The frame's own closing keys stay off because a stacked page is already closed by Esc
        // and F1.
        frame->setClosesOnKeys(false);
        if (shell->cashier()) {
            // This installs the signed-in cashier even when somebody else authorised the opening.
            // A page that must follow the authoriser's rights receives that person through
            // gatedPageFor instead.
            ActingCashier::install(frame, *shell->cashier(), shell->reg().cashiers());
        }
        return frame;
    };
    QCoro::Task<QVariant> opening = openInShell(context, std::move(framed), std::move(section));
    co_await std::move(opening);
}

// Shows the same content as a dialog in a wide window and as a page in a narrow one. The content
// is given its way to close as a callback, so it need not know which of the two it is in.
QCoro::Task<> ShellMenus::openModal(QPointer<QWidget> context,
                                    std::function<QWidget *(std::function<void()>)> build)
{
    if (!context) {
        co_return;
    }
    if (context->window()->width() < modalMinimumWidth) {
        // As a page there is no route to close, so the callback closes through the shell. openPage
        // then adds the frame, the focus and the acting cashier.
        ShellPageBuilder asPage = [build] { return build([] { closeInShell(); }); };
        QCoro::Task<> opening = openPage(context, std::move(asPage), std::nullopt);
        co_await std::move(opening);
        co_return;
    }
    // A dialog belongs to no section. Without this reset the section set by the tool that opened
    // it would be taken by the next page opened without one.
    _pendingSection.reset();
    RegisterShell *shell = &_shell;
    LDialogBuilder dialog = [build, shell](LRoute &route) -> QWidget * {
        // The callback refers to the route without owning it, so the content may call it only
        // while the dialog is up.
        QWidget *content = build([&route] { route.close(); });
        if (shell->cashier()) {
            ActingCashier::install(content, *shell->cashier(), shell->reg().cashiers());
        }
        // The 640 width stays below the 700 limit above, so a window that gets a dialog has at
        // least 60 pixels to spare across.
        content->setMinimumSize(640, 520);
        return content;
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(dialog));
    co_await std::move(shown);
}

// For pages that look the same whoever authorised them: the person who passed the gate is
// discarded and the rest is left to gatedPageFor.
SaleAction::Run ShellMenus::gatedPage(const Cashier &cashier, std::optional<CashierPermission> permission,
                                      ShellPageBuilder build, std::optional<QString> section)
{
    return gatedPageFor(
        cashier, permission, [build = std::move(build)](const Cashier &) { return build(); },
        std::move(section));
}

// Returns a run that asks for the permission, if there is one, and then builds the page for the
// person who was allowed. That person is the signed-in cashier or whoever authorised in their
// place, so the page can adapt to the right rights.
SaleAction::Run ShellMenus::gatedPageFor(const Cashier &cashier, std::optional<CashierPermission> permission,
                                         ShellPageFor build, std::optional<QString> section)
{
    return [this, cashier, permission, build = std::move(build),
            section = std::move(section)](QWidget *context, std::optional<int>) -> QCoro::Task<> {
        // The captures live in the closure, which can be destroyed while the prompt is open. What
        // is needed after the wait is therefore taken into the coroutine's frame first, including
        // the way back to the menus.
        ShellMenus &menus = *this;
        const ShellPageFor pageFor = build;
        // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the closure may die in the wait
        const std::optional<QString> where = section;
        const QPointer<QWidget> place(context);
        const QPointer<RegisterShell> shell(&_shell);
        std::optional<Cashier> allowed = cashier;
        // Without a permission there is no prompt, and the page is built for the cashier the lists
        // were made for.
        if (permission) {
            QCoro::Task<std::optional<Cashier>> asking =
                ensurePermission(place, cashier, _shell.reg().cashiers(), *permission);
            allowed = co_await std::move(asking);
            if (!allowed || !place || !shell) {
                // The menus live inside the shell: once it is gone there is nothing to reset.
                if (shell) {
                    // A refused opening must not leave its section for the next page that names
                    // none.
                    menus._pendingSection.reset();
                }
                co_return;
            }
        }
        // The allowed person is copied into the builder, which may run after this statement has
        // finished.
        const ShellPageBuilder page = [pageFor, who = *allowed] { return pageFor(who); };
        QCoro::Task<> opening = menus.openPage(place, page, where);
        co_await std::move(opening);
    };
}

// Puts a permission prompt in front of a run that already exists, such as a module's, where
// gatedPageFor builds the page itself. The ticket line is passed on unchanged, and the optional
// module name goes to the prompt.
SaleAction::Run ShellMenus::askedFirst(const Cashier &cashier, CashierPermission permission,
                                       SaleAction::Run run, std::optional<QString> module)
{
    return [this, cashier, permission, run = std::move(run),
            module = std::move(module)](QWidget *context, std::optional<int> line) {
        return runOnceAllowed(context, cashier, permission, run, line, module);
    };
}

// A separate coroutine taking its arguments by value, so that the cashier and the run live in its
// frame and survive the closure that started it. It simply ends when permission is refused or when
// the place or the shell has gone.
QCoro::Task<> ShellMenus::runOnceAllowed(QPointer<QWidget> place, Cashier cashier,
                                         CashierPermission permission, SaleAction::Run run,
                                         std::optional<int> line, std::optional<QString> module)
{
    const QPointer<RegisterShell> shell(&_shell);
    QCoro::Task<std::optional<Cashier>> asking =
        ensurePermission(place, std::move(cashier), _shell.reg().cashiers(), permission, std::move(module));
    const std::optional<Cashier> allowed = co_await std::move(asking);
    if (!allowed || !place || !shell) {
        co_return;
    }
    // The run is not told who authorised it. A page it opens is still built for the cashier
    // captured when the lists were made.
    QCoro::Task<> running = run(place, line);
    co_await std::move(running);
}

// Gate for equipment and backups, which depends on the role and not on a single permission. Anyone
// but an owner or administrator is shown the reason and must have one authorise. The page is built
// the same way whoever that was.
SaleAction::Run ShellMenus::administratorPage(const Cashier &cashier, QString why, ShellPageBuilder build)
{
    return [this, cashier, why = std::move(why),
            build = std::move(build)](QWidget *context, std::optional<int>) -> QCoro::Task<> {
        ShellMenus &menus = *this;
        const ShellPageBuilder page = build;
        const QPointer<QWidget> place(context);
        const QPointer<RegisterShell> shell(&_shell);
        // An owner or administrator skips the dialog and goes straight to the page.
        if (!ownerOrAdmin(cashier)) {
            CashierRepository &cashiers = _shell.reg().cashiers();
            AuthorizationRequest request{.message = why,
                                         .cashierName = cashier.name,
                                         .askNumber = cashiers.usesPersonNumbers(),
                                         .authorize = [&cashiers](std::optional<qint64> number, QString pin) {
                                             // The dialog gives the number first and the PIN
                                             // second, while the repository takes them the other
                                             // way round. The number is empty when none was given.
                                             return cashiers.authorizeAdministrator(std::move(pin), number);
                                         }};
            QCoro::Task<std::optional<Cashier>> asking = AuthorizationDialog::show(place, std::move(request));
            const std::optional<Cashier> allowed = co_await std::move(asking);
            if (!allowed || !place || !shell) {
                menus._pendingSection.reset();
                co_return;
            }
        }
        // Over whatever is open, so that going back returns there: to the settings when it was
        // opened from their equipment list, to the sale from the tools.
        menus._pendingSection.reset();
        QCoro::Task<> opening = menus.openPage(place, page, std::nullopt);
        co_await std::move(opening);
    };
}

// Builds the tool list for one cashier, one shift and one reading of the settings. These are
// copied into the runs, so the list must be built again when any of them changes. The order of the
// calls below is the order of the returned list.
std::vector<SaleAction> ShellMenus::toolActions(const BusinessSettings &settings, const Cashier &cashier,
                                                const std::optional<Shift> &shift)
{
    Register &reg = _shell.reg();
    Cart &cart = _shell.cart();
    // Held and resumed sales are given this id. It is fixed at build time: a list built with no
    // shift open keeps passing none, even if a shift opens later.
    const std::optional<QString> shiftId = shift ? std::optional<QString>(shift->id) : std::nullopt;
    std::vector<SaleAction> tools;
    // The keyed rows keep the ticket line they were started on; the others ignore it.
    auto keyed = [this, &tools](const QString &id, const QString &label, const QString &icon,
                                SaleAction::Run run) {
        tools.push_back(toolAction(id, label, icon,
                                   [this, run = std::move(run)](QWidget *context, std::optional<int> line) {
                                       _selectedLine = line;
                                       return run(context, std::nullopt);
                                   }));
    };
    auto plain = [&tools](const QString &id, const QString &label, const QString &icon, SaleAction::Run run) {
        SaleAction action = toolAction(id, label, icon, std::move(run));
        // Both the key and its cap are cleared, so these rows are reached from the menu alone even
        // if the shortcut table has an entry for their id.
        action.activator.reset();
        action.keyLabel.reset();
        tools.push_back(std::move(action));
    };

    keyed(QStringLiteral("hold"), QStringLiteral("Poner en espera"), LIcons::pause(),
          plainRun([&reg, &cart, shiftId](QPointer<QWidget> context) -> QCoro::Task<> {
              QCoro::Task<std::optional<HeldSale>> holding =
                  holdCurrentSale(context, cart, reg.heldSales(), shiftId, reg.currencyCatalog());
              co_await std::move(holding);
          }));
    keyed(QStringLiteral("resume"), QStringLiteral("Ventas en espera"), playListIcon,
          plainRun([&reg, &cart, shiftId](QPointer<QWidget> context) -> QCoro::Task<> {
              CatalogSqlite &catalog = reg.catalog();
              // The products of a resumed sale are looked up through this function, by id, in the
              // open register's catalogue.
              Cart::ProductLookup lookup = [&catalog](const QString &id) { return catalog.findById(id); };
              QCoro::Task<std::optional<HeldSale>> resuming =
                  resumeHeldSale(context, cart, std::move(lookup), reg.heldSales(), shiftId,
                                 reg.currencyCatalog(), reg.clock());
              co_await std::move(resuming);
          }));
    keyed(QStringLiteral("common_product"), QStringLiteral("Producto común"), cartPlusIcon,
          plainRun([&reg, &cart, cashier](QPointer<QWidget> context) -> QCoro::Task<> {
              QCoro::Task<> selling = sellCommonProduct(context, cashier, reg.cashiers(), cart, reg.clock());
              co_await std::move(selling);
          }));
    keyed(QStringLiteral("price_checker"), QStringLiteral("Verificador de precios"), qrIcon,
          plainRun([this, &reg](QPointer<QWidget> context) -> QCoro::Task<> {
              std::function<QWidget *(std::function<void()>)> checker = [&reg](std::function<void()> close) {
                  // The checker's exit is the callback openModal supplies, so leaving it closes
                  // the dialog or the page, whichever was chosen for the window's width.
                  return makePriceCheckerModule(priceCheckerStoresOf(reg),
                                                {.onExit = std::move(close), .timers = checkerTimers()});
              };
              QCoro::Task<> opening = openModal(context, std::move(checker));
              co_await std::move(opening);
          }));
    // Both services screens open over the sale with the register's one services sale.
    auto services = [this, &keyed](const QString &id, const QString &label, const QString &icon,
                                   std::function<QWidget *(std::function<void()> close)> screen) {
        // The screen builder is shared by later presses too, so each press hands openModal its own
        // copy instead of moving the captured one away.
        keyed(id, label, icon,
              plainRun([this, screen = std::move(screen)](QPointer<QWidget> context) -> QCoro::Task<> {
                  std::function<QWidget *(std::function<void()>)> build = screen;
                  QCoro::Task<> opening = openModal(context, std::move(build));
                  co_await std::move(opening);
              }));
    };
    services(QStringLiteral("topups"), QStringLiteral("Recargas"), mobileIcon,
             [this, &reg](std::function<void()> close) {
                 // The session is asked for when the screen is built, so making the lists alone
                 // does not create it.
                 return new TopupScreen({.service = servicesSale(),
                                         .timers = checkerTimers(),
                                         .currencies = reg.currencyCatalog(),
                                         .businessName = businessNameOf(reg),
                                         .printer = _shell.inputs().printer,
                                         .onClose = std::move(close)});
             });
    services(QStringLiteral("bill_payments"), QStringLiteral("Servicios"), receiptIcon,
             [this, &reg](std::function<void()> close) {
                 return new BillPaymentScreen({.service = servicesSale(),
                                               .timers = checkerTimers(),
                                               .currencies = reg.currencyCatalog(),
                                               .businessName = businessNameOf(reg),
                                               .printer = _shell.inputs().printer,
                                               .onClose = std::move(close)});
             });
    keyed(QStringLiteral("reports"), QStringLiteral("Panorama"), chartIcon,
          gatedPageFor(
              cashier, CashierPermission::viewReports,
              [this, &reg](const Cashier &allowed) {
                  // The rights come from the role of the person who passed the gate. If a cashier
                  // has an administrator authorise, the panorama opens with the administrator's
                  // rights.
                  return panoramaPage(reg, _shell.inputs().files, siRightsOf(allowed.role));
              },
              QStringLiteral("reports")));
    keyed(QStringLiteral("switch_cashier"), QStringLiteral("Cambiar de cajero"), switchIcon,
          [shell = QPointer<RegisterShell>(&_shell)](QWidget *, std::optional<int>) -> QCoro::Task<> {
              // Signing out needs no widget, so the context is ignored. The shell is held weakly
              // because it may have gone before the action is used.
              if (shell) {
                  signOutCashier(*shell);
              }
              co_return;
          });
    keyed(QStringLiteral("change_price"), QStringLiteral("Cambiar precio"), LIcons::pencil(),
          plainRun([this, &reg, &cart, cashier](QPointer<QWidget> context) -> QCoro::Task<> {
              // The line is read from _selectedLine when the tool runs, not when the list is
              // built, so it is the one this press has just stored.
              QCoro::Task<bool> changing =
                  changeSelectedLinePrice(context, cart, _selectedLine, reg.priceOverrides(), cashier,
                                          reg.cashiers(), reg.currencyCatalog());
              co_await std::move(changing);
          }));

    plain(QStringLiteral("partial_count"), QStringLiteral("Arqueo parcial"), calculatorIcon,
          gatedPage(cashier, CashierPermission::cashWithdrawal, [&reg] {
              return PartialCountScreen::forOpenShift(cashStoresOf(reg), [] { closeInShell(); });
          }));
    // Without a permission the page opens with no prompt for any cashier, as do the invoices and
    // the shelf labels below.
    plain(QStringLiteral("promotions"), QStringLiteral("Promociones"), LIcons::tag(),
          gatedPage(cashier, std::nullopt, [&reg]() -> QWidget * {
              return makePromotionsModule(promotionsStoresOf(reg), promotionEditorOpener(reg));
          }));
    if (settings.moduleEnabled(QStringLiteral("customersEnabled"))
        && settings.moduleEnabled(QStringLiteral("creditEnabled"))) {
        plain(QStringLiteral("invoices"), QStringLiteral("Facturas"), documentIcon,
              gatedPage(cashier, std::nullopt, [&reg] { return makeInvoicesModule(invoicesStoresOf(reg)); }));
    }
    plain(QStringLiteral("departments"), QStringLiteral("Departamentos"), shapesIcon,
          gatedPage(cashier, CashierPermission::createProduct, [&reg] { return departmentsPage(reg); }));
    plain(QStringLiteral("kits"), QStringLiteral("Kits y paquetes"), LIcons::box(),
          gatedPage(cashier, CashierPermission::createProduct, [&reg]() -> QWidget * {
              return kitsScreenFor(productsStoresOf(reg), reg.identity().receiptPrefix);
          }));
    plain(QStringLiteral("catalog_import"), QStringLiteral("Importar catálogo"), uploadIcon,
          gatedPage(cashier, CashierPermission::createProduct,
                    [&reg, files = _shell.inputs().files] { return catalogImportScreenFor(reg, files); }));
    plain(QStringLiteral("bulk_update"), QStringLiteral("Cambiar precios en bloque"), LIcons::percent(),
          gatedPage(cashier, CashierPermission::changePrice,
                    [&reg, withServer = static_cast<bool>(_shell.inputs().syncNow)]() -> QWidget * {
                        return bulkUpdateScreenFor(
                            productsStoresOf(reg), reg.steps(), [] { closeInShell(); }, withServer);
                    }));
    plain(QStringLiteral("labels"), QStringLiteral("Etiquetas de anaquel"), LIcons::printer(),
          gatedPage(
              cashier, std::nullopt,
              [this, &reg, printer = _shell.inputs().printer, files = _shell.inputs().files]() -> QWidget * {
                  return labelsScreenFor(
                      productsStoresOf(reg), reg.identity().receiptPrefix, printer,
                      [this](QWidget *context) { openPrinterPage(_shell, *this, context); }, files);
              }));
    // Offered only where the shell was given a way to turn the device into a checker.
    if (_shell.inputs().onKiosk) {
        plain(QStringLiteral("kiosk"), QStringLiteral("Usar este equipo como verificador"), qrIcon,
              [this, cashier](QWidget *context, std::optional<int>) -> QCoro::Task<> {
                  const QPointer<QWidget> place(context);
                  const QPointer<RegisterShell> shell(&_shell);
                  QCoro::Task<std::optional<Cashier>> asking = ensurePermission(
                      place, cashier, _shell.reg().cashiers(), CashierPermission::changePrice);
                  const std::optional<Cashier> allowed = co_await std::move(asking);
                  // Only an owner or an administrator hands the device over; anyone else is ignored.
                  if (!allowed || !ownerOrAdmin(*allowed) || !shell || !place) {
                      co_return;
                  }
                  QCoro::Task<bool> confirming = confirmKiosk(place);
                  const bool yes = co_await std::move(confirming);
                  // The shell and the callback are checked again because both may have gone while
                  // the confirmation was on screen.
                  if (yes && shell && shell->inputs().onKiosk) {
                      shell->inputs().onKiosk();
                  }
              });
    }
    plain(QStringLiteral("scale"), QStringLiteral("Báscula"), LIcons::scale(),
          administratorPage(
              cashier, QStringLiteral("Sólo el dueño o un administrador puede configurar la báscula."),
              [&reg, scales = _shell.scaleSettings(), ports = _shell.inputs().scalePorts]() -> QWidget * {
                  return makeScaleSettingsScreen(scales, reg.currencyCatalog(),
                                                 ports ? ports : LibSerialPortProvider::listing(),
                                                 readConfiguredScale, [] { closeInShell(); });
              }));
    // The entry exists only when a terminal was supplied, which is why its page can use the
    // pointer without a check.
    if (CardTerminal *terminal = _shell.inputs().cardTerminal) {
        plain(QStringLiteral("terminal"), QStringLiteral("Terminal bancaria"), cardIcon,
              administratorPage(
                  cashier,
                  QStringLiteral("Sólo el dueño o un administrador puede configurar la terminal bancaria."),
                  [terminal, &reg]() -> QWidget * {
                      return TerminalSettingsScreen::forTerminal(*terminal, reg.currencyCatalog(),
                                                                 [] { closeInShell(); });
                  }));
    }
    // The backups page needs both the scheduler and a location. When either is missing, the row
    // appears only if there is a problem to report, and it then opens the page that explains it.
    if (BackupScheduler *backups = _shell.inputs().backups ? _shell.inputs().backups() : nullptr;
        backups != nullptr && _shell.inputs().location != nullptr) {
        plain(QStringLiteral("backups"), QStringLiteral("Respaldos"), LIcons::lock(),
              administratorPage(cashier,
                                QStringLiteral("Sólo el dueño o un administrador puede abrir los respaldos."),
                                [this, backups]() -> QWidget * { return backupsPage(_shell, *backups); }));
    } else if (const std::optional<QString> problem =
                   _shell.inputs().backupsProblem ? _shell.inputs().backupsProblem() : std::nullopt) {
        // Same id, label and gate as the working entry, so the menu looks the same and only the
        // page behind it differs. The problem's text is the one read at this build.
        plain(QStringLiteral("backups"), QStringLiteral("Respaldos"), LIcons::lock(),
              administratorPage(cashier,
                                QStringLiteral("Sólo el dueño o un administrador puede abrir los respaldos."),
                                [problem]() -> QWidget * { return backupsProblemPage(*problem); }));
    }

    // Each run first sets the section its group names, so the page it opens lands there.
    for (SaleAction &action : tools) {
        // The group is read without a check, so each tool must have one by now. The original run
        // is copied into the new one before being replaced, and the section is set first because
        // openPage takes it. A tool that passes its own section, like Panorama, still opens under
        // that one.
        action.run = [this, section = sectionOfGroup(*action.group),
                      inner = action.run](QWidget *context, std::optional<int> line) {
            _pendingSection = section;
            return inner(context, line);
        };
    }
    return tools;
}

// Builds the actions that work on the current ticket. Their keys are fixed here, F9, F8 and F10,
// instead of coming from the tool shortcut table, and their runs receive the ticket line directly.
std::vector<SaleAction> ShellMenus::functionActions(const BusinessSettings &settings, const Cashier &cashier)
{
    Register &reg = _shell.reg();
    Cart &cart = _shell.cart();
    std::vector<SaleAction> functions;
    functions.push_back(
        {.id = QStringLiteral("discount"),
         .label = QStringLiteral("Descuento"),
         .icon = LIcons::percent(),
         .activator = KeyActivator{Qt::Key_F9},
         .keyLabel = QStringLiteral("F9"),
         .run = [&reg, &cart, cashier](QWidget *context, std::optional<int> line) -> QCoro::Task<> {
             // Bound to a local reference, since the captures may vanish with the closure while
             // the dialog is open. The cart itself belongs to the shell's side and is not copied,
             // so the discount lands on the live ticket.
             Cart &sale = cart;
             const CurrencyCatalog &currencies = reg.currencyCatalog();
             // The authoriser is made for the cashier of this list, so a discount beyond that
             // person's rights can be put to someone else.
             DiscountAuthorize authorize = discountAuthorizer(context, cashier, reg.cashiers());
             QCoro::Task<bool> discounting =
                 discountCart(context, std::move(authorize), sale, line, currencies);
             co_await std::move(discounting);
         }});
    if (settings.moduleEnabled(QStringLiteral("customersEnabled"))
        && settings.moduleEnabled(QStringLiteral("creditEnabled"))) {
        functions.push_back({.id = QStringLiteral("customer"),
                             .label = QStringLiteral("Cliente"),
                             .icon = shellMenuPeopleIcon,
                             .activator = KeyActivator{Qt::Key_F8},
                             .keyLabel = QStringLiteral("F8"),
                             .run = [&reg, &cart](QWidget *context, std::optional<int>) -> QCoro::Task<> {
                                 Cart &sale = cart;
                                 CustomerRepository &customers = reg.customers();
                                 CustomerPickerInputs picker;
                                 // The picker asks for a limit and a query, in the opposite order
                                 // to the repository's list. The search captures the repository,
                                 // not the closure's own members, so it keeps working if the lists
                                 // are rebuilt.
                                 picker.search = [&customers](const QString &query, int limit) {
                                     return customers.list(limit, query);
                                 };
                                 // Read at the press, so the picker starts from the customer the
                                 // ticket has now.
                                 picker.currentId = sale.customerId();
                                 picker.currencies = &reg.currencyCatalog();
                                 picker.quickAdd = customerQuickAdd(reg);
                                 QCoro::Task<> picking = pickTicketCustomer(context, sale, std::move(picker));
                                 co_await std::move(picking);
                             }});
    }
    functions.push_back({.id = QStringLiteral("note"),
                         .label = QStringLiteral("Nota"),
                         .icon = LIcons::note(),
                         .activator = KeyActivator{Qt::Key_F10},
                         .keyLabel = QStringLiteral("F10"),
                         .run = [&cart](QWidget *context, std::optional<int>) -> QCoro::Task<> {
                             // The reference to the cart is taken before the wait and points to
                             // the live ticket, so the note is edited in place.
                             Cart &sale = cart;
                             QCoro::Task<bool> editing = editCartNote(context, sale);
                             co_await std::move(editing);
                         }});
    return functions;
}

// Supplies the function that builds each module's screen. Nothing is built here: the registry
// stores these functions and a screen is made when its module opens. The equipment tools are
// passed in because the settings page lists them.
ModulePages ShellMenus::modulePages(const Cashier &cashier, std::vector<SaleAction> equipment)
{
    RegisterShell *shell = &_shell;
    ModulePages pages;
    pages.cash = [cashier](QWidget *, Register &reg) -> QWidget * {
        CashScreenAccess access;
        access.acting = cashier;
        // The screen asks for a permission at the moment of the operation, using the widget it
        // gives as the place for the prompt. Opening the cash module itself asks for none.
        access.requirePermission = [](QPointer<QWidget> place, CashierPermission permission) {
            return requirePermission(std::move(place), permission);
        };
        std::function<void()> onCloseShift = [] {
            // The callback returns nothing, so the closing of the shift runs as a detached task
            // under this label and the button that started it does not wait.
            runDetached(closeShiftInShell(), QStringLiteral("cerrar turno"));
        };
        return buildCashScreen(cashStoresOf(reg), access, std::move(onCloseShift), registerLabelOf(),
                               openShiftInShell());
    };
    pages.customers = [shell](QWidget *, Register &reg) {
        return makeCustomersModule(customersStoresOf(reg), customersScreenInputs(reg, shell));
    };
    pages.salesHistory = [shell, cashier](QWidget *, Register &reg) {
        return salesHistoryPage(
            reg, cashier, shell->inputs().printer, [] { closeInShell(); }, shell->inputs().files);
    };
    pages.products = [shell, cashier](QWidget *, Register &reg) -> QWidget * {
        const ShellInputs &given = shell->inputs();
        // Photos are optional: without a supplier of the store the module receives null.
        ProductImageStore *photos = given.productPhotos ? given.productPhotos() : nullptr;
        ProductsModuleScreen *screen = buildProductsModule(
            productsStoresOf(reg), nullptr, photos, given.files, nullptr, given.printer, given.starterCatalog,
            productKitEditorFor(reg), drawerSupplierForm(reg), productSuggestionsFor(reg, cashier));
        screen->setPromotionEditor(drawerPromotionEditor(reg));
        screen->setDepartmentsOpener([shell] {
            // Departments go over Productos instead of replacing it, so closing them returns to
            // the product list. The opener returns nothing, which is why the task is detached
            // here, while the promotions page below returns its task for the caller to await.
            SaleScreen::PageBuilder departments = [shell]() -> QWidget * {
                return departmentsPage(shell->reg());
            };
            runDetached(stackOverSection(shell->currentScreen(), std::move(departments)),
                        QStringLiteral("departamentos"));
        });
        // The product's promotions editor whole, over Productos, from the drawer's price tab.
        screen->setPromotionsPage([shell](const Product &product) {
            // The product is copied into the builder, since the reference given to the callback
            // need not last until the page is built.
            SaleScreen::PageBuilder promotions = [shell, product]() -> QWidget * {
                PromotionsScreenInputs inputs = promotionEditorInputs(shell->reg(), product);
                return new PromotionsScreen(shell->reg().promotions(), std::move(inputs));
            };
            return stackOverSection(shell->currentScreen(), std::move(promotions));
        });
        return screen;
    };
    pages.suppliers = [shell](QWidget *, Register &reg) -> QWidget * {
        SuppliersModuleInputs inputs;
        // These callbacks stay with the module's screen and may be called late, so they hold the
        // shell weakly and answer with no page once it has gone.
        inputs.purchaseOrders = [shell = QPointer<RegisterShell>(shell)](int tab) -> QWidget * {
            return shell ? purchaseOrdersPage(*shell, tab) : nullptr;
        };
        inputs.suppliers = [shell = QPointer<RegisterShell>(shell)]() -> QWidget * {
            return shell ? suppliersPage(*shell) : nullptr;
        };
        inputs.receipts = [shell = QPointer<RegisterShell>(shell), &reg](std::function<void()> changed) {
            // Without the shell the list still opens, with empty reception pages. The change
            // callback is set in both cases, so whoever asked for the list hears of a finished
            // reception.
            ReceptionPages reception = shell ? receptionPagesOf(*shell) : ReceptionPages{};
            reception.afterReception = std::move(changed);
            return new SupplierReceiptsList(reg.suppliers(), reg.currencyCatalog(), std::move(reception));
        };
        inputs.recorded = &reg.eventLog();
        return new SuppliersModuleScreen(purchasingStoresOf(reg), std::move(inputs));
    };
    pages.settings = [this, shell, cashier, equipment = std::move(equipment)](QWidget *,
                                                                              Register &) -> QWidget * {
        // Each opening passes a reference to the stored equipment, so the settings can be opened
        // repeatedly from the same module pages.
        return settingsPage(*shell, *this, cashier, equipment);
    };
    return pages;
}

// Turns the enabled modules into actions, in the registry's order. It needs the finished tools,
// whose runs already set their section, because the settings page receives copies of them.
std::vector<SaleAction> ShellMenus::moduleActions(const BusinessSettings &settings, const Cashier &cashier,
                                                  const std::vector<SaleAction> &tools)
{
    std::vector<SaleAction> equipment;
    for (const SaleAction &tool : tools) {
        // Equipment is recognised by the start of its menu group, so a tool placed in a group that
        // begins with this word shows up in the settings as well.
        if (tool.group && tool.group->startsWith(QStringLiteral("Configuración"))) {
            equipment.push_back(tool);
        }
    }
    std::vector<SaleAction> modules;
    for (const ModuleDefinition &module : registerModules(modulePages(cashier, std::move(equipment)))) {
        // A disabled module gets no action at all, so neither its key nor its menu entry exists.
        if (!module.isEnabledIn(settings)) {
            continue;
        }
        // The sales history opens in the section its caller set; every other module in its own.
        const std::optional<QString> section =
            module.id == QLatin1String("sales_history") ? std::nullopt : std::optional<QString>(module.id);
        RegisterShell *shell = &_shell;
        ShellPageBuilder page = [shell, builder = module.builder] { return builder(shell, shell->reg()); };
        // The module page is opened without a permission prompt. For catalogue modules that step
        // is added from outside, through askForCatalogue.
        modules.push_back(moduleAction(module, gatedPage(cashier, std::nullopt, std::move(page), section)));
    }
    return modules;
}

SaleAction ShellMenus::intelligenceAction(const Cashier &cashier)
{
    // The person who passed the gate decides what the screen allows, not the one signed in.
    ShellPageFor page = [shell = &_shell](const Cashier &allowed) {
        return intelligencePage(shell->reg(), allowed, shell->inputs().siAutonomy);
    };
    SaleAction::Run open = gatedPageFor(cashier, CashierPermission::viewReports, std::move(page),
                                        QStringLiteral("intelligence"));
    return SaleAction{.id = QStringLiteral("intelligence"),
                      .label = QStringLiteral("Sales Intelligence"),
                      .icon = LIcons::bolt(),
                      .activator = KeyActivator{Qt::Key_F3},
                      .keyLabel = QStringLiteral("F3"),
                      .run = [this, open](QWidget *context, std::optional<int> line) -> QCoro::Task<> {
                          // Taken before the wait, because after it neither the captures nor the
                          // menus can be relied on. The code after the page closes goes through
                          // this pointer alone.
                          const QPointer<RegisterShell> shell(&_shell);
                          QCoro::Task<> opening = open(context, line);
                          co_await std::move(opening);
                          // Back from the suggestions: count them again soon, however recent the count.
                          if (shell) {
                              shell->forgetSuggestionsCount();
                          }
                      }};
}

// Builds the whole set of lists for the sale screen from one reading of the settings, one cashier
// and one shift. The actions keep copies of these, so a change in any of them calls for new lists,
// not for edits to the old ones.
SaleLists ShellMenus::lists(const BusinessSettings &settings, const Cashier &cashier,
                            const std::optional<Shift> &shift, SaleAction::Run refundPicker)
{
    SaleListSources sources;
    sources.refundPicker = std::move(refundPicker);
    // The tools come before the modules because moduleActions picks the equipment out of them.
    sources.tools = toolActions(settings, cashier, shift);
    sources.modules = moduleActions(settings, cashier, sources.tools);
    sources.functions = functionActions(settings, cashier);
    sources.intelligence = intelligenceAction(cashier);
    sources.invoice = invoiceAfterSale(_shell.reg());
    sources.reportsAllowed = cashier.can(CashierPermission::viewReports);
    // Either right is enough for the catalogue to count as allowed. For a cashier who has neither,
    // the prompt below asks for someone with the right to create products.
    sources.catalogueAllowed =
        cashier.can(CashierPermission::createProduct) || cashier.can(CashierPermission::changePrice);
    sources.shiftOpen = shift.has_value();
    sources.askForCatalogue = [this, cashier](const SaleAction &module) {
        // Compras is opened on the catalogue's rights but is no part of the catalogue: the prompt
        // names it rather than the adding of products.
        std::optional<QString> named;
        if (module.id == QLatin1String("suppliers")) {
            named = module.label;
        }
        // The module's own run is kept and only put behind the prompt, so once allowed it opens
        // the same page as its rail entry.
        return askedFirst(cashier, CashierPermission::createProduct, module.run, std::move(named));
    };
    // If the sales history is disabled the loop finds nothing and no history run is set.
    for (const SaleAction &module : sources.modules) {
        if (module.id != QLatin1String("sales_history")) {
            continue;
        }
        // Opened from the sale tools, the history is a section of its own: the rail, which has no
        // entry for it, marks none (under the shift's section it marked "Turno", which is not open).
        sources.history = [this, run = module.run, id = module.id](QWidget *context,
                                                                   std::optional<int> line) {
            // The history module opens without a section of its own, so openPage takes this one.
            // Pressed from the sale tools it opens under "sales_history", whatever section was
            // pending before.
            _pendingSection = id;
            return run(context, line);
        };
    }
    // The sources hold the full set of actions; which list each one goes to is decided there, from
    // the rights and the shift state set above.
    return composeSaleLists(sources);
}
