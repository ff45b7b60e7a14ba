#pragma once

#include "data/backup/restore_types.h"
#include "data/recovery/cloud_recovery.h"
#include "ui/backups/local_restore.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class BackupService;
class Clock;
class RandomSource;
class TimerFactory;

// The work of a recovery, reporting its progress as it goes and stopping once `stop` is set.
using CloudRecoveryWork =
    std::function<QCoro::Task<CloudRecoveryReport>(CloudRecoveryProgressCallback, CloudRecoveryStop stop)>;
// Who authorised, or none when refused or cancelled.
using CloudRecoveryAuthorize = std::function<QCoro::Task<std::optional<QString>>(QWidget *context)>;
// Lets the next run of the work rebuild without that many of the register's operations the server
// does not hold (see CloudRecovery::acceptMissing).
using CloudRecoveryAcceptMissing = std::function<void(qint64 missing)>;

// The texts of a cloud recovery, apart from its dialogs.
namespace CloudRecoveryTexts {

inline const QString authorizationMessage = QStringLiteral(
    "Para recuperar desde la nube se necesita la autorización del dueño o de un administrador.");

// "\n" stands for a line break; the dialogs draw one paragraph per blank line.
QString confirmText(RecoveryReplaces replaced);
QString doneText(const CloudRecoveryReport &report, const QString &authoriser);
// The failure's description, and that nothing changed unless the failure says it did.
QString failedText(const std::exception_ptr &error);
// The question put when the server's log has holes it cannot fill: what is missing, and what a
// rebuild without it does.
QString missingText(const QString &holes);
// The progress dialog's phase line and its count line (empty before the first event).
QString phaseText(const std::optional<CloudRecoveryProgress> &progress);
QString countText(const std::optional<CloudRecoveryProgress> &progress);

} // namespace CloudRecoveryTexts

// The dialogs of a cloud recovery. Each answers once it closes.
struct CloudRecoveryDialogs
{
    // True only after "Recuperar".
    std::function<QCoro::Task<bool>(QWidget *context, RecoveryReplaces replaced)> confirm{};
    // Runs the work in a dialog that cannot be closed while it runs, only cancelled; the report or the
    // work's failure.
    std::function<QCoro::Task<std::variant<CloudRecoveryReport, std::exception_ptr>>(QWidget *context,
                                                                                     CloudRecoveryWork work)>
        progress{};
    // Returns once the success dialog is closed by its button.
    std::function<QCoro::Task<>(QWidget *context, QString text)> done{};
    std::function<QCoro::Task<>(QWidget *context, QString text)> failed{};
    // True only after "Recuperar de todos modos"; none: the holes are told as a failure.
    std::function<QCoro::Task<bool>(QWidget *context, QString text)> acceptMissing{};

    // The design system's dialogs.
    static CloudRecoveryDialogs system();
};

// Confirm, authorise, run with its progress, then the result or the failure. None when cancelled,
// failed, or when the screen went away during a wait (nothing more is shown then). With
// `acceptMissing`, a log with holes the server cannot fill is put to the owner, who may have it
// run again without them.
QCoro::Task<std::optional<CloudRecoveryReport>>
runCloudRecoveryFlow(QPointer<QWidget> screen, CloudRecoveryDialogs dialogs, CloudRecoveryAuthorize authorize,
                     CloudRecoveryWork run, RecoveryReplaces replaced = RecoveryReplaces::workingDatabase,
                     CloudRecoveryAcceptMissing acceptMissing = {});

// What replacing the open register's working database needs.
struct WorkingDatabaseRecovery
{
    BackupService &backups;
    CloudRecoveryTarget target;
    ReplayTools tools;
    TimerFactory &timers;
    // Holds the register's other writers still while the rebuild works.
    std::function<std::unique_ptr<RestorePause>()> pause{};
};

// The backups screen's work: recoverFromCloud over a new recovery from the target.
CloudRecoveryWork workingDatabaseRebuild(const WorkingDatabaseRecovery &recovery);

// What the start-up error screen hands its cloud-recovery button.
struct CloudRecoveryButtonInputs
{
    std::function<QString()> databasePath{};
    CloudRecoveryTarget target;
    const Clock &clock;
    RandomSource &random;
    TimerFactory &timers;
    // Start-up opens the register again on the rebuilt file.
    std::function<void()> onRecovered{};
    CloudRecoveryDialogs dialogs = CloudRecoveryDialogs::system();
    BrokenDatabasePrompts prompts = BrokenDatabasePrompts::system();
};

// Who may rebuild a database that no longer opens: an owner or administrator of the damaged file
// by PIN when its cashiers can be read, otherwise the owner's account on the server. None when
// cancelled or when the screen went away.
QCoro::Task<std::optional<QString>>
authorizeCloudRecoveryForBrokenDatabase(QPointer<QWidget> screen, QString databasePath,
                                        CloudRecoveryTarget target, const Clock &clock, RandomSource &random,
                                        TimerFactory &timers, BrokenDatabasePrompts prompts);

// The start-up error screen's "Recuperar desde la nube": rebuilds the database file that no longer
// opens, setting the damaged one aside, and retries start-up. Holes in the server's log of the
// register are put to the owner. Keyed "cloud-recover-broken".
QWidget *cloudRecoveryButton(CloudRecoveryButtonInputs inputs);

// The flow the button runs; apart for the tests.
QCoro::Task<std::optional<CloudRecoveryReport>>
recoverBrokenDatabaseFromCloud(QPointer<QWidget> screen, CloudRecoveryButtonInputs inputs);
