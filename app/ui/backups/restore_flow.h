#pragma once

#include "data/backup/restore_reconcile.h"
#include "data/backup/restore_service.h"
#include "data/backup/restore_types.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class BackupService;
class Clock;

// The texts of a restore, apart from its dialogs.
namespace RestoreTexts {

// The confirmation's title and its bullets, each already starting with "•  ".
QString confirmTitle(const QString &date);
QStringList confirmBullets(const RestorePlan &plan, const QString &date);
QString understoodTitle(const QString &date);
// The completion dialog's text: who authorised and the next receipt number.
QString doneText(const QString &date, const QString &authoriser, const RestoreReport &report);
// The sentence for the operations a restore could not apply again; empty when there were none.
QString notReappliedText(qsizetype count);
// The progress dialog's phase line and its count line (empty where the phase counts nothing).
QString phaseText(const std::optional<RestoreProgress> &progress);
QString countText(const std::optional<RestoreProgress> &progress);

} // namespace RestoreTexts

// The restore itself, reporting each step as it goes.
using RestoreWork = std::function<QCoro::Task<RestoreReport>(RestoreProgressCallback onProgress)>;
using RestoreOutcome = std::variant<RestoreReport, std::exception_ptr>;

// The dialogs a restore on the backups screen talks through. Each answers once it closes; none
// (or false) means cancelled, with Esc or with its close control.
struct RestoreDialogs
{
    // The password of a backup of another computer, exactly as typed.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context)> askPassword{};
    // Yes only after the switch was turned on and "Restaurar" pressed.
    std::function<QCoro::Task<bool>(QWidget *context, RestorePlan plan)> confirm{};
    // An owner's or an administrator's PIN with the message; the authoriser's name.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context, QString message)> authorize{};
    // Runs the restore in a dialog nobody can close, showing its steps; the report or the failure.
    // Without it the restore runs behind the screen's busy text.
    std::function<QCoro::Task<RestoreOutcome>(QWidget *context, RestoreWork work)> progress{};
    // The completion dialog; returns once it is closed in any way.
    std::function<QCoro::Task<>(QWidget *context, QString text)> done{};
    // A failure after the copy changed the register: the register opens again once it is closed.
    std::function<QCoro::Task<>(QWidget *context, QString text)> failedAfterChange{};

    // The design system's dialogs.
    static RestoreDialogs
    system(std::function<QCoro::Task<std::optional<QString>>(QWidget *, QString)> authorize);
};

// What the flow shows on the screen it runs on: an error notice, and a busy text while it works.
struct RestoreScreenSide
{
    std::function<void(QString text)> fail{};
    std::function<void(QString text)> busy{};
    std::function<void()> idle{};
};

// The whole conversation of bringing a backup back over the running register. It owns the plan
// from the inspection on and leaves it discarded or consumed by the restore. After a restore the
// program ends with code 0: nothing of the open register may be used again.
class RestoreFlow final
{
public:
    // `restartSession` ends the register's session and opens it again through start-up, after a
    // failure that left the database no longer matching the register; `finalCheck` as in
    // BackupRestore.
    RestoreFlow(BackupService &service, const Clock &clock, ReplayTools tools,
                std::unique_ptr<RestorePause> pause, RestoreDialogs dialogs,
                std::function<void(int code)> exitProgram, std::function<void()> restartSession = {},
                BackupRestore::FinalCheck finalCheck = {});
    ~RestoreFlow();
    RestoreFlow(const RestoreFlow &) = delete;
    RestoreFlow &operator=(const RestoreFlow &) = delete;

    static inline const QString authorizationMessage = QStringLiteral(
        "Para restaurar un respaldo se necesita la autorización del dueño o de un administrador.");

    // Held by the caller for the whole conversation: the screen may go while it waits.
    static QCoro::Task<> run(std::shared_ptr<RestoreFlow> flow, QPointer<QWidget> screen,
                             RestoreScreenSide side, QString file);

private:
    QCoro::Task<> converse(QPointer<QWidget> screen, RestoreScreenSide side, QString file);
    QCoro::Task<std::optional<RestorePlan>> inspect(QPointer<QWidget> screen, const RestoreScreenSide &side,
                                                    QString file);

    BackupService &_service;
    std::unique_ptr<RestorePause> _pause;
    std::unique_ptr<BackupRestore> _restore;
    RestoreDialogs _dialogs;
    std::function<void(int)> _exitProgram;
    std::function<void()> _restartSession;
};
