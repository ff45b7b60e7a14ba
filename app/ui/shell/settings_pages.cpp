#include "ui/shell/settings_pages.h"

#include "data/intelligence/sales_intelligence_store.h"
#include "data/settings/business_settings_repository.h"
#include "domain/base/user_error.h"
#include "net/timer_factory.h"
#include "platform/host_plugins.h"
#include "services/detached_task.h"
#include "session/register.h"
#include "session/register_groups.h"
#include "ticket/thermal_printer.h"
#include "ui/design/overlay/l_focus_hold.h"
#include "ui/printing/printer_settings_screen.h"
#include "ui/printing/receipt_template_screen.h"
#include "ui/sale/screen/sale_screen.h"
#include "ui/settings/settings_module.h"
#include "ui/shell/register_shell.h"
#include "ui/shell/shell_menus.h"
#include "ui/staff/staff_module.h"

#include <QApplication>
#include <QFile>

#include <iostream>

namespace {

QtTimerFactory &standInPrinterTimers()
{
    static QtTimerFactory timers;
    return timers;
}

// The printer page works on the register's printer service; a build without one gets a service of
// its own with default settings, which goes with the page.
QWidget *printerPage(RegisterShell &shell, const QString &businessName)
{
    ThermalPrinter *printer = shell.inputs().printer;
    std::unique_ptr<ThermalPrinter> standIn;
    if (printer == nullptr) {
        standIn = std::make_unique<ThermalPrinter>(PrinterTransports{}, standInPrinterTimers(),
                                                   shell.reg().currencyCatalog(), std::cout);
        printer = standIn.get();
    }
    auto *page =
        new PrinterSettingsScreen(*printer, businessName.isEmpty() ? QStringLiteral("Lumaro") : businessName,
                                  shell.inputs().printerSettingsPath);
    if (standIn) {
        standIn.release()->setParent(page);
    }
    return page;
}

// The whole chosen file, or none when the dialog was cancelled; the settings check it is a PNG.
QCoro::Task<std::optional<QByteArray>> pickLogoFile(FileSelectorPlugin &files)
{
    const std::optional<QString> path =
        files.openFile(QStringLiteral("Logotipo"), QStringLiteral("PNG (*.png)"));
    if (!path) {
        co_return std::nullopt;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw UserError(QStringLiteral("No se pudo leer el archivo del logotipo."));
    }
    co_return file.readAll();
}

QString draftBusinessName(const QPointer<SettingsScreen> &screen)
{
    return screen ? screen->logic().copy().draft.businessName : QString();
}

// When a page opened from the settings closes back to them, the control that opened it takes the
// focus again: the shell hands it to the sale screen behind, where the next key reached nothing.
void refocusOpener(const QPointer<QWidget> &opener)
{
    if (opener && opener->isVisible()) {
        opener->setFocus(Qt::OtherFocusReason);
    }
}

// Each equipment tool as a row of the equipment pane. The run is copied into its own frame: the
// settings page may close while it runs.
std::vector<EquipmentAction> equipmentRows(RegisterShell *shell, const std::vector<SaleAction> &equipment)
{
    std::vector<EquipmentAction> rows;
    for (const SaleAction &action : equipment) {
        rows.push_back(
            {.id = action.id, .label = action.label, .keyLabel = action.keyLabel, .run = [action, shell] {
                 runDetached(
                     [](SaleAction held, QPointer<QWidget> where, QPointer<QWidget> opener) -> QCoro::Task<> {
                         QCoro::Task<> running = held.run(where, std::nullopt);
                         co_await std::move(running);
                         refocusOpener(opener);
                     }(action, shell->currentScreen(), QApplication::focusWidget()),
                     action.id);
             }});
    }
    return rows;
}

std::function<void()> staffOpener(RegisterShell *shell, const Cashier &cashier)
{
    return [shell, cashier] {
        SaleScreen::PageBuilder staff = [shell, cashier]() -> QWidget * {
            QWidget *page = makeStaffModule(
                staffStoresOf(shell->reg()),
                {.signedIn = shell->cashier() ? shell->cashier() : std::optional<Cashier>(cashier),
                 .onBack = [] { closeInShell(); }});
            LFocusHold::openOnFirstField(page);
            return page;
        };
        runDetached(
            [](QPointer<QWidget> place, SaleScreen::PageBuilder builder) -> QCoro::Task<> {
                QCoro::Task<QVariant> opening = openInShell(place, std::move(builder), std::nullopt);
                co_await std::move(opening);
            }(shell->currentScreen(), std::move(staff)),
            QStringLiteral("personal"));
    };
}

// The receipt template page, asked of the administrator as every other change of the business's
// settings; back on the settings, the footer row shows what the page stored.
SettingsPageOpener receiptTemplateOpener(RegisterShell *owner, ShellMenus *pages)
{
    return [owner, pages](QPointer<SettingsScreen> screen) {
        ThermalPrinter *printer = owner->inputs().printer;
        const PaperWidth paper = printer != nullptr ? printer->settings().paper : PaperWidth::mm58;
        ShellPageBuilder build = [owner, screen, paper]() -> QWidget * {
            Register &reg = owner->reg();
            ReceiptTemplateLogic::AdminCheck allowed = [screen] {
                return actingAdministrator(QPointer<QWidget>(screen.data()));
            };
            return new ReceiptTemplateScreen(std::move(allowed), reg.settings(), reg.currencyCatalog(),
                                             std::nullopt, paper,
                                             [owner](const BusinessSettings &) { owner->scheduleRefresh(); });
        };
        runDetached(
            [](QPointer<SettingsScreen> settings, ShellMenus *opener, ShellPageBuilder page,
               QPointer<QWidget> button) -> QCoro::Task<> {
                QCoro::Task<> opening = opener->openPage(settings.data(), std::move(page), std::nullopt);
                co_await std::move(opening);
                // Back on the button first: the pane redrawn with the stored template hands the
                // keyboard to the new button of the same key.
                refocusOpener(button);
                if (settings) {
                    settings->receiptTemplateClosed();
                }
            }(screen, pages, std::move(build), QApplication::focusWidget()),
            QStringLiteral("plantilla del ticket"));
    };
}

// On when the server's access settings approve promotions or orders without a person.
bool autoApproves(const SiAccess &access)
{
    return access.autoPromotions || access.autoOrders;
}

} // namespace

QWidget *settingsPage(RegisterShell &shell, ShellMenus &menus, const Cashier &cashier,
                      const std::vector<SaleAction> &equipment)
{
    RegisterShell *owner = &shell;
    ShellMenus *pages = &menus;
    SettingsCollaborators collaborators{
        .printer = shell.inputs().printer,
        .printerSettingsPath = shell.inputs().printerSettingsPath,
        .onSaved = [owner](const BusinessSettings &) { owner->scheduleRefresh(); },
        .equipmentActions = equipmentRows(owner, equipment),
        .branchRegisterLabel = registerLabelOf(),
        .withServer = static_cast<bool>(shell.inputs().syncNow),
        .siAutoApprove = autoApproves(shell.reg().intelligence().access()),
        .openStaff = staffOpener(owner, cashier),
        .openReceiptTemplate = receiptTemplateOpener(owner, pages),
        .openPrinterSettings =
            [owner, pages](const QPointer<SettingsScreen> &screen) {
                openPrinterPage(*owner, *pages, screen.data(), draftBusinessName(screen));
            },
        .onBack = [] { closeInShell(); },
    };
    if (FileSelectorPlugin *files = shell.inputs().files) {
        collaborators.pickLogo = [files] { return pickLogoFile(*files); };
    }
    return makeSettingsModule(settingsStoresOf(shell.reg()), std::move(collaborators));
}

void openPrinterPage(RegisterShell &shell, ShellMenus &menus, QWidget *context, const QString &businessName)
{
    QString name = businessName;
    if (name.isEmpty()) {
        const std::optional<BusinessSettings> saved = shell.reg().settings().read();
        name = saved ? saved->businessName : QString();
    }
    ShellPageBuilder build = [owner = &shell, name] { return printerPage(*owner, name); };
    runDetached(
        [](ShellMenus &pages, QPointer<QWidget> where, ShellPageBuilder page,
           QPointer<QWidget> opener) -> QCoro::Task<> {
            QCoro::Task<> opening = pages.openPage(where, std::move(page), std::nullopt);
            co_await std::move(opening);
            refocusOpener(opener);
        }(menus, QPointer<QWidget>(context), std::move(build), QApplication::focusWidget()),
        QStringLiteral("impresora"));
}
