/*
 * Lists the areas of the register with their keys, icons, switches and page builders, and wires
 * the customer and goods reception screens to the shell. registerModules() turns the shell's
 * builders into definitions, replacing an empty builder with a plain page, and isEnabledIn() tells
 * from the business settings whether an area is on. Tool keys live in a separate table that shares
 * the keyboard with the module keys, so the two must not overlap. The lower half builds callbacks
 * that outlive the call that made them: those that need the register later hold it by reference,
 * and the shell through a QPointer.
 */
#include "ui/shell/register_modules.h"

#include "data/customers/customer_service.h"
#include "data/history/find_sale.h"
#include "data/settings/business_settings_repository.h"
#include "domain/business/business_settings.h"
#include "session/register.h"
#include "session/register_groups.h"
#include "ui/access/permission_gate.h"
#include "ui/after_sale/credit_payment_dialog.h"
#include "ui/after_sale/sale_receipt_dialog.h"
#include "ui/customers/customer_form.h"
#include "ui/customers/customers_screen.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/products/product_from_code.h"
#include "ui/reception/receive_goods_screen.h"
#include "ui/reception/supplier_receipts_list.h"
#include "ui/shell/module_frame.h"
#include "ui/shell/register_shell.h"
#include "ui/shell/sale_feed.h"

#include <QKeySequence>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// These hold shapes only, with no enclosing svg element, stroke or size, so the drawing code has
// to supply those.
const QString peopleIcon =
    QStringLiteral("<circle cx=\"9\" cy=\"8\" r=\"3.5\"/><path d=\"M2.5 20a6.5 6.5 0 0 1 13 0\"/>"
                   "<path d=\"M15.5 4.7a3.5 3.5 0 0 1 0 6.6\"/><path d=\"M18 14.3a6.5 6.5 0 0 1 3.5 5.7\"/>");
const QString truckIcon =
    QStringLiteral("<path d=\"M2 6h11v10H2z\"/><path d=\"M13 9h4l4 4v3h-8z\"/>"
                   "<circle cx=\"6\" cy=\"18\" r=\"2\"/><circle cx=\"17\" cy=\"18\" r=\"2\"/>");
const QString piggyIcon =
    QStringLiteral("<path d=\"M4 12a7 6 0 0 1 13-3h2v3l2 1v3h-3l-2 3h-2v-2h-4v2H8l-1-3a6 6 0 0 1-3-4z\"/>"
                   "<path d=\"M10 6.5h4\"/><path d=\"M15.5 11h.01\"/>");
const QString gearIcon =
    QStringLiteral("<circle cx=\"12\" cy=\"12\" r=\"3\"/><path d=\"M12 2.5v3M12 18.5v3M2.5 12h3M18.5 12h3"
                   "M5.3 5.3l2.1 2.1M16.6 16.6l2.1 2.1M5.3 18.7l2.1-2.1M16.6 7.4l2.1-2.1\"/>");

ModulePageBuilder orNotAvailable(ModulePageBuilder builder, const QString &title)
{
    if (builder) {
        return builder;
    }
    // The page is made without a parent, because this builder ignores the context it is given.
    return [title](QWidget *, Register &) { return notAvailablePage(title); };
}

} // namespace

QKeyCombination LogicalKeyboardKeyName::combination() const
{
    // Counts on Qt numbering the function keys in a row: number 6 gives Key_F1 + 5, which is F6.
    // The number is used unchecked, so 0 would land on the key code just before F1.
    const auto key = static_cast<Qt::Key>(Qt::Key_F1 + (number - 1));
    return shift ? QKeyCombination(Qt::ShiftModifier, key) : QKeyCombination(key);
}

QStringList ModuleDefinition::requiredFlags() const
{
    QStringList flags;
    if (requiredFlag) {
        flags.append(*requiredFlag);
    }
    flags.append(alsoRequired);
    return flags;
}

bool ModuleDefinition::isEnabledIn(const BusinessSettings &settings) const
{
    // An empty list skips the loop, which is why an area without flags is on whatever the settings
    // say. With several flags, the first one that is off decides.
    for (const QString &flag : requiredFlags()) {
        if (!settings.moduleEnabled(flag)) {
            return false;
        }
    }
    return true;
}

std::vector<ModuleDefinition> registerModules(const ModulePages &pages)
{
    // The fields are set by position, so each entry must follow the field order of
    // ModuleDefinition: id, title, key, icon, builder, required flag, further flags.
    std::vector<ModuleDefinition> modules;
    modules.push_back({QStringLiteral("customers"),
                       QStringLiteral("Clientes"),
                       {5, false},
                       peopleIcon,
                       orNotAvailable(pages.customers, QStringLiteral("Clientes")),
                       // Its own switch alone: a shop that keeps customers without selling on credit
                       // reaches them too. What is on credit stays behind the credit switch.
                       QStringLiteral("customersEnabled"),
                       {}});
    modules.push_back({QStringLiteral("products"),
                       QStringLiteral("Productos"),
                       {4, false},
                       LIcons::box(),
                       orNotAvailable(pages.products, QStringLiteral("Productos")),
                       std::nullopt,
                       {}});
    modules.push_back({QStringLiteral("suppliers"),
                       QStringLiteral("Compras"),
                       {6, false},
                       truckIcon,
                       orNotAvailable(pages.suppliers, QStringLiteral("Compras")),
                       QStringLiteral("suppliersEnabled"),
                       {}});
    modules.push_back({QStringLiteral("cash"),
                       QStringLiteral("Turno"),
                       {2, false},
                       piggyIcon,
                       orNotAvailable(pages.cash, QStringLiteral("Turno")),
                       QStringLiteral("shiftsEnabled"),
                       {}});
    modules.push_back({QStringLiteral("sales_history"),
                       QStringLiteral("Tickets"),
                       {11, false},
                       LIcons::receipt(),
                       orNotAvailable(pages.salesHistory, QStringLiteral("Tickets")),
                       std::nullopt,
                       {}});
    // Shares number 5 with the customers entry; the shift part keeps them apart, Shift+F5 here and
    // F5 there.
    modules.push_back({QStringLiteral("settings"),
                       QStringLiteral("Configuración"),
                       {5, true},
                       gearIcon,
                       orNotAvailable(pages.settings, QStringLiteral("Configuración")),
                       std::nullopt,
                       {}});
    return modules;
}

const std::vector<std::pair<QString, QKeyCombination>> &toolShortcuts()
{
    // None of these repeats a module key above (F2, F4, F5, F6, F11 and Shift+F5); a new entry has
    // to be checked against both tables. Built once, so the returned reference stays valid.
    static const std::vector<std::pair<QString, QKeyCombination>> shortcuts{
        {QStringLiteral("common_product"), QKeyCombination(Qt::Key_Insert)},
        {QStringLiteral("hold"), QKeyCombination(Qt::Key_End)},
        {QStringLiteral("resume"), QKeyCombination(Qt::Key_PageUp)},
        {QStringLiteral("change_price"), QKeyCombination(Qt::Key_PageDown)},
        {QStringLiteral("reports"), QKeyCombination(Qt::Key_F7)},
        {QStringLiteral("topups"), QKeyCombination(Qt::ShiftModifier, Qt::Key_F1)},
        {QStringLiteral("bill_payments"), QKeyCombination(Qt::ShiftModifier, Qt::Key_F2)},
        {QStringLiteral("price_checker"), QKeyCombination(Qt::ShiftModifier, Qt::Key_F3)},
        {QStringLiteral("switch_cashier"), QKeyCombination(Qt::ShiftModifier, Qt::Key_F4)},
    };
    return shortcuts;
}

std::optional<QKeyCombination> toolShortcut(const QString &toolId)
{
    // A plain search is enough for so short a table; a tool without a key of its own gives
    // nullopt.
    for (const auto &[id, key] : toolShortcuts()) {
        if (id == toolId) {
            return key;
        }
    }
    return std::nullopt;
}

QString keyLabelOf(QKeyCombination key)
{
    QString label;
    // Only the key itself is looked at here, so Shift+F3 first yields "F3" and the prefix is added
    // after the switch.
    switch (key.key()) {
    case Qt::Key_Insert:
        label = QStringLiteral("Insert");
        break;
    case Qt::Key_End:
        label = QStringLiteral("Fin");
        break;
    case Qt::Key_Home:
        label = QStringLiteral("Inicio");
        break;
    case Qt::Key_PageUp:
        label = QStringLiteral("RePág");
        break;
    case Qt::Key_PageDown:
        label = QStringLiteral("AvPág");
        break;
    default:
        // Portable text does not follow the system language, so F7 reads the same everywhere, and
        // the Spanish caps need the cases above.
        label = QKeySequence(key.key()).toString(QKeySequence::PortableText);
        break;
    }
    if (key.keyboardModifiers().testFlag(Qt::ShiftModifier)) {
        label.prepend(QStringLiteral("Shift+"));
    }
    return label;
}

QWidget *notAvailablePage(const QString &title, QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("modulo-no-disponible"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(12);
    auto *heading = new QLabel(title, page);
    heading->setTextFormat(Qt::PlainText);
    QFont font = heading->font();
    // Scales the inherited size rather than fixing one: a 10 point font becomes 16.
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    heading->setFont(font);
    auto *sentence =
        new QLabel(QStringLiteral("Esta sección todavía no está disponible en esta caja."), page);
    sentence->setObjectName(QStringLiteral("modulo-no-disponible-texto"));
    sentence->setWordWrap(true);
    layout->addWidget(heading);
    layout->addWidget(sentence);
    layout->addStretch(1);
    return page;
}

void openReception(RegisterShell &shell, const Supplier &supplier, std::function<void()> recorded,
                   std::optional<PurchaseOrder> order)
{
    Register &reg = shell.reg();
    // The closing callback has to exist before the frame does, because the screen takes the
    // callback and push() wraps the screen. Both share this slot, which is filled by the
    // assignment at the end.
    auto frame = std::make_shared<QPointer<ModuleFrame>>();
    ReceiveGoodsScreen::Closed closed =
        [frame, recorded = std::move(recorded)](const std::optional<Supplier> &stored) {
            // The slot is empty until push() returns, and reads as empty again once the frame is
            // deleted, so it is checked before use.
            if (*frame) {
                (*frame)->requestClose();
            }
            // The frame is asked to close first and the caller is told afterwards. A reception
            // that ends without a stored supplier reports nothing.
            if (stored && recorded) {
                recorded();
            }
        };
    ProductImageStore *photos = shell.inputs().productPhotos ? shell.inputs().productPhotos() : nullptr;
    ReceptionInputs inputs{
        .order = std::move(order),
        .requireWithdrawal =
            [](QPointer<QWidget> place) {
                return requirePermission(std::move(place), CashierPermission::cashWithdrawal);
            },
        .createProduct =
            [products = productsStoresOf(reg), photos](QPointer<QWidget> place, QString code) {
                return createProductWithCode(std::move(place), products, photos, std::move(code));
            }};
    *frame = shell.push(
        new ReceiveGoodsScreen(receptionStoresOf(reg), supplier, std::move(inputs), std::move(closed)),
        QStringLiteral("recibir-mercancia"));
}

ReceptionPages receptionPagesOf(RegisterShell &shell)
{
    // The callback may be kept longer than the shell, so it holds a QPointer and takes a reference
    // only while that is still set.
    return ReceptionPages{.openReception = [shell = QPointer<RegisterShell>(&shell)](
                                               const Supplier &supplier, std::function<void()> recorded) {
        if (shell) {
            openReception(*shell, supplier, std::move(recorded));
        }
    }};
}

namespace {

// Read from a history of its own: the page only looks, so no drawer or stock hook is needed.
QCoro::Task<> openCustomerSale(QPointer<QWidget> context, Register &reg, QPointer<RegisterShell> shell,
                               std::optional<QString> saleEventId, QString receiptNumber)
{
    ShellSaleHistory history = saleHistoryFor(reg, false);
    std::optional<SaleRecord> sale = findSale(*history.history, saleEventId, receiptNumber);
    // Checked before anything is shown, because the widget may have been closed by now.
    if (!context) {
        co_return;
    }
    if (!sale) {
        showSaleNotHere(context, receiptNumber);
        co_return;
    }
    SaleReprint reprint;
    // Without a shell the reprint stays at its defaults, with neither printer nor context set
    // here. The settings come from the shell's last refresh, not from a new read.
    if (shell) {
        reprint.printer = shell->inputs().printer;
        reprint.context = reprintContextFor(reg, shell->facts().settings);
    }
    QCoro::Task<> showing =
        showSaleReceipt(context, std::move(*sale), reg.currencyCatalog(), std::move(reprint));
    co_await std::move(showing);
}

} // namespace

CustomersScreenInputs customersScreenInputs(Register &reg, QPointer<RegisterShell> shell)
{
    CustomersScreenInputs inputs;
    if (shell) {
        inputs.files = shell->inputs().files;
        inputs.launch = launchExternal(shell->inputs().urlLauncher);
    }
    inputs.exportBranding = [&reg] { return brandingFor(reg.settings().read()); };
    // The shell pointer is moved from here, so the shell's files and launcher have to be taken
    // above, before this line.
    inputs.openSale = [&reg, held = std::move(shell)](QWidget *context, std::optional<QString> saleEventId,
                                                      QString receiptNumber) {
        return openCustomerSale(context, reg, held, std::move(saleEventId), std::move(receiptNumber));
    };
    // A customer service is made for each payment; the register has to outlive the screen that
    // keeps these callbacks.
    inputs.takePayment = [&reg](QWidget *context, Customer customer, std::optional<QString> saleEventId,
                                bool settle) {
        return receiveCreditPayment(context, customerServiceFor(reg), std::move(customer),
                                    std::move(saleEventId), settle, reg.currencyCatalog());
    };
    return inputs;
}

QuickAddCustomer customerQuickAdd(Register &reg)
{
    return [&reg](QWidget *context, QString name) {
        return showCustomerForm(context, customerServiceFor(reg), std::nullopt, std::move(name));
    };
}
