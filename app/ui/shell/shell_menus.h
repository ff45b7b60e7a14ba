#pragma once

#include "domain/business/business_settings.h"
#include "domain/business/cashier.h"
#include "domain/cash/shift.h"
#include "ui/shell/register_modules.h"
#include "ui/shell/shell_actions.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class RegisterShell;
class ServicesSaleService;
class ServicesSaleSession;
class QWidget;

// Builds a page when the shell opens it; the page belongs to whoever shows it.
using ShellPageBuilder = std::function<QWidget *()>;
// Builds a page for the person who passed its gate.
using ShellPageFor = std::function<QWidget *(const Cashier &allowed)>;

// The shell's actions and menus: every module, tool and function key of the sale screen with its
// permission, and the pages they open. It keeps what the runs share between builds: the section
// the next page opens in and the ticket line the last keyed tool was started on.
class ShellMenus final
{
public:
    explicit ShellMenus(RegisterShell &shell);
    ~ShellMenus();

    // The lists for the sale screen, for the settings, the signed-in cashier and the open shift
    // of this build.
    // F11 runs `refundPicker` when given.
    SaleLists lists(const BusinessSettings &settings, const Cashier &cashier,
                    const std::optional<Shift> &shift, SaleAction::Run refundPicker = {});

    // The pages of the modules: the screens this register has; the others keep the "not available"
    // page.
    ModulePages modulePages(const Cashier &cashier, std::vector<SaleAction> equipment);

    // Opens a page in the sale screen's section area, framed and with the signed-in cashier acting
    // in it, under `section`, else the section the action's menu group set. Completes when the page
    // closes.
    QCoro::Task<> openPage(QPointer<QWidget> context, ShellPageBuilder build, std::optional<QString> section);
    // A centred dialog on windows 700 px wide or more, else a page.
    QCoro::Task<> openModal(QPointer<QWidget> context,
                            std::function<QWidget *(std::function<void()> close)> build);

    const std::optional<int> &selectedLine() const { return _selectedLine; }
    // The register's one services sale, made on first use.
    ServicesSaleService &servicesSale();
    const std::optional<QString> &pendingSection() const { return _pendingSection; }

private:
    std::vector<SaleAction> toolActions(const BusinessSettings &settings, const Cashier &cashier,
                                        const std::optional<Shift> &shift);
    std::vector<SaleAction> functionActions(const BusinessSettings &settings, const Cashier &cashier);
    std::vector<SaleAction> moduleActions(const BusinessSettings &settings, const Cashier &cashier,
                                          const std::vector<SaleAction> &tools);
    SaleAction intelligenceAction(const Cashier &cashier);
    // A page opened after the permission gate lets the cashier (or an authoriser) through.
    SaleAction::Run gatedPage(const Cashier &cashier, std::optional<CashierPermission> permission,
                              ShellPageBuilder build, std::optional<QString> section = std::nullopt);
    // A page only an owner or an administrator opens: the signed-in one at once, anyone else once
    // one of them authorises it with their PIN (counted like every PIN); `why` heads the prompt.
    SaleAction::Run gatedPageFor(const Cashier &cashier, std::optional<CashierPermission> permission,
                                 ShellPageFor build, std::optional<QString> section = std::nullopt);
    // The run, once the cashier (or an authoriser) has the permission.
    // A module without a permission of its own is named in the prompt.
    SaleAction::Run askedFirst(const Cashier &cashier, CashierPermission permission, SaleAction::Run run,
                               std::optional<QString> module = std::nullopt);
    QCoro::Task<> runOnceAllowed(QPointer<QWidget> place, Cashier cashier, CashierPermission permission,
                                 SaleAction::Run run, std::optional<int> line, std::optional<QString> module);
    SaleAction::Run administratorPage(const Cashier &cashier, QString why, ShellPageBuilder build);

    RegisterShell &_shell;
    std::unique_ptr<ServicesSaleSession> _servicesSale;
    std::optional<QString> _pendingSection;
    std::optional<int> _selectedLine;
};
