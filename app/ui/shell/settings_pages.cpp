#include "ui/shell/settings_pages.h"

#include "data/settings/business_settings_repository.h"
#include "domain/base/user_error.h"
#include "net/timer_factory.h"
#include "platform/host_plugins.h"
#include "services/detached_task.h"
#include "session/register.h"
#include "ticket/thermal_printer.h"
#include "ui/printing/printer_settings_screen.h"
#include "ui/printing/receipt_template_screen.h"
#include "ui/shell/register_shell.h"
#include "ui/shell/shell_menus.h"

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

QString draftBusinessName(const SettingsScreenHolder &screen)
{
    return *screen ? (*screen)->logic().copy().draft.businessName : QString();
}

} // namespace

void wireSettingsPages(SettingsScreenInputs &inputs, RegisterShell &shell, ShellMenus &menus,
                       const SettingsScreenHolder &screen)
{
    inputs.printerSettingsPath = shell.inputs().printerSettingsPath;
    if (FileSelectorPlugin *files = shell.inputs().files) {
        inputs.pickLogo = [files] { return pickLogoFile(*files); };
    }
    RegisterShell *owner = &shell;
    ShellMenus *pages = &menus;
    inputs.openPrinterSettings = [owner, pages, screen] {
        ShellPageBuilder build = [owner, screen] { return printerPage(*owner, draftBusinessName(screen)); };
        runDetached(pages->openPage(QPointer<QWidget>(screen->data()), std::move(build), std::nullopt),
                    QStringLiteral("impresora"));
    };
    const AdministratorGate gate = inputs.requireAdmin;
    inputs.openReceiptTemplate = [owner, pages, screen, gate] {
        ThermalPrinter *printer = owner->inputs().printer;
        const PaperWidth paper = printer != nullptr ? printer->settings().paper : PaperWidth::mm58;
        ShellPageBuilder build = [owner, screen, gate, paper]() -> QWidget * {
            Register &reg = owner->reg();
            // Asked of the settings underneath, as every other change of the business's settings.
            ReceiptTemplateLogic::AdminCheck allowed = [screen, gate] {
                return gate(QPointer<QWidget>(screen->data()));
            };
            return new ReceiptTemplateScreen(std::move(allowed), reg.settings(), reg.currencyCatalog(),
                                             std::nullopt, paper,
                                             [owner](const BusinessSettings &) { owner->scheduleRefresh(); });
        };
        runDetached(
            [](QPointer<QWidget> place, ShellMenus *opener, ShellPageBuilder page,
               SettingsScreenHolder settings) -> QCoro::Task<> {
                QCoro::Task<> opening = opener->openPage(place, std::move(page), std::nullopt);
                co_await std::move(opening);
                // Back on the settings: the footer row shows what the template page stored.
                if (*settings) {
                    (*settings)->receiptTemplateClosed();
                }
            }(QPointer<QWidget>(screen->data()), pages, std::move(build), screen),
            QStringLiteral("plantilla del ticket"));
    };
}
