#include "ui/shell/backups_page.h"

#include "data/cashiers/cashier_repository.h"
#include "data/database/app_database.h"
#include "platform/host_plugins.h"
#include "services/data_wipe_service.h"
#include "session/register.h"
#include "ui/access/authorization_dialog.h"
#include "ui/backups/backup_screen.h"
#include "ui/sale/screen/sale_screen.h"
#include "ui/shell/register_shell.h"

#include <QPointer>

namespace {

// The wipe and its file system go with the page that uses them.
class WipeHolder final : public QObject
{
public:
    explicit WipeHolder(const DataLocation &location)
        : service(location, files)
    {
    }

    SystemWipeFiles files;
    DataWipeService service;
};

QCoro::Task<std::optional<QString>> administratorName(QPointer<QWidget> context, QString message,
                                                      CashierRepository *cashiers)
{
    AuthorizationRequest request{.message = std::move(message),
                                 .cashierName = {},
                                 .askNumber = cashiers->usesPersonNumbers(),
                                 .authorize = [cashiers](std::optional<qint64> number, QString pin) {
                                     return cashiers->authorizeAdministrator(std::move(pin), number);
                                 }};
    const std::optional<Cashier> allowed =
        co_await AuthorizationDialog::show(context.data(), std::move(request));
    if (!allowed) {
        co_return std::nullopt;
    }
    co_return allowed->name;
}

} // namespace

QWidget *backupsPage(RegisterShell &shell, BackupScheduler &scheduler)
{
    Register &reg = shell.reg();
    Q_ASSERT_X(shell.inputs().location != nullptr, "backupsPage", "the shell was given no data folder");
    auto holder = std::make_unique<WipeHolder>(*shell.inputs().location);
    FileSelectorPlugin *files = shell.inputs().files;
    CashierRepository *cashiers = &reg.cashiers();
    BackupScreenInputs inputs{
        .scheduler = scheduler,
        .wipe = holder->service,
        .clock = reg.clock(),
        .pickFolder = [files]() -> std::optional<QString> {
            return files != nullptr ? files->pickFolder(QStringLiteral("Elige la USB o carpeta"))
                                    : std::nullopt;
        },
        .authorize =
            [cashiers](QWidget *context, QString message) {
                return administratorName(QPointer<QWidget>(context), std::move(message), cashiers);
            },
        .closeDatabase = [&reg] { reg.database().close(); },
        .exitProgram = shell.inputs().exitProgram,
        .onBack = [] { closeInShell(); },
    };
    auto *page = new BackupScreen(std::move(inputs));
    holder.release()->setParent(page);
    return page;
}
