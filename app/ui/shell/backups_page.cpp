/*
 * Assembles the backups page from the shell's inputs and the register, and supplies the steps that
 * surround a restore, a cloud rebuild and a data wipe. The page builder makes one administrator
 * check and hands it to the restore flow, the screen and the cloud action. A restore and a cloud
 * rebuild both replace the live database, so they share one way of pausing sync and the scheduler.
 * The callbacks run long after the builder has returned, so the register, the scheduler and the
 * file selector must outlive the page.
 */
#include "ui/shell/backups_page.h"

#include "data/cashiers/cashier_repository.h"
#include "data/database/app_database.h"
#include "net/timer_factory.h"
#include "platform/host_plugins.h"
#include "services/backup_scheduler.h"
#include "services/data_wipe_service.h"
#include "session/register.h"
#include "ui/access/authorization_dialog.h"
#include "ui/backups/backup_screen.h"
#include "ui/backups/cloud_recovery_flow.h"
#include "ui/backups/restore_flow.h"
#include "ui/design/frames/l_screen.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/sale/screen/sale_screen.h"
#include "ui/shell/register_shell.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

// The wipe and its file system go with the page that uses them.
class WipeHolder final : public QObject
{
public:
    // Hands the service its own sibling member, which works because the members are built in the
    // order they are declared, not in the order written here.
    explicit WipeHolder(const DataLocation &location)
        : service(location, files)
    {
    }

    // Must stay declared before the service: it is then built first and destroyed last, so the
    // service does not meet a dead file system.
    SystemWipeFiles files;
    DataWipeService service;
};

// Answers the name of the administrator whose PIN was accepted, or none when the dialog closed
// without one. The parameters are taken by value or as pointers because the coroutine is suspended
// while the dialog is open, and references to a caller's temporaries would be dead by then.
QCoro::Task<std::optional<QString>> administratorName(QPointer<QWidget> context, QString message,
                                                      CashierRepository *cashiers)
{
    AuthorizationRequest request{.message = std::move(message),
                                 .cashierName = {},
                                 .askNumber = cashiers->usesPersonNumbers(),
                                 .authorize = [cashiers](std::optional<qint64> number, QString pin) {
                                     // The dialog passes the number first and the PIN second,
                                     // while the repository takes them the other way round.
                                     return cashiers->authorizeAdministrator(std::move(pin), number);
                                 }};
    const std::optional<Cashier> allowed =
        co_await AuthorizationDialog::show(context.data(), std::move(request));
    if (!allowed) {
        co_return std::nullopt;
    }
    co_return allowed->name;
}

// While a restore reads the live database and replaces it, nothing else writes to it: no sync
// pass, no event from the stream, no scheduled backup.
class ShellRestorePause final : public RestorePause
{
public:
    // The scheduler is held weakly, so a pause that outlives it skips it instead of touching a
    // deleted object. An empty sync callback is skipped in the same way.
    ShellRestorePause(std::function<void(bool)> pauseSync, BackupScheduler &scheduler)
        : _pauseSync(std::move(pauseSync))
        , _scheduler(&scheduler)
    {
    }

    void pause() override
    {
        if (_pauseSync) {
            _pauseSync(true);
        }
        // Disposing stops the scheduler but does not delete it: resume calls start on this same
        // object.
        if (_scheduler) {
            _scheduler->dispose();
        }
    }

    void resume() override
    {
        if (_pauseSync) {
            _pauseSync(false);
        }
        if (_scheduler) {
            _scheduler->start();
        }
    }

private:
    std::function<void(bool)> _pauseSync;
    QPointer<BackupScheduler> _scheduler;
};

// The work of a rebuild that notes a failure after the copy had changed the working database.
QCoro::Task<CloudRecoveryReport> notingChange(CloudRecoveryWork run, std::shared_ptr<bool> changed,
                                              CloudRecoveryProgressCallback onProgress,
                                              CloudRecoveryStop stop)
{
    // The await has to stay inside the try, because a failure of the work is thrown where its task
    // is awaited. The exception goes on after the flag is noted, so the flow around it still sees
    // the failure. Any other exception type passes through and leaves the flag as it was.
    try {
        QCoro::Task<CloudRecoveryReport> working = run(std::move(onProgress), std::move(stop));
        co_return co_await std::move(working);
    } catch (const CloudRecoveryException &error) {
        *changed = error.changedRegister();
        throw;
    }
}

// The flow over the backups screen; after a failure that changed the working database and its
// dialog, the session ends and start-up opens the register again.
QCoro::Task<std::optional<CloudRecoveryReport>> recoverOverTheScreen(QPointer<QWidget> screen,
                                                                     CloudRecoveryAuthorize authorize,
                                                                     CloudRecoveryWork run,
                                                                     std::function<void()> restart)
{
    // Shared because the flag is written inside the work and read here after the flow has ended;
    // each holder keeps it alive across the suspensions.
    auto changed = std::make_shared<bool>(false);
    const CloudRecoveryWork noting = [run, changed](CloudRecoveryProgressCallback onProgress,
                                                    CloudRecoveryStop stop) {
        return notingChange(run, changed, std::move(onProgress), std::move(stop));
    };
    QCoro::Task<std::optional<CloudRecoveryReport>> flowing =
        runCloudRecoveryFlow(std::move(screen), CloudRecoveryDialogs::system(), std::move(authorize), noting,
                             RecoveryReplaces::workingDatabase);
    std::optional<CloudRecoveryReport> report = co_await std::move(flowing);
    // No report means the rebuild did not complete, and the flag tells whether it had already
    // touched the database. Cancelled before any change, the flag is still false and the session
    // goes on; failed after a change, it is true and the session restarts. A finished rebuild
    // returns its report without a restart from here.
    if (!report && *changed && restart) {
        restart();
    }
    co_return report;
}

// The cloud section's action; none without a server to recover from.
std::function<QCoro::Task<std::optional<CloudRecoveryReport>>(QPointer<QWidget>)>
cloudRecoveryAction(RegisterShell &shell, BackupScheduler &scheduler,
                    const std::function<QCoro::Task<std::optional<QString>>(QWidget *, QString)> &authorize)
{
    // An empty function is the answer here, so a caller has to test it before calling.
    if (!shell.inputs().cloudRecovery) {
        return {};
    }
    // Static because the work built below runs after this function has returned and still needs
    // the factory.
    static QtTimerFactory timers;
    Register &reg = shell.reg();
    // The pause is given as a factory, so the rebuild makes its own pause when it runs and does
    // not share the restore flow's.
    const CloudRecoveryWork run = workingDatabaseRebuild(WorkingDatabaseRecovery{
        .backups = scheduler.service(),
        .target = *shell.inputs().cloudRecovery,
        .tools = ReplayTools{reg.clock(), reg.ids(), reg.pinHasher()},
        .timers = timers,
        .pause = [pauseSync = shell.inputs().pauseSync,
                  scheduler = QPointer<BackupScheduler>(&scheduler)]() -> std::unique_ptr<RestorePause> {
            return std::make_unique<ShellRestorePause>(pauseSync, *scheduler);
        }});
    // Everything is captured by copy, since the screen calls this action later, possibly more than
    // once. The authorisation message is fixed here, so the recovery flow supplies just the widget
    // to ask over.
    return [run, authorize, restart = shell.inputs().restartSession](QPointer<QWidget> screen) {
        const CloudRecoveryAuthorize asking = [authorize](QWidget *context) {
            return authorize(context, CloudRecoveryTexts::authorizationMessage);
        };
        return recoverOverTheScreen(std::move(screen), asking, run, restart);
    };
}

} // namespace

// The page is returned without a parent, for the caller to place and own. A data folder in the
// shell's inputs is a precondition, checked by the assertion in debug builds before it is
// dereferenced.
QWidget *backupsPage(RegisterShell &shell, BackupScheduler &scheduler)
{
    Register &reg = shell.reg();
    Q_ASSERT_X(shell.inputs().location != nullptr, "backupsPage", "the shell was given no data folder");
    // Owned here until the page exists, so an exception while the page is being built still frees
    // it.
    auto holder = std::make_unique<WipeHolder>(*shell.inputs().location);
    FileSelectorPlugin *files = shell.inputs().files;
    CashierRepository *cashiers = &reg.cashiers();
    const auto authorize = [cashiers](QWidget *context, QString message) {
        return administratorName(QPointer<QWidget>(context), std::move(message), cashiers);
    };
    auto restore = std::make_shared<RestoreFlow>(
        scheduler.service(), reg.clock(), ReplayTools{reg.clock(), reg.ids(), reg.pinHasher()},
        std::make_unique<ShellRestorePause>(shell.inputs().pauseSync, scheduler),
        RestoreDialogs::system(authorize), shell.inputs().exitProgram, shell.inputs().restartSession);
    // Closing the database uses the shell's closeForGood when one was given and falls back to
    // closing the register alone.
    BackupScreenInputs inputs{
        .scheduler = scheduler,
        .wipe = holder->service,
        .clock = reg.clock(),
        .pickFolder = [files]() -> std::optional<QString> {
            // A host without a file selector gives the same answer as a picker that chose nothing.
            return files != nullptr ? files->pickFolder(QStringLiteral("Elige la USB o carpeta"))
                                    : std::nullopt;
        },
        .pickBackupFile = [files]() -> std::optional<QString> {
            return files != nullptr ? files->openFile(QStringLiteral("Elige un respaldo"),
                                                      QStringLiteral("Respaldos de Lumaro (*.lbk)"))
                                    : std::nullopt;
        },
        .restore = std::move(restore),
        .authorize = authorize,
        .recoverFromCloud = cloudRecoveryAction(shell, scheduler, authorize),
        // Synchronisation, the event stream, the scheduled and closing backups and the other
        // services that read the database stop first; then the register's stores, which keep
        // statements on the connection, and the connection.
        .closeDatabase = [&reg,
                          closeForGood =
                              shell.inputs().closeForGood] { closeForGood ? closeForGood() : reg.close(); },
        .exitProgram = shell.inputs().exitProgram,
        .onBack = [] { closeInShell(); },
    };
    auto *page = new BackupScreen(std::move(inputs));
    // The page takes ownership through the parent link. Child objects are deleted in the base
    // class destructor, after the screen's own members, so the wipe service outlasts whatever in
    // the screen refers to it.
    holder.release()->setParent(page);
    return page;
}

// Needs neither the shell nor a scheduler, so it can be built when those services failed to start.
// It carries the object name "backup-screen", and the problem text is shown as it was received.
QWidget *backupsProblemPage(const QString &problem)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("backup-screen"));
    QVBoxLayout *content = lScrollingScreen(page, QStringLiteral("Respaldos"), [] { closeInShell(); });
    auto *note = new LNote(QStringLiteral("Los respaldos no pueden trabajar: ") + problem, LTone::red);
    note->setObjectName(QStringLiteral("backup-problem"));
    content->addWidget(note);
    // Takes up the spare height so the note stays at the top.
    content->addStretch();
    return page;
}
