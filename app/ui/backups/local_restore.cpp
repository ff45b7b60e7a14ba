/*
 * Leads the user through putting a local backup in place of a database that does not open.
 * LocalRestoreFlow::converse runs the whole conversation in order: device key, list of backups,
 * choice, password if needed, confirmation, authorisation, the restore itself and its result. The
 * device key and any typed password are carried from step to step, since the check, the
 * authorisation and the restore all read the same file. The flow keeps no state besides its
 * inputs; each run's choices live in the coroutine. brokenDatabaseAt, which tells a missing
 * database from a damaged one, also serves the cloud recovery.
 */
#include "ui/backups/local_restore.h"

#include "data/backup/backup_cipher.h"
#include "data/backup/backup_device_key.h"
#include "data/backup/backup_files.h"
#include "data/backup/backup_service.h"
#include "data/backup/broken_database_admins.h"
#include "data/backup/restore_service.h"
#include "data/pin/pin_hasher.h"
#include "data/sync/owner_check.h"
#include "domain/base/ulid.h"
#include "services/detached_task.h"
#include "ui/backups/backup_dialogs.h"
#include "ui/backups/backup_screen_logic.h"
#include "ui/backups/restore_flow.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/tokens/l_icons.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace {

const QString failedTitle = QStringLiteral("No se pudo restaurar");
const QString nothingChanged = QStringLiteral("\n\nNo se cambió nada.");

// Converted to local time before formatting, because the day can differ: an instant of 02:30 UTC
// on the 5th is still the 4th at UTC-6.
QString localDate(const BackupInfo &info)
{
    return BackupScreenRules::formatDate(info.createdAt.toDateTime().toLocalTime());
}

// Why the typed password does not open the backup, or none when it does; on a worker, as deriving
// the key from a password takes a while.
QCoro::Task<std::optional<QString>> passwordRefusal(QString file, QByteArray key, QString password)
{
    // The worker gets its own copies of the file, key and password. Exceptions are caught inside
    // it, so a refusal comes back as a plain value instead of being thrown out of the future.
    QFuture<std::optional<QString>> checking =
        QtConcurrent::run([file, key, password]() -> std::optional<QString> {
            try {
                BackupCipher::checkKey(file, key, password);
                // None means that the password was not refused, which is less than proof that the
                // backup will open: other errors also end in none.
                return std::nullopt;
            } catch (const BackupException &refused) {
                return refused.userMessage();
            } catch (const std::exception &) {
                // Anything else is said where the backup is opened in earnest.
                return std::nullopt;
            }
        });
    co_return co_await checking;
}

} // namespace

// Looks at the path at the moment of the call. A caller that needs to know how things stood before
// a restore must ask beforehand and keep the answer.
RecoveryReplaces brokenDatabaseAt(const QString &databasePath)
{
    return BackupFiles::isMissingDatabase(databasePath) ? RecoveryReplaces::missingFile
                                                        : RecoveryReplaces::damagedFile;
}

namespace LocalRestoreTexts {

// Every value but missingFile gets the text about the damaged file, workingDatabase included.
QString confirmText(RecoveryReplaces replaced)
{
    if (replaced == RecoveryReplaces::missingFile) {
        return QStringLiteral(
            "No se encontró la base de esta caja: el respaldo ocupa su lugar. Los folios y la "
            "numeración se adelantan con margen, para no repetir ningún ticket.");
    }
    return QStringLiteral("La base dañada no se borra: se aparta con otro nombre. Los folios y la numeración "
                          "siguen después de los últimos que se puedan leer, para no repetir ningún ticket.");
}

// Both texts start with a space because they are appended to a finished sentence of the result.
QString marginText(RecoveryReplaces replaced)
{
    return replaced == RecoveryReplaces::missingFile
               ? QStringLiteral(" No se encontró la base de esta caja, así que la numeración se adelantó con "
                                "margen.")
               : QStringLiteral(
                   " La base dañada no se pudo leer, así que la numeración se adelantó con margen.");
}

} // namespace LocalRestoreTexts

LocalRestoreFlow::LocalRestoreFlow(LocalRestoreInputs inputs)
    : _inputs(std::move(inputs))
{
}

// Static and given the shared pointer so that its frame owns the flow: converse works through
// `this` across many waits, and awaiting it here keeps the object alive until the last one.
QCoro::Task<> LocalRestoreFlow::run(std::shared_ptr<LocalRestoreFlow> flow, QPointer<QWidget> screen)
{
    QCoro::Task<> conversing = flow->converse(std::move(screen));
    co_await std::move(conversing);
}

// Each step either yields what the next one needs or ends the conversation with co_return. `this`
// must outlive every wait, so it is started through run.
QCoro::Task<> LocalRestoreFlow::converse(QPointer<QWidget> screen)
{
    const LocalRestoreDialogs &dialogs = _inputs.dialogs;
    QByteArray key;
    // The message is carried out of the handler in a variable because C++ does not allow co_await
    // inside a catch block, and telling the user is a wait.
    std::optional<QString> keyFailure;
    try {
        key = BackupDeviceKey::loadOrCreate(_inputs.deviceKeyFile);
    } catch (...) {
        keyFailure = describeCloudError(std::current_exception());
    }
    if (keyFailure) {
        QCoro::Task<> telling = dialogs.tell(screen.data(), failedTitle, *keyFailure + nothingChanged, {});
        co_await std::move(telling);
        co_return;
    }
    // On a worker: a backup file another program holds keeps its reader waiting.
    QCoro::Task<std::vector<BackupInfo>> listing =
        BackupService::listFolderOffThread(_inputs.backupsFolder, key);
    const std::vector<BackupInfo> backups = co_await std::move(listing);
    if (!screen) {
        co_return;
    }
    QCoro::Task<std::optional<QString>> picking = dialogs.pick(screen.data(), backups);
    const std::optional<QString> file = co_await std::move(picking);
    if (!file || !screen) {
        co_return;
    }
    // Read again from the file instead of looked up in the list, because the user may have picked
    // one that is not in it.
    const std::optional<BackupInfo> info = BackupService::readInfo(*file, key);
    std::optional<QString> refusal;
    if (!info) {
        refusal = QStringLiteral("Ese archivo no es un respaldo de Lumaro.");
    } else if (!info->openableHere && !info->hasPassword) {
        // Without this device's key and without a password nothing can open the backup, so it
        // stops before asking for anything.
        refusal = QStringLiteral("Este respaldo sólo se puede abrir en el equipo donde se hizo.");
    }
    if (refusal) {
        QCoro::Task<> telling = dialogs.tell(screen.data(), failedTitle, *refusal, {});
        co_await std::move(telling);
        co_return;
    }
    QString password;
    // A backup that opens with this device's key skips the prompt. One that does not is known to
    // have a password by now, since the check above turned the others away.
    if (!info->openableHere) {
        QCoro::Task<std::optional<QString>> asking = dialogs.askPassword(screen.data());
        const std::optional<QString> typed = co_await std::move(asking);
        if (!typed || !screen) {
            co_return;
        }
        password = *typed;
        // A wrong password is said now: further on it would only surface after the confirmation and
        // someone's authorisation, or as a sign-in a register without a server cannot give.
        QCoro::Task<std::optional<QString>> checking = passwordRefusal(*file, key, password);
        const std::optional<QString> refused = co_await std::move(checking);
        if (!screen) {
            co_return;
        }
        if (refused) {
            QCoro::Task<> telling = dialogs.tell(screen.data(), failedTitle, *refused + nothingChanged, {});
            co_await std::move(telling);
            co_return;
        }
    }
    const QString date = localDate(*info);
    // Asked before anything is set aside: afterwards the database is always gone.
    const RecoveryReplaces replaced = brokenDatabaseAt(_inputs.databasePath);
    QCoro::Task<bool> confirming = dialogs.confirm(screen.data(), date, replaced);
    const bool yes = co_await std::move(confirming);
    if (!yes || !screen) {
        co_return;
    }
    // Receives the file, key and password as well, because the backup's own cashiers may have to
    // be read to find someone who can authorise.
    QCoro::Task<std::optional<QString>> authorising = authorise(screen, *file, key, password);
    const std::optional<QString> authoriser = co_await std::move(authorising);
    if (!authoriser || !screen) {
        co_return;
    }
    // Filled by the work and read after the dialog closes. It is shared because the work is copied
    // into a std::function and handed over, and both sides must see the same slot.
    auto report = std::make_shared<std::optional<RestoreReport>>();
    // A coroutine lambda reads its captures from the closure, not from its own frame, so whoever
    // runs this must keep the function object alive until its task ends.
    const std::function<QCoro::Task<>()> work = [this, report, file = *file, key,
                                                 password]() -> QCoro::Task<> {
        // The generator and hasher stay in this coroutine's frame, which lasts until the recovery
        // awaited below is done.
        UlidGenerator ids(_inputs.clock, _inputs.random);
        PinHasher hasher(_inputs.random);
        QCoro::Task<RestoreReport> recovering = BackupRestore::recoverDatabaseFile(
            file, _inputs.databasePath, key, _inputs.backupsFolder, password, _inputs.organizationId,
            _inputs.clock, ReplayTools{_inputs.clock, ids, hasher});
        *report = co_await std::move(recovering);
    };
    QCoro::Task<std::optional<QString>> working = dialogs.work(screen.data(), work);
    const std::optional<QString> failure = co_await std::move(working);
    if (!screen) {
        co_return;
    }
    // The report decides whether it worked, not the failure text: the slot is filled only when
    // recoverDatabaseFile returned. The failure's words serve just for the message.
    if (!*report) {
        QCoro::Task<> telling =
            dialogs.tell(screen.data(), failedTitle, failure.value_or(QString()) + nothingChanged, {});
        co_await std::move(telling);
        co_return;
    }
    QString text = QStringLiteral("Se restauró el respaldo del ") + date + QStringLiteral(" (autorizó ")
                   + *authoriser + QStringLiteral("). Los folios siguen desde el ")
                   + BackupFiles::lastFolio((*report)->receiptCounters) + QStringLiteral(".");
    // `replaced` is the answer kept from before the restore, so the sentence names what was really
    // there: a missing database or an unreadable one.
    if ((*report)->liveUnreadable) {
        text += LocalRestoreTexts::marginText(replaced);
    }
    if (!(*report)->skipped.isEmpty()) {
        text += QStringLiteral(" ") + RestoreTexts::notReappliedText((*report)->skipped.size());
    }
    QCoro::Task<> telling = dialogs.tell(screen.data(), QStringLiteral("Respaldo restaurado"), text,
                                         QStringLiteral("local-restore-done"));
    co_await std::move(telling);
    // No screen check comes before this: the database is already in place, so start-up is retried
    // even if the screen went away while the result was showing.
    if (_inputs.onRecovered) {
        _inputs.onRecovered();
    }
}

// Looks for someone who can authorise in three places, in this order: the cashiers of the database
// that does not open, those of the chosen backup, and the owner's account on the server. Returns
// the name or e-mail that the result text shows, or none when cancelled or when the screen is
// gone.
QCoro::Task<std::optional<QString>> LocalRestoreFlow::authorise(QPointer<QWidget> screen, QString file,
                                                                QByteArray key, QString password)
{
    UlidGenerator ids(_inputs.clock, _inputs.random);
    PinHasher hasher(_inputs.random);
    const ReplayTools tools{_inputs.clock, ids, hasher};
    std::shared_ptr<BrokenDatabaseAdmins> admins = BrokenDatabaseAdmins::tryOpen(_inputs.databasePath, tools);
    const std::optional<BackupInfo> info = BackupService::readInfo(file, key);
    // A backup cannot vouch for itself across businesses: its cashiers count only when it is of the
    // stored one.
    const bool sameBusiness = info && info->organizationId && _inputs.organizationId
                              && *info->organizationId == *_inputs.organizationId;
    // Both sides must state a business and the two must match. If the backup or the register has
    // none, the backup's cashiers do not count and the owner has to sign in.
    if (!admins && sameBusiness) {
        try {
            QCoro::Task<std::optional<std::vector<SqlRow>>> reading =
                BackupRestore::readTableFromBackup(file, key, _inputs.backupsFolder, password, _inputs.clock);
            const std::optional<std::vector<SqlRow>> rows = co_await std::move(reading);
            // No rows leaves `admins` empty, which leads to the owner's sign-in just as a failed
            // read does.
            if (rows) {
                admins = BrokenDatabaseAdmins::fromRows(*rows, tools);
            }
        } catch (const std::exception &) {
            // Unreadable cashiers leave the owner's sign-in.
            admins.reset();
        }
    }
    // Reading the backup may have waited, so the screen is tested before a prompt is opened on it.
    if (!screen) {
        co_return std::nullopt;
    }
    if (!admins) {
        auto check = std::make_shared<PanelOwnerCheck>(
            _inputs.apiBase, _inputs.organizationId.value_or(QString()), _inputs.timers);
        QCoro::Task<std::optional<QString>> signing = _inputs.dialogs.ownerSignIn(screen.data(), check);
        const std::optional<QString> email = co_await std::move(signing);
        co_return email;
    }
    QCoro::Task<std::optional<QString>> asking = _inputs.dialogs.authorize(screen.data(), admins);
    const std::optional<QString> name = co_await std::move(asking);
    co_return name;
}

// One flow serves every press, which works because it holds only the inputs: a cancelled attempt
// leaves nothing behind for the next.
QWidget *localRestoreButton(LocalRestoreInputs inputs)
{
    auto flow = std::make_shared<LocalRestoreFlow>(std::move(inputs));
    auto *button = new LSecondaryButton({.key = QStringLiteral("local-restore-broken"),
                                         .label = QStringLiteral("Restaurar un respaldo local"),
                                         .icon = LIcons::download()});
    // The prompts hang from the button, and its destruction is what ends a conversation in
    // progress.
    QPointer<QWidget> screen(button);
    LSecondaryButtonSpec spec = button->spec();
    // The flag belongs to the handler, not to a press, so a second press is measured against the
    // attempt still running.
    spec.onPressed = [flow, screen, running = std::make_shared<bool>(false)] {
        BackupDialogs::runOneAtATime(
            running, [flow, screen] { return LocalRestoreFlow::run(flow, screen); },
            QStringLiteral("restaurar un respaldo local"));
    };
    button->setSpec(spec);
    return button;
}
