/*
 * Builds the backups page and runs the work its buttons start: backing up, copying, restoring,
 * exporting, recovering from the cloud and wiping. The page is drawn from `_state`; a change to
 * that state is followed by rebuild(), which throws the old sections away and makes new ones. A
 * press checks that nothing is running and starts a detached coroutine. Most long work then goes
 * through begin(), which marks the page busy, and finish(), which clears the mark, turns an error
 * into a notice and lists the backups again. Since the screen can be destroyed during a wait,
 * coroutines hold a QPointer to it and ask it before touching members.
 */
#include "ui/backups/backup_screen.h"

#include "data/backup/backup_files.h"
#include "data/backup/file_workers.h"
#include "data/database/failure_message.h"
#include "data/recovery/cloud_recovery_source.h"
#include "domain/base/clock.h"
#include "exports/business_data_export.h"
#include "services/backup_scheduler.h"
#include "services/data_wipe_service.h"
#include "services/detached_task.h"
#include "ui/backups/backup_dialogs.h"
#include "ui/backups/restore_flow.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/frames/l_card.h"
#include "ui/design/frames/l_screen.h"
#include "ui/design/frames/l_wrap.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/tokens/l_focus_keep.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <sqlite3.h>
#include <utility>

namespace {

const QString savingText = QStringLiteral("Guardando respaldo…");
const QString copyingText = QStringLiteral("Copiando…");

// The export on a worker thread, through a connection of its own; the error's message or none.
std::optional<QString> writeExport(const QString &database, const QString &zip, const QDateTime &now)
{
    // The error comes back as a value instead of crossing threads as an exception, so
    // exportArchive() can delete the copy first and throw afterwards.
    try {
        BusinessDataExport::writeArchive(database, zip, now);
        return std::nullopt;
    } catch (const std::exception &error) {
        return failureMessageOf(error);
    }
}

// The register holds its database exclusively, so the export reads a copy on a worker. The copy
// is made here through SQLite's online backup, a few pages per turn of the event loop so that the
// screen never stalls on it; this connection's writes meanwhile are carried into the copy. It is
// deleted after the export, since it holds the PINs' material.
QCoro::Task<std::optional<QString>> copyDatabase(QPointer<QObject> owner, SQLite::Database *connection,
                                                 QString copy)
{
    // `backup` and `target` live inside the try block, so on success both are closed before the
    // coroutine returns and the worker opens the same file.
    try {
        SQLite::Database target(copy.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        BusinessDataExport::prepareCopy(target);
        SQLite::Backup backup(target, *connection);
        // A step returns SQLITE_OK while pages remain and SQLITE_DONE at the end. A busy or locked
        // database does not throw here: the loop tries again on the next turn. Other SQLite errors
        // throw and end in the catch below.
        while (backup.executeStep(BusinessDataExport::copyPagesPerTurn) != SQLITE_DONE) {
            // A zero-length timer fires once the events already waiting have been handled, so
            // input and painting get their turn between two steps.
            QTimer turn;
            turn.setSingleShot(true);
            turn.start(0);
            co_await turn;
            if (!owner) {
                // The register may be closing: its connection is not ours to touch any more.
                co_return QStringLiteral("La exportación se interrumpió.");
            }
        }
    } catch (const std::exception &error) {
        co_return failureMessageOf(error);
    }
    co_return std::nullopt;
}

// On the worker: the archive from the copy.
std::optional<QString> exportCopy(const QString &copy, const QString &zip, const QDateTime &now,
                                  const std::optional<QString> &copyFailed)
{
    // A copy that failed is not opened: its message passes straight through as the result, so the
    // caller has a single error to look at for both stages.
    return copyFailed ? copyFailed : writeExport(copy, zip, now);
}

// The copy, owner-only from its creation, goes with its journal files whatever happened: reading it
// leaves SQLite's "-wal" and "-shm" beside it.
QCoro::Task<QString> exportArchive(QPointer<QObject> owner, SQLite::Database *connection, QString workFolder,
                                   BackupFiles::Temporaries temporaries, QString zip, QDateTime now)
{
    // mkpath() also succeeds when the folder already exists, so only a folder that cannot be made
    // stops the export. This comes before the claim because the copy is to be written into a
    // temporary file.
    if (!QDir().mkpath(workFolder)) {
        throw UserError(QStringLiteral("No se pudo crear la carpeta de respaldos %1.").arg(workFolder));
    }
    // The number handed over is the clock in milliseconds times 1000: 1,700,000,000,123 ms becomes
    // 1,700,000,000,123,000.
    const QString copy =
        temporaries.claim(QStringLiteral("exportar"), QDateTime::currentMSecsSinceEpoch() * 1000);
    QCoro::Task<std::optional<QString>> copying = copyDatabase(owner, connection, copy);
    const std::optional<QString> copyFailed = co_await std::move(copying);
    // QtConcurrent::run stores its own copies of the arguments, so the worker does not depend on
    // this frame's variables. Nothing after this wait touches the owner or the connection, which
    // is why `owner` is not asked again.
    const std::optional<QString> failed =
        co_await QtConcurrent::run(&fileWorkers(), exportCopy, copy, zip, now, copyFailed);
    // Released before the error is thrown, so a failed copy or export gives up the temporary just
    // as a good one does. It cannot move above the wait, because the worker is still reading the
    // file until then.
    temporaries.release(copy);
    if (failed) {
        throw UserError(*failed);
    }
    co_return zip;
}

// Stops the scheduler and the backups under way (one may be copying the database, sealing its file or
// copying it to the external folder), waits until they let go, and closes the database: after this
// nothing may touch either, and no backup leaves a file anywhere.
QCoro::Task<> stopEverything(QPointer<BackupScheduler> scheduler, std::function<void()> closeDatabase)
{
    // The order matters: abandon first, then wait for what is under way, and close the database
    // last, since a backup still running may be reading it. If the scheduler is already gone there
    // is nothing to wait for and the database is closed at once.
    if (scheduler) {
        scheduler->abandon();
        QCoro::Task<> settling = scheduler->service().settled();
        co_await std::move(settling);
    }
    if (closeDatabase) {
        closeDatabase();
    }
}

// A backup's date or its details: one line each, so a list of a hundred rows is laid out without
// wrapping two hundred texts at every width.
LTextLabel *rowLine(const QString &text, int weight)
{
    auto *label = new LTextLabel(text, {.size = 14, .weight = weight});
    label->setMaxLines(1);
    return label;
}

// Side by side while they fit; on a narrow window the next one goes under, so no label is cut.
QWidget *buttonRow(const QList<QWidget *> &buttons)
{
    auto *row = new QWidget;
    auto *layout = new LWrapLayout(8, 8, row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *button : buttons) {
        layout->addWidget(button);
    }
    return row;
}

} // namespace

// `_content` has to exist before reload(), because reload() draws the page into it at once.
// `_inputs` is moved in first, and from there on the member is read, not the emptied parameter.
BackupScreen::BackupScreen(BackupScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("backup-screen"));
    _content = lScrollingScreen(this, QStringLiteral("Respaldos"), _inputs.onBack);
    reload();
}

// Taken from the injected clock rather than the system's, then turned to local time, because the
// export's file name is read by people.
QDateTime BackupScreen::localNow() const
{
    return _inputs.clock.now().toDateTime().toLocalTime();
}

// Each call gets a new round number, so of several listings only the latest may fill the page.
// With two quick calls the rounds are 1 and 2; the answer to 1 finds `_listingRound` at 2 and is
// dropped. The rows already known stay on the page until the new ones arrive.
void BackupScreen::reload()
{
    _state.listing = true;
    rebuild();
    runDetached(listAsync(++_listingRound), QStringLiteral("listar los respaldos"));
}

QCoro::Task<> BackupScreen::listAsync(int round)
{
    QPointer<BackupScreen> alive(this);
    QCoro::Task<std::vector<BackupInfo>> listing = _inputs.scheduler.service().listOffThread();
    std::vector<BackupInfo> backups = co_await std::move(listing);
    // `alive` must be asked first: `_listingRound` is a member and cannot be read once the screen
    // is gone.
    if (!alive || round != _listingRound) {
        co_return;
    }
    _state.backups = std::move(backups);
    _state.listing = false;
    rebuild();
}

// Replaces the notice that was there, and leaves the busy mark alone. Callers reporting a success
// call it after finish(), which has already cleared that mark.
void BackupScreen::say(const QString &text, bool error)
{
    _state.notice = BackupScreenState::Notice{text, error};
    rebuild();
}

// Drops the previous notice so that an old error does not stand beside new work. The rebuild
// matters as much as the flag: buttons get or lose their action when they are made, so they are
// disabled only by making them again.
void BackupScreen::begin(const QString &busy)
{
    _state.busy = busy;
    _state.notice.reset();
    rebuild();
}

// Waits for the work and returns its result, or none when it threw; the error is then already on
// the page, so callers just stop. A result is returned even when the screen has gone, so a caller
// must still ask its own `alive` before using members. A BackupException's message is shown as it
// is, while others get a prefix: "X" becomes "No se pudo completar: X".
template <typename T> QCoro::Task<std::optional<T>> BackupScreen::finish(QCoro::Task<T> running)
{
    QPointer<BackupScreen> alive(this);
    std::optional<T> result;
    std::optional<QString> failure;
    try {
        result = co_await std::move(running);
    } catch (const BackupException &error) {
        failure = error.userMessage();
    } catch (const UserError &error) {
        failure = QStringLiteral("No se pudo completar: ") + error.userMessage();
    } catch (const std::exception &error) {
        failure = QStringLiteral("No se pudo completar: ") + failureMessageOf(error);
    }
    if (alive) {
        _state.busy.reset();
        if (failure) {
            _state.notice = BackupScreenState::Notice{*failure, true};
        }
        // A full reload rather than a rebuild, because the work may have added or removed backups.
        // It does not clear the notice, so the error set just above stays visible.
        reload();
    }
    co_return result;
}

// Decided when the button is built, not when it is pressed: during work it yields an empty
// function, which leaves the button disabled. This holds only because begin() and finish() both
// lead to a rebuild. The actions check isBusy() again for themselves.
std::function<void()> BackupScreen::whenIdle(std::function<void()> action) const
{
    if (_state.isBusy()) {
        return {};
    }
    return action;
}

void BackupScreen::backupNow()
{
    // A QCoro task runs at once up to its first wait, so begin() has marked the page busy before
    // this method returns and a second press finds it so.
    if (!_state.isBusy()) {
        runDetached(backupNowAsync(), QStringLiteral("respaldar ahora"));
    }
}

// Makes a backup without a password in the service's own folder. On failure `made` is none and the
// notice from finish() is left standing; on success say() puts the date in its place.
QCoro::Task<> BackupScreen::backupNowAsync()
{
    QPointer<BackupScreen> alive(this);
    begin(savingText);
    QCoro::Task<BackupInfo> creating = _inputs.scheduler.service().create(BackupReason::automatic);
    const std::optional<BackupInfo> made = co_await finish(std::move(creating));
    if (alive && made) {
        say(QStringLiteral("Respaldo guardado en este equipo (")
            + BackupScreenRules::formatDate(made->createdAt.toDateTime().toLocalTime())
            + QStringLiteral(")."));
    }
}

void BackupScreen::backupToFolder()
{
    if (!_state.isBusy()) {
        runDetached(backupToFolderAsync(), QStringLiteral("respaldar a una carpeta"));
    }
}

// Works in two stages: a backup is made with the password, then copied to the chosen folder.
// Password and folder are both asked beforehand, so cancelling either one leaves no backup made.
// Each stage has its own begin() and finish(), and the second runs only if the first gave a
// backup.
QCoro::Task<> BackupScreen::backupToFolderAsync()
{
    QPointer<BackupScreen> alive(this);
    const std::optional<QString> password = co_await BackupDialogs::askNewPassword(this);
    // `alive` comes before `_inputs` so that a destroyed screen is not read. `pickFolder` may be
    // unset, and calling an empty std::function would throw.
    if (!password || !alive || !_inputs.pickFolder) {
        co_return;
    }
    const std::optional<QString> folder = _inputs.pickFolder();
    if (!folder || !alive) {
        co_return;
    }
    BackupService &service = _inputs.scheduler.service();
    begin(savingText);
    QCoro::Task<BackupInfo> creating = service.create(BackupReason::manual, *password);
    const std::optional<BackupInfo> made = co_await finish(std::move(creating));
    if (!made || !alive) {
        co_return;
    }
    // finish() has just cleared the busy mark, so the copy has to set it again. The listing that
    // finish() started may still arrive during the copy; it redraws the rows without touching the
    // mark.
    begin(copyingText);
    QCoro::Task<QString> copying = service.copyTo(*made, *folder);
    const std::optional<QString> copy = co_await finish(std::move(copying));
    if (copy && alive) {
        say(QStringLiteral("Respaldo guardado en ") + *copy
            + QStringLiteral(". Guarda la contraseña en un lugar seguro."));
    }
}

void BackupScreen::copyBackup(const BackupInfo &backup)
{
    if (!_state.isBusy()) {
        runDetached(copyBackupAsync(backup), QStringLiteral("copiar un respaldo"));
    }
}

// The backup is taken by value so that it lives in the coroutine. The caller's reference points
// into the pressed button's action, and begin() replaces that button while this is still running.
QCoro::Task<> BackupScreen::copyBackupAsync(BackupInfo backup)
{
    QPointer<BackupScreen> alive(this);
    const std::optional<QString> folder = _inputs.pickFolder ? _inputs.pickFolder() : std::nullopt;
    if (!folder) {
        co_return;
    }
    begin(copyingText);
    QCoro::Task<QString> copying = _inputs.scheduler.service().copyTo(backup, *folder);
    const std::optional<QString> copy = co_await finish(std::move(copying));
    if (copy && alive) {
        say(BackupScreenRules::copiedNotice(*copy, backup.hasPassword));
    }
}

// The restore flow drives this page through three callbacks instead of begin() and finish(). They
// hold a QPointer, so they do nothing once the screen is destroyed. `idle` clears the busy mark
// and reloads but keeps the notice, so a message given through `fail` before it remains on the
// page.
void BackupScreen::restore(const QString &file)
{
    if (_state.isBusy() || !_inputs.restore) {
        return;
    }
    QPointer<BackupScreen> alive(this);
    // `void()` gives the conditional a second branch of the same type, so nothing happens when the
    // screen is gone.
    RestoreScreenSide side{.fail = [alive](const QString &text) { alive ? alive->say(text, true) : void(); },
                           .busy = [alive](const QString &text) { alive ? alive->begin(text) : void(); },
                           .idle =
                               [alive] {
                                   if (alive) {
                                       alive->_state.busy.reset();
                                       alive->reload();
                                   }
                               }};
    runDetached(RestoreFlow::run(_inputs.restore, QPointer<QWidget>(this), std::move(side), file),
                QStringLiteral("restaurar un respaldo"));
}

void BackupScreen::restoreFromFile()
{
    if (_state.isBusy() || !_inputs.pickBackupFile) {
        return;
    }
    // A cancelled picker returns none and nothing starts. A chosen file takes the same path as a
    // row's button, including its checks.
    if (const std::optional<QString> file = _inputs.pickBackupFile()) {
        restore(*file);
    }
}

void BackupScreen::exportData()
{
    if (!_state.isBusy()) {
        runDetached(exportDataAsync(), QStringLiteral("exportar los datos"));
    }
}

// Authorisation comes first, then the folder, and only then is the page marked busy, so refusing
// or cancelling leaves it as it was. The authoriser's value is used only as a yes: it is not
// written into the export.
QCoro::Task<> BackupScreen::exportDataAsync()
{
    QPointer<BackupScreen> alive(this);
    // The archive carries names, phones and debts unencrypted: an owner or an administrator says so.
    QCoro::Task<std::optional<QString>> asking = _inputs.authorize(
        this,
        QStringLiteral("Para exportar los datos del negocio se necesita la autorización del dueño o de un "
                       "administrador."));
    const std::optional<QString> allowed = co_await std::move(asking);
    if (!allowed || !alive || !_inputs.pickFolder) {
        co_return;
    }
    const std::optional<QString> folder = _inputs.pickFolder();
    if (!folder || !alive) {
        co_return;
    }
    // Read once and used for both the file name and the archive, so the two cannot disagree when
    // the work crosses a second or midnight.
    const QDateTime now = localNow();
    const QString zip =
        BackupFiles::join(*folder, QStringLiteral("lumaro-datos-") + BackupScreenRules::fileStamp(now)
                                       + QStringLiteral(".zip"));
    BackupService &service = _inputs.scheduler.service();
    begin(QStringLiteral("Exportando…"));
    QCoro::Task<QString> exporting =
        exportArchive(this, &service.connection(), service.folder(), service.temporaries(), zip, now);
    const std::optional<QString> written = co_await finish(std::move(exporting));
    if (written && alive) {
        say(QStringLiteral("Datos exportados a ") + *written + QStringLiteral("."));
    }
}

void BackupScreen::wipeData()
{
    if (!_state.isBusy()) {
        runDetached(wipeDataAsync(), QStringLiteral("borrar los datos"));
    }
}

void BackupScreen::recoverFromCloud()
{
    if (!_state.isBusy() && _inputs.recoverFromCloud) {
        runDetached(recoverFromCloudAsync(), QStringLiteral("recuperar desde la nube"));
    }
}

QCoro::Task<> BackupScreen::recoverFromCloudAsync()
{
    // Held here: the working database holds the rebuild once a report comes, so the program ends.
    const std::function<void(int)> exitProgram = _inputs.exitProgram;
    QCoro::Task<std::optional<CloudRecoveryReport>> recovering =
        _inputs.recoverFromCloud(QPointer<QWidget>(this));
    // Nothing after this wait reads a member, so no `alive` is needed: the program ends even if
    // the screen was destroyed meanwhile. Without a report it simply goes on.
    const std::optional<CloudRecoveryReport> report = co_await std::move(recovering);
    if (report && exitProgram) {
        exitProgram(0);
    }
}

// Three answers are needed before anything is touched: the first confirmation, an authorisation
// and the last confirmation. Up to there a refusal returns with nothing changed. After that,
// `stopped` decides the ending: while it is false the register goes on, and once it is true the
// program has to exit whether the wipe succeeded or not.
QCoro::Task<> BackupScreen::wipeDataAsync()
{
    QPointer<BackupScreen> alive(this);
    const std::optional<bool> sure = co_await BackupDialogs::confirmWipe(this);
    // Comparing the optional with true treats both none (closed) and false as a refusal; testing
    // it as a condition would accept a false.
    if (sure != true || !alive) {
        co_return;
    }
    QCoro::Task<std::optional<QString>> asking = _inputs.authorize(
        this,
        QStringLiteral("Para borrar los datos de esta caja se necesita la autorización del dueño o de un "
                       "administrador."));
    const std::optional<QString> authoriser = co_await std::move(asking);
    if (!authoriser || !alive) {
        co_return;
    }
    const std::optional<bool> last = co_await BackupDialogs::lastChanceWipe(this);
    if (last != true || !alive) {
        co_return;
    }
    // Held here, not on the screen: once the database is closed the program ends whatever
    // becomes of the screen.
    const std::function<void(int)> exitProgram = _inputs.exitProgram;
    // Shared, because the callback is copied into a std::function and this coroutine must see the
    // change made by whichever copy runs.
    auto stopped = std::make_shared<bool>(false);
    // The callback captures no `this`, so it still works if the screen is destroyed during the
    // wipe. The flag is set before the stopping begins: if stopEverything() fails halfway, the
    // program is still treated as one that must close.
    const std::function<QCoro::Task<>()> beforeDelete =
        [stopped, scheduler = QPointer<BackupScheduler>(&_inputs.scheduler), close = _inputs.closeDatabase] {
            *stopped = true;
            return stopEverything(scheduler, close);
        };
    begin(QStringLiteral("Borrando los datos de esta caja…"));
    QCoro::Task<DataWipeReport> wiping = _inputs.wipe.run(beforeDelete);
    const std::optional<DataWipeReport> report = co_await finish(std::move(wiping));
    if (!*stopped) {
        // Nothing was closed: the register goes on, with the error on the screen.
        co_return;
    }
    if (alive) {
        // Texts named before the wait: GCC 12 destroys temporaries of a co_await expression twice.
        std::optional<std::pair<QString, QString>> result;
        // With a report, the dialog tells what was wiped and names the authoriser. Without one the
        // wipe threw, and finish() has left the message in the notice: "No se pudo completar: X"
        // is shown with the closing line under it. The notice is copied into `result`, so a later
        // change of state cannot alter it during the wait.
        if (report) {
            result.emplace(BackupScreenRules::wipeResultTitle(*report),
                           BackupScreenRules::wipeResultText(*report, *authoriser));
        } else if (_state.notice) {
            result.emplace(QStringLiteral("Quedó algo sin borrar"),
                           _state.notice->text
                               + QStringLiteral("\n\nLumaro se tiene que cerrar para terminar."));
        }
        if (result) {
            QCoro::Task<> showing = BackupDialogs::showWipeResult(this, result->first, result->second);
            co_await std::move(showing);
        }
    }
    // Outside the `alive` block on purpose: the database is closed by now, so the exit must happen
    // without a screen too. It comes after the dialog so that the outcome can be read first.
    if (exitProgram) {
        exitProgram(0);
    }
}

// Draws the whole page again from `_state` and the scheduler's settings. The order is fixed:
// remember the focus, remove the old widgets, add the new ones, show them and lay them out, and
// only then give back the focus and scroll, since both need finished widgets.
void BackupScreen::rebuild()
{
    // The button the owner pressed is made anew: its namesake keeps the keyboard. While the page is
    // busy its buttons are disabled; the one pressed gets the keyboard back when the work ends.
    const LFocusKeep keep(this);
    // Noted only while `_resumeKey` is empty, so later rebuilds during the same work do not
    // replace the pressed button's name with that of another widget that received the focus since.
    if (QWidget *focused = QApplication::focusWidget();
        _state.isBusy() && _resumeKey.isEmpty() && focused != nullptr && isAncestorOf(focused)) {
        _resumeKey = focused->objectName();
    }
    // Later, not now: the tap that caused this rebuild may still be running in one of them.
    while (QLayoutItem *item = _content->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    if (_state.busy) {
        auto *progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("backup-progress"));
        // A range from 0 to 0 makes Qt show a bar that keeps moving without a share.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        _content->addWidget(progress);
        _content->addWidget(cardText(QStringLiteral("backup-busy"), *_state.busy, 600));
    }
    LNote *notice = nullptr;
    if (_state.notice) {
        auto *note = notice =
            new LNote(_state.notice->text, _state.notice->error ? LTone::red : LTone::green);
        note->setObjectName(QStringLiteral("backup-notice"));
        _content->addWidget(note);
    }
    // Kept apart from the notice: begin() does not clear it, and it stays on the page for as long
    // as the scheduler reports an error.
    if (const std::optional<QString> &error = _inputs.scheduler.lastError()) {
        auto *note = new LNote(QStringLiteral("El último respaldo automático falló: ") + *error, LTone::red);
        note->setObjectName(QStringLiteral("backup-last-error"));
        _content->addWidget(note);
    }
    _content->addWidget(automaticSection());
    _content->addWidget(backupSection());
    _content->addWidget(listSection());
    if (_inputs.recoverFromCloud) {
        _content->addWidget(cloudSection());
    }
    _content->addWidget(exportSection());
    _content->addWidget(wipeSection());
    _content->addStretch();
    // A layout shows new children only at the next turn of the event loop: a picture or a check
    // taken as an action ends would find the body empty.
    for (int i = 0; i < _content->count(); ++i) {
        if (QWidget *section = _content->itemAt(i)->widget()) {
            section->show();
        }
    }
    // Forces the layout now, so that the positions are right when the focus is set and the notice
    // is scrolled to below.
    _content->activate();
    if (!_state.isBusy() && !_resumeKey.isEmpty()) {
        // The name is cleared as it is read, so the focus is given back once and later rebuilds
        // follow the ordinary path with `keep`.
        const QString resume = std::exchange(_resumeKey, QString());
        for (QWidget *namesake : findChildren<QWidget *>(resume)) {
            // The old widgets are still children under the same name until their delayed deletion.
            // They were hidden above, so isVisibleTo() skips them and finds the new one, and it
            // works even while the page itself is not on screen.
            if (namesake->isVisibleTo(this) && namesake->isEnabled()) {
                namesake->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    } else {
        keep.restore();
    }
    if (notice != nullptr) {
        // The answer to what the owner pressed stands at the top of the page, which may be scrolled
        // far from the button (a refused restore said nothing where it was pressed).
        bringIntoView(notice);
    }
}

// Climbs from the widget to the nearest scroll area around it and stops there. Outside a scroll
// area it does nothing.
void BackupScreen::bringIntoView(QWidget *shown)
{
    for (QWidget *outer = shown->parentWidget(); outer != nullptr; outer = outer->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(outer)) {
            scroll->ensureWidgetVisible(shown, 0, 0);
            return;
        }
    }
}

// None removes the folder. A refusal is shown as a notice; on success a rebuild is enough, since
// the card's text and its "Quitar" button both depend on the setting.
void BackupScreen::saveExternalFolder(const std::optional<QString> &folder)
{
    try {
        _inputs.scheduler.setExternalFolder(folder);
        rebuild();
    } catch (const UserError &error) {
        say(error.userMessage(), true);
    }
}

QWidget *BackupScreen::automaticSection()
{
    const BackupSettings &settings = _inputs.scheduler.settings();
    QList<LSelectOption> options;
    for (const int keep : BackupScreenRules::keepChoices) {
        options.append({keep, QString::number(keep)});
    }
    LSelectSpec keep{.key = QStringLiteral("backup-keep"),
                     .value = BackupScreenRules::shownKeep(settings.keep),
                     .options = options,
                     .label = QStringLiteral("Conservar los últimos")};
    if (!_state.isBusy()) {
        keep.onChanged = [this](const QVariant &chosen) {
            // Asked again when a value is chosen, because work may have begun since this select
            // was made.
            if (_state.isBusy()) {
                return;
            }
            try {
                _inputs.scheduler.setKeep(chosen.toInt());
            } catch (const UserError &error) {
                say(error.userMessage(), true);
            }
            // Runs after a refusal too: the select is made again from the saved settings, so it
            // goes back to the value in force, and the notice survives the reload.
            reload();
        };
    }
    QList<QWidget *> children{
        cardText(QStringLiteral("backup-auto-text"),
                 QStringLiteral(
                     "Lumaro guarda una copia cifrada de todo al cerrar el programa y una vez al día, en "
                     "este equipo. Además, cada venta ya se respalda en la nube en cuanto hay internet.")),
        new LSelect(keep),
        cardText(QStringLiteral("backup-external"),
                 settings.externalFolder ? QStringLiteral("Copiar también a: ") + *settings.externalFolder
                                               + QStringLiteral(" (si está conectada).")
                                         : QStringLiteral("Copiar también a una USB: no configurado."))};
    QList<QWidget *> buttons{new LSecondaryButton({.key = QStringLiteral("backup-external-pick"),
                                                   .label = QStringLiteral("Elegir USB o carpeta"),
                                                   .onPressed = whenIdle([this] {
                                                       const std::optional<QString> folder =
                                                           _inputs.pickFolder ? _inputs.pickFolder()
                                                                              : std::nullopt;
                                                       // A cancelled picker must stop here: passing its
                                                       // none on to saveExternalFolder() would remove the
                                                       // folder already configured.
                                                       if (folder) {
                                                           saveExternalFolder(folder);
                                                       }
                                                   })})};
    if (settings.externalFolder) {
        buttons.append(
            new LSecondaryButton({.key = QStringLiteral("backup-external-clear"),
                                  .label = QStringLiteral("Quitar"),
                                  .onPressed = whenIdle([this] { saveExternalFolder(std::nullopt); })}));
    }
    children.append(buttonRow(buttons));
    return columnCard(QStringLiteral("Respaldo automático"), children);
}

QWidget *BackupScreen::backupSection()
{
    return columnCard(
        QStringLiteral("Hacer un respaldo"),
        {buttonRow({new LPrimaryButton({.key = QStringLiteral("backup-now"),
                                        .label = QStringLiteral("Respaldar ahora"),
                                        .onPressed = whenIdle([this] { backupNow(); }),
                                        .icon = LIcons::download()}),
                    new LSecondaryButton({.key = QStringLiteral("backup-manual"),
                                          .label = QStringLiteral("Respaldar a USB o carpeta"),
                                          .onPressed = whenIdle([this] { backupToFolder(); }),
                                          .icon = LIcons::lock()})}),
         cardText(QStringLiteral("backup-manual-text"),
                  QStringLiteral(
                      "El respaldo a USB o para compartir lleva contraseña: con ella se puede restaurar "
                      "en otro equipo si éste se descompone. Sin ella nadie puede abrirlo."))});
}

// "Buscando" appears only while a listing runs and no rows are known; a later listing keeps the
// old rows instead. The restore buttons are left out altogether when no restore was provided, and
// the one for a file also needs a file picker.
QWidget *BackupScreen::listSection()
{
    QList<QWidget *> children;
    if (_state.backups.empty() && _state.listing) {
        children.append(
            cardText(QStringLiteral("backup-listing"), QStringLiteral("Buscando los respaldos…")));
    } else if (_state.backups.empty()) {
        children.append(
            cardText(QStringLiteral("backup-empty"), QStringLiteral("Todavía no hay respaldos.")));
    }
    for (const BackupInfo &backup : _state.backups) {
        auto *row = new QWidget;
        // The file name makes the names of the row and its buttons its own, so after a rebuild the
        // focus returns to the same backup even if its position in the list has changed.
        row->setObjectName(QStringLiteral("backup-") + backup.file);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(
            rowLine(BackupScreenRules::formatDate(backup.createdAt.toDateTime().toLocalTime()), 600));
        texts->addWidget(rowLine(BackupScreenRules::rowSubtitle(backup), 400));
        layout->addLayout(texts, 1);
        layout->addWidget(new LIconButton({.key = QStringLiteral("backup-copy-") + backup.file,
                                           .icon = LIcons::download(),
                                           .onPressed = whenIdle([this, backup] { copyBackup(backup); }),
                                           .tooltip = QStringLiteral("Copiar a USB o carpeta")}));
        if (_inputs.restore) {
            layout->addWidget(
                new LSecondaryButton({.key = QStringLiteral("backup-restore-") + backup.file,
                                      .label = QStringLiteral("Restaurar"),
                                      .onPressed = whenIdle([this, file = backup.file] { restore(file); })}));
        }
        children.append(row);
    }
    if (_inputs.restore && _inputs.pickBackupFile) {
        children.append(
            buttonRow({new LSecondaryButton({.key = QStringLiteral("restore-file"),
                                             .label = QStringLiteral("Restaurar desde un archivo…"),
                                             .onPressed = whenIdle([this] { restoreFromFile(); })})}));
    }
    return columnCard(QStringLiteral("Respaldos en este equipo"), children);
}

QWidget *BackupScreen::cloudSection()
{
    return columnCard(
        QStringLiteral("Recuperar desde la nube"),
        {cardText(
             QStringLiteral("cloud-text"),
             QStringLiteral("Si esta caja perdió datos y no hay un respaldo que sirva, se puede rehacer "
                            "completa con lo que ya está en la nube: ventas, fiado, inventario y turnos, "
                            "igual que en el panel.")),
         buttonRow({new LSecondaryButton({.key = QStringLiteral("cloud-recover"),
                                          .label = QStringLiteral("Recuperar desde la nube"),
                                          .onPressed = whenIdle([this] { recoverFromCloud(); }),
                                          .icon = LIcons::cloud()})})});
}

// The amber note stands before the button so that it is read before pressing. The press itself
// writes nothing: exportDataAsync() first asks for an authorisation and a folder.
QWidget *BackupScreen::exportSection()
{
    return columnCard(
        QStringLiteral("Exportar los datos del negocio"),
        {cardText(QStringLiteral("export-text"),
                  QStringLiteral(
                      "Todos tus productos, clientes, ventas, turnos y movimientos en archivos CSV que se "
                      "abren en Excel. Sirve para llevártelos a otro sistema o para tu contador.")),
         new LNote(QStringLiteral(
                       "Este archivo NO va cifrado y contiene datos personales de tus clientes: guárdalo "
                       "en un lugar seguro (Ley Federal de Protección de Datos Personales)."),
                   LTone::amber),
         buttonRow({new LSecondaryButton({.key = QStringLiteral("export-data"),
                                          .label = QStringLiteral("Exportar datos"),
                                          .onPressed = whenIdle([this] { exportData(); }),
                                          .icon = LIcons::receipt()})})});
}

// Pressing the button deletes nothing by itself; it starts the three questions of wipeDataAsync().
// Like the other buttons it has no action while work is under way, so a wipe cannot be started
// from here over a running backup or export.
QWidget *BackupScreen::wipeSection()
{
    return columnCard(
        QStringLiteral("Empezar de cero"),
        {cardText(QStringLiteral("wipe-text"),
                  QStringLiteral(
                      "Deja esta caja como recién instalada: se borran las ventas, el catálogo, los "
                      "clientes y su fiado, el inventario, los turnos, los cajeros y sus PIN, los ajustes "
                      "y los respaldos guardados en este equipo.")),
         new LNote(
             QStringLiteral("Esto NO se puede deshacer y no borra lo que ya subió a la nube. Saca antes un "
                            "respaldo a USB o exporta tus datos si quieres conservarlos."),
             LTone::amber),
         buttonRow({new LSecondaryButton(
             {.key = QStringLiteral("wipe-data"),
              .label = QStringLiteral("Borrar los datos de esta caja y empezar de cero"),
              .onPressed = whenIdle([this] { wipeData(); }),
              .icon = LIcons::close(),
              .danger = true})})});
}
