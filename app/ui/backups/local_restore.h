#pragma once

#include "data/backup/backup_types.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BrokenDatabaseAdmins;
class Clock;
class PanelOwnerCheck;
class RandomSource;
class TimerFactory;

// What a recovery puts its result in place of: its texts say what becomes of it.
enum class RecoveryReplaces {
    workingDatabase,
    damagedFile,
    // Nothing of the database is there: it is gone, not damaged.
    missingFile,
};

// Whether start-up's database is damaged or gone.
RecoveryReplaces brokenDatabaseAt(const QString &databasePath);

// The prompts through which someone authorises while the register cannot open.
struct BrokenDatabasePrompts
{
    // An owner's or an administrator's PIN checked against the given cashiers, with the message;
    // their name.
    std::function<QCoro::Task<std::optional<QString>>(
        QWidget *context, std::shared_ptr<BrokenDatabaseAdmins> admins, QString message)>
        adminPin{};
    // The owner's sign-in on the business's server; the accepted e-mail, trimmed.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context,
                                                      std::shared_ptr<PanelOwnerCheck> check)>
        ownerSignIn{};

    // The design system's prompts.
    static BrokenDatabasePrompts system();
};

// The dialogs of restoring a backup while the register cannot open. Each answers once it closes;
// none (or false) means cancelled.
struct LocalRestoreDialogs
{
    // A backup of the list, or another file picked by the user.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context, std::vector<BackupInfo> backups)>
        pick{};
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context)> askPassword{};
    std::function<QCoro::Task<bool>(QWidget *context, QString date, RecoveryReplaces replaced)> confirm{};
    // An owner's or an administrator's PIN checked against the copied cashiers; their name.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context,
                                                      std::shared_ptr<BrokenDatabaseAdmins> admins)>
        authorize{};
    // The owner's sign-in on the business's server; the accepted e-mail, trimmed.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context,
                                                      std::shared_ptr<PanelOwnerCheck> check)>
        ownerSignIn{};
    // Runs the recovery in a dialog nobody can close; the failure's text, or none.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context, std::function<QCoro::Task<>()> work)>
        work{};
    std::function<QCoro::Task<>(QWidget *context, QString title, QString text, QString key)> tell{};

    // The design system's dialogs; `pickFile` is the host's open-file dialog.
    static LocalRestoreDialogs system(std::function<std::optional<QString>()> pickFile);
};

// The texts of a restore that depend on what the backup takes the place of.
namespace LocalRestoreTexts {
// The question's first paragraph.
QString confirmText(RecoveryReplaces replaced);
// Said after a restore when nothing of the database could be read.
QString marginText(RecoveryReplaces replaced);
} // namespace LocalRestoreTexts

// What the start-up error screen hands the button.
struct LocalRestoreInputs
{
    QString databasePath;
    QString backupsFolder;
    QString deviceKeyFile;
    // The stored identity's business: a backup of another one is refused, and only then may the
    // backup's own cashiers authorise.
    std::optional<QString> organizationId;
    // The server's base address, where the owner signs in.
    QString apiBase;
    const Clock &clock;
    RandomSource &random;
    TimerFactory &timers;
    // Start-up opens the register again.
    std::function<void()> onRecovered{};
    LocalRestoreDialogs dialogs{};
};

// "Restaurar un respaldo local": puts a backup in place of a database that no longer opens and
// retries start-up. Nothing changes until someone authorised and the prepared copy passed its
// checks; a failure says "No se cambió nada.".
class LocalRestoreFlow final
{
public:
    explicit LocalRestoreFlow(LocalRestoreInputs inputs);

    static QCoro::Task<> run(std::shared_ptr<LocalRestoreFlow> flow, QPointer<QWidget> screen);

private:
    QCoro::Task<> converse(QPointer<QWidget> screen);
    QCoro::Task<std::optional<QString>> authorise(QPointer<QWidget> screen, QString file, QByteArray key,
                                                  QString password);

    LocalRestoreInputs _inputs;
};

// The start-up error screen's button; keyed "local-restore-broken".
QWidget *localRestoreButton(LocalRestoreInputs inputs);
