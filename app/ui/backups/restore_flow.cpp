/*
 * Takes a backup file chosen on a screen through the whole restore: inspect it, confirm,
 * authorise, replace the database, then end or restart the session. RestoreFlow::converse holds
 * the order of the steps and asks every question through the RestoreDialogs callbacks, whose
 * standard versions are built here too; RestoreTexts words what they show. The inspection yields a
 * RestorePlan, which must be discarded on every way out until it is handed to the restore. The
 * screen can vanish during any wait, so it is held in a QPointer and tested after each one.
 */
#include "ui/backups/restore_flow.h"

#include "data/backup/backup_files.h"
#include "data/backup/backup_service.h"
#include "data/backup/restore_service.h"
#include "data/database/failure_message.h"
#include "ui/backups/backup_dialogs.h"
#include "ui/backups/backup_screen_logic.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_card.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_text_label.h"

#include <QProgressBar>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString reopenLabel = QStringLiteral("Volver a abrir la caja");

// The same local-time wording serves the confirmation, its switch and the closing text, so the
// user sees one and the same date throughout.
QString dateOf(const BackupInfo &info)
{
    return BackupScreenRules::formatDate(info.createdAt.toDateTime().toLocalTime());
}

// Asks for a yes that takes two actions: the confirm button stays disabled until the switch is on.
// The plan and the date are copied into the builder. Only a route closed with true counts as a
// yes; cancelling, or an answer without a value, gives false.
QCoro::Task<bool> confirmRestore(QWidget *context, RestorePlan plan)
{
    const QString date = dateOf(plan.info);
    const LDialogBuilder builder = [plan, date](LRoute &route) -> QWidget * {
        QPointer<LRoute> shown(&route);
        auto understood = std::make_shared<bool>(false);
        // The frame is made last, around the body; the switch reaches it through this.
        auto frame = std::make_shared<QPointer<LDialog>>();
        // Makes the footer ask canConfirm again. Without it the button would not follow the
        // switch, as the flag is a plain bool that announces nothing. It does nothing while the
        // slot is still empty.
        const auto refresh = [frame] {
            if (*frame) {
                (*frame)->refreshFooter();
            }
        };
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        const QStringList bullets = RestoreTexts::confirmBullets(plan, date);
        // Keys count from 1, so three bullets are restore-bullet-1 to restore-bullet-3. A bullet's
        // number depends on which optional ones are present, not on its meaning.
        for (qsizetype i = 0; i < bullets.size(); ++i) {
            column->addWidget(cardText(QStringLiteral("restore-bullet-%1").arg(i + 1), bullets.at(i)));
        }
        auto *toggle = new LSwitchRow(
            {.key = QStringLiteral("restore-understood"), .title = RestoreTexts::understoodTitle(date)});
        // The callback needs a pointer to the row it belongs to, so the row is created first, and
        // then its spec is read, given the handler and set again.
        LSwitchRowSpec spec = toggle->spec();
        spec.onChanged =
            BackupDialogs::understandingSwitch(QPointer<LSwitchRow>(toggle), understood, refresh);
        toggle->setSpec(spec);
        column->addWidget(toggle);
        auto *dialog = new LDialog({.key = QStringLiteral("restore-confirm"),
                                    .title = RestoreTexts::confirmTitle(date),
                                    .tone = LTone::amber,
                                    .body = {body},
                                    .confirmFooter = LDialogConfirmFooter{
                                        .confirmKey = QStringLiteral("restore-continue"),
                                        .confirmLabel = QStringLiteral("Restaurar"),
                                        .onConfirm = [shown] { shown ? shown->close(true) : void(); },
                                        .cancelKey = QStringLiteral("restore-cancel"),
                                        .onCancel = [shown] { shown ? shown->close(false) : void(); },
                                        .canConfirm = [understood] { return *understood; }}});
        *frame = dialog;
        return dialog;
    };
    QCoro::Task<QVariant> showing = showLDialogAsync(context, builder, false);
    const QVariant answer = co_await std::move(showing);
    co_return answer.isValid() && answer.toBool();
}

// Returns what was typed, possibly an empty string, or nullopt if the user gave up. The caller
// relies on that difference: nullopt stops the restore without a message, while an empty password
// still goes on to the inspection.
QCoro::Task<std::optional<QString>> askBackupPassword(QWidget *context)
{
    const LDialogBuilder builder = [](LRoute &route) -> QWidget * {
        QPointer<LRoute> shown(&route);
        auto *typed = new LTextController({}, &route);
        // Also an empty text: the inspection then says the backup needs its password.
        const auto open = [shown, typed] { shown ? shown->close(typed->text()) : void(); };
        return new LDialog(
            {.key = QStringLiteral("restore-password-dialog"),
             .title = QStringLiteral("Respaldo de otro equipo"),
             .tone = LTone::amber,
             .body = {cardText(QStringLiteral("restore-password-text"),
                               QStringLiteral("Escribe la contraseña con la que se guardó este respaldo.")),
                      new LTextField({.fieldKey = QStringLiteral("restore-password"),
                                      .controller = typed,
                                      .label = QStringLiteral("Contraseña"),
                                      .autofocus = true,
                                      .onSubmitted = [open](const QString &) { open(); },
                                      .obscured = true})},
             .confirmFooter =
                 LDialogConfirmFooter{.confirmKey = QStringLiteral("restore-password-open"),
                                      .confirmLabel = QStringLiteral("Abrir"),
                                      .onConfirm = open,
                                      .cancelKey = QStringLiteral("restore-password-cancel"),
                                      .onCancel = [shown] { shown ? shown->close(QVariant()) : void(); }}});
    };
    QCoro::Task<QVariant> showing = showLDialogAsync(context, builder);
    const QVariant answer = co_await std::move(showing);
    // An empty password is a valid QString and passes; a cancel carries an invalid QVariant and
    // does not. Testing the text for emptiness would mix up the two.
    if (answer.typeId() != QMetaType::QString) {
        co_return std::nullopt;
    }
    co_return answer.toString();
}

// What the progress reports redraw.
struct RestoreProgressLabels
{
    // Guarded pointers, because reports can arrive before the dialog has been built or after its
    // widgets are gone. In both cases they read as null and the drawing is skipped.
    QPointer<QProgressBar> bar;
    QPointer<LTextLabel> phase;
    QPointer<LTextLabel> count;
};

// Without progress, the state before the first report, the bar gets 0 of 0, the count is empty and
// the phase text is that of the first phase.
void showRestoreProgress(const RestoreProgressLabels &labels, const std::optional<RestoreProgress> &progress)
{
    if (labels.phase) {
        labels.phase->setText(RestoreTexts::phaseText(progress));
    }
    if (labels.count) {
        labels.count->setText(RestoreTexts::countText(progress));
    }
    if (labels.bar) {
        BackupDialogs::showShare(labels.bar, progress ? progress->done : 0, progress ? progress->total : 0);
    }
}

// A free function, not a lambda: the failure is caught in a frame that outlives every wait.
QCoro::Task<QVariant> runRestoreReporting(RestoreWork work, std::shared_ptr<RestoreProgressLabels> labels,
                                          std::shared_ptr<RestoreOutcome> outcome)
{
    // Holds the labels by shared pointer, so a report stays harmless even if the restore keeps the
    // callback longer than the dialog lives.
    const RestoreProgressCallback onProgress = [labels](const RestoreProgress &progress) {
        showRestoreProgress(*labels, progress);
    };
    // Nothing escapes to the dialog that hosts the work: a failure is stored as an exception_ptr
    // in the same variant that would hold the report. The type of the exception survives this way,
    // and converse can rethrow it and choose its wording.
    try {
        QCoro::Task<RestoreReport> running = work(onProgress);
        *outcome = co_await std::move(running);
    } catch (...) {
        *outcome = std::current_exception();
    }
    co_return QVariant(true);
}

// Shows the progress dialog for as long as the work runs and returns its outcome, either the
// report or the exception that ended it. It does not throw the work's own failure; the caller has
// to look into the variant.
QCoro::Task<RestoreOutcome> runRestoreProgress(QWidget *context, RestoreWork work)
{
    auto labels = std::make_shared<RestoreProgressLabels>();
    const auto build = [labels](LRoute &) -> QWidget * {
        const BackupDialogs::ProgressBody body =
            BackupDialogs::progressBody(QStringLiteral("restore-progress"));
        // The shared labels are filled when the route builds the dialog, and this is what connects
        // the widgets to the progress callback. The drawing that follows gives them their starting
        // texts, so the dialog is not blank until the first report.
        labels->bar = body.bar;
        labels->phase = body.phase;
        labels->count = body.count;
        showRestoreProgress(*labels, std::nullopt);
        return new LDialog({.key = QStringLiteral("restore-progress"),
                            .title = QStringLiteral("Restaurando el respaldo"),
                            .tone = LTone::amber,
                            .body = body.widgets(),
                            .maxWidth = 560,
                            .closable = false});
    };
    // The outcome stays here; the dialog only says that the work ended.
    auto outcome = std::make_shared<RestoreOutcome>();
    // Only forwards to the free coroutine, which receives its arguments by value and keeps them in
    // its own frame. The captures of this closure are thus not needed once the call has returned.
    const std::function<QCoro::Task<QVariant>()> task = [work, labels, outcome] {
        return runRestoreReporting(work, labels, outcome);
    };
    QCoro::Task<QVariant> running = BackupDialogs::runUnclosable(context, build, task);
    co_await std::move(running);
    co_return std::move(*outcome);
}

// For a failure that came after the database had been changed. The sentence about reopening is
// added to the failure text here; the reopening itself is done by converse once this returns.
QCoro::Task<> showRestoreFailedAfterChange(QWidget *context, QString text)
{
    QCoro::Task<> showing = BackupDialogs::tellBeforeGoingOn(
        context, QStringLiteral("No se pudo terminar de restaurar"),
        text + QStringLiteral("\n\nLa caja se vuelve a abrir desde el principio."),
        QStringLiteral("restore-changed"), QStringLiteral("restore-reopen"), reopenLabel);
    co_await std::move(showing);
}

// Only tells the user; converse ends the program after the wait.
QCoro::Task<> showRestoreDone(QWidget *context, QString text)
{
    QCoro::Task<> showing =
        BackupDialogs::tellBeforeClosing(context, QStringLiteral("Respaldo restaurado"), std::move(text),
                                         QStringLiteral("restore-done"), QStringLiteral("restore-close"));
    co_await std::move(showing);
}

} // namespace

namespace RestoreTexts {

QString confirmTitle(const QString &date)
{
    return QStringLiteral("¿Regresar la caja al ") + date + QStringLiteral("?");
}

// Two bullets depend on the plan. With newerEvents at 0 and a backup of this same register there
// are three; with 12 newer events and a backup from another register there are five, the second
// one starting "Las 12 operaciones". The order matters, because the keys in confirmRestore are
// numbered by position.
QStringList confirmBullets(const RestorePlan &plan, const QString &date)
{
    QStringList bullets{
        QStringLiteral("La caja regresa a como estaba el ") + date
        + QStringLiteral(" en lo que no es una operación: ventas en espera y cualquier cosa que "
                         "se haya dañado o borrado sin registrarse.")};
    if (plan.newerEvents > 0) {
        bullets.append(
            QStringLiteral("Las ") + QString::number(plan.newerEvents)
            + QStringLiteral(" operaciones hechas después (ventas, abonos, cancelaciones, ajustes de "
                             "inventario, movimientos de caja y cortes) se vuelven a aplicar: "
                             "existencias, saldos de clientes y caja quedan como están hoy, igual "
                             "que en el panel."));
    }
    bullets.append(
        QStringLiteral("Los folios y la numeración siguen donde van: no se repite ningún ticket."));
    bullets.append(QStringLiteral(
        "Antes de restaurar se guarda una copia de cómo está todo ahora, por si necesitas regresar."));
    if (!plan.sameRegister) {
        bullets.append(
            QStringLiteral("Este respaldo es de otra caja: sus operaciones pendientes no pueden subir "
                           "desde aquí y quedarán sólo para consulta."));
    }
    // Iterates by reference so that the mark is put into the list itself, once, after the last
    // bullet has been added.
    for (QString &bullet : bullets) {
        bullet.prepend(QStringLiteral("•  "));
    }
    return bullets;
}

QString understoodTitle(const QString &date)
{
    return QStringLiteral("Entiendo que la caja regresa al ") + date
           + QStringLiteral(" en lo que no es una operación.");
}

// Names the backup's date, who authorised it and the folio the numbering goes on from, which is
// taken from the counters in the report. The sentence on skipped operations appears only if there
// were any, so a full replay leaves no gap in the text.
QString doneText(const QString &date, const QString &authoriser, const RestoreReport &report)
{
    QString text = QStringLiteral("Se restauró el respaldo del ") + date + QStringLiteral(" (autorizó ")
                   + authoriser + QStringLiteral(").\n\nLos folios siguen desde el ")
                   + BackupFiles::lastFolio(report.receiptCounters)
                   + QStringLiteral(": no se repite ningún ticket.");
    if (!report.skipped.isEmpty()) {
        text += QStringLiteral("\n\n") + notReappliedText(report.skipped.size());
    }
    return text + QStringLiteral("\n\nLumaro se tiene que cerrar para terminar. Vuelve a abrirla.");
}

// Gives an empty string for 0, a singular sentence for 1 and a plural one above that, for example
// "4 operaciones no se pudieron volver a aplicar" for 4. A caller that joins it to other text
// should test the count first, as doneText does, or it adds separators around nothing.
QString notReappliedText(qsizetype count)
{
    // Nothing is left out in silence: the log names each one.
    if (count == 1) {
        return QStringLiteral("1 operación no se pudo volver a aplicar; quedó anotada en el registro.");
    }
    return count > 1
               ? QString::number(count)
                     + QStringLiteral(" operaciones no se pudieron volver a aplicar; quedaron anotadas en "
                                      "el registro.")
               : QString();
}

// No progress yet is treated as savingBackup, so the dialog opens with that sentence before any
// report has come in.
QString phaseText(const std::optional<RestoreProgress> &progress)
{
    switch (progress ? progress->phase : RestorePhase::savingBackup) {
    case RestorePhase::savingBackup:
        return QStringLiteral("Guardando una copia de cómo está todo ahora…");
    case RestorePhase::walkingLog:
        return QStringLiteral("Revisando las operaciones de la caja…");
    case RestorePhase::replaying:
        return QStringLiteral("Volviendo a aplicar las operaciones hechas después…");
    case RestorePhase::carryingLedgers:
        return QStringLiteral("Pasando existencias, caja y turnos al respaldo…");
    case RestorePhase::checking:
        return QStringLiteral("Revisando que el respaldo preparado esté sano…");
    case RestorePhase::copying:
        return QStringLiteral("Copiando el respaldo a la caja…");
    }
    // Reached only by a value outside the cases above. A new phase needs its own case, or the
    // dialog shows an empty line during it.
    return {};
}

// Empty when there is no progress or no known total, so the user never reads "0 de 0". With 40
// done of 120 while replaying it gives "40 de 120 operaciones aplicadas"; in any other phase with
// a total the last word is "revisadas".
QString countText(const std::optional<RestoreProgress> &progress)
{
    if (!progress || progress->total < 1) {
        return {};
    }
    const QString counted = progress->phase == RestorePhase::replaying
                                ? QStringLiteral(" operaciones aplicadas")
                                : QStringLiteral(" operaciones revisadas");
    return QString::number(progress->done) + QStringLiteral(" de ") + QString::number(progress->total)
           + counted;
}

} // namespace RestoreTexts

// The way to authorise is left to the caller; everything else is a dialog from above. converse
// tests progress and failedAfterChange before using them, so a set without them still works, but
// it calls confirm, authorize and done without a test, and inspect does the same with askPassword.
RestoreDialogs
RestoreDialogs::system(std::function<QCoro::Task<std::optional<QString>>(QWidget *, QString)> authorize)
{
    return RestoreDialogs{.askPassword = askBackupPassword,
                          .confirm = confirmRestore,
                          .authorize = std::move(authorize),
                          .progress = runRestoreProgress,
                          .done = showRestoreDone,
                          .failedAfterChange = showRestoreFailedAfterChange};
}

// BackupRestore receives a reference to the pause that _pause owns. Members are initialised in the
// order of their declaration, whatever this list says, so _pause must stay declared before
// _restore. The reversed order of destruction then also keeps the pause alive until _restore is
// gone.
RestoreFlow::RestoreFlow(BackupService &service, const Clock &clock, ReplayTools tools,
                         std::unique_ptr<RestorePause> pause, RestoreDialogs dialogs,
                         std::function<void(int code)> exitProgram, std::function<void()> restartSession,
                         BackupRestore::FinalCheck finalCheck)
    : _service(service)
    , _pause(std::move(pause))
    , _restore(std::make_unique<BackupRestore>(service, clock, tools, *_pause, std::move(finalCheck)))
    , _dialogs(std::move(dialogs))
    , _exitProgram(std::move(exitProgram))
    , _restartSession(std::move(restartSession))
{
}

RestoreFlow::~RestoreFlow() = default;

// The shared pointer sits in this coroutine's frame until the conversation is over. The flow
// therefore survives all the waits even if the caller lets go of it, and converse can use its
// members after each of them.
QCoro::Task<> RestoreFlow::run(std::shared_ptr<RestoreFlow> flow, QPointer<QWidget> screen,
                               RestoreScreenSide side, QString file)
{
    QCoro::Task<> conversing = flow->converse(std::move(screen), std::move(side), std::move(file));
    co_await std::move(conversing);
}

// Opens the backup and returns a plan the caller must restore or discard. With nullopt there is
// nothing left to discard, and the reason, if there is one to tell, has already been shown. The
// side is taken by reference, which holds because converse keeps it in its own frame while it
// awaits this.
QCoro::Task<std::optional<RestorePlan>> RestoreFlow::inspect(QPointer<QWidget> screen,
                                                             const RestoreScreenSide &side, QString file)
{
    // Only the information about the backup is read at this stage. It is enough to reject a
    // foreign file and to know whether a password is needed before the real inspection starts.
    const std::optional<BackupInfo> info = BackupService::readInfo(file, _service.deviceKey());
    if (!info) {
        side.fail(QStringLiteral("Ese archivo no es un respaldo de Lumaro."));
        co_return std::nullopt;
    }
    QString password;
    // A backup that doesn't open on this machine can still be opened with its password. If it was
    // saved without one there is nothing to ask for, and the flow ends here. For a backup that
    // opens here the password stays empty.
    if (!info->openableHere) {
        if (!info->hasPassword) {
            side.fail(QStringLiteral("Este respaldo sólo se puede abrir en el equipo donde se hizo."));
            co_return std::nullopt;
        }
        QCoro::Task<std::optional<QString>> asking = _dialogs.askPassword(screen.data());
        const std::optional<QString> typed = co_await std::move(asking);
        if (!typed || !screen) {
            co_return std::nullopt;
        }
        password = *typed;
    }
    // From here on the screen shows as busy, so each path below that still has a screen must reach
    // side.idle().
    side.busy(QStringLiteral("Revisando el respaldo…"));
    // The result is only collected inside the try. Telling the user waits until the screen has
    // been tested, since it may have gone during the inspection.
    std::optional<RestorePlan> plan;
    std::optional<QString> failure;
    try {
        QCoro::Task<RestorePlan> inspecting = _restore->inspect(file, password);
        plan = co_await std::move(inspecting);
    } catch (const BackupException &error) {
        // The text of a BackupException is shown as it is, while the other failures get a prefix
        // that says what was being attempted. The first matching handler wins, so the one for
        // std::exception has to stay last.
        failure = error.userMessage();
    } catch (const UserError &error) {
        failure = QStringLiteral("No se pudo abrir el respaldo: ") + error.userMessage();
    } catch (const std::exception &error) {
        failure = QStringLiteral("No se pudo abrir el respaldo: ") + failureMessageOf(error);
    }
    // Without a screen nobody can confirm, so a finished plan is discarded here, and neither idle
    // nor fail is called on the side.
    if (!screen) {
        if (plan) {
            _restore->discard(*plan);
        }
        co_return std::nullopt;
    }
    side.idle();
    if (failure) {
        side.fail(*failure);
    }
    // After a failure the plan was never assigned, so this returns nullopt and the caller stops
    // without a second message.
    co_return plan;
}

// The conversation itself, in fixed order: inspect, refuse an open shift, confirm, authorise,
// restore, end. Until the restore begins, every exit discards the plan and leaves the database
// alone. After that there are three endings: the restore succeeded, it failed, or it failed with
// the database already changed, and only the plain failure lets the session go on.
QCoro::Task<> RestoreFlow::converse(QPointer<QWidget> screen, RestoreScreenSide side, QString file)
{
    QCoro::Task<std::optional<RestorePlan>> inspecting = inspect(screen, side, file);
    std::optional<RestorePlan> plan = co_await std::move(inspecting);
    if (!plan) {
        co_return;
    }
    // Tested before any question, so the user isn't asked to confirm and authorise something that
    // would then be refused.
    if (plan->hasOpenShift) {
        _restore->discard(*plan);
        side.fail(
            QStringLiteral("Hay un turno abierto. Haz el corte de caja y ciérralo antes de restaurar."));
        co_return;
    }
    QCoro::Task<bool> confirming = _dialogs.confirm(screen.data(), *plan);
    const bool yes = co_await std::move(confirming);
    // A vanished screen counts as a no, even if the answer was yes, because the next dialog needs
    // a parent and the restore needs someone to report to.
    if (!yes || !screen) {
        _restore->discard(*plan);
        co_return;
    }
    // Authorisation comes after the confirmation, so whoever gives it does so for a restore
    // already decided on. The name it returns appears in the closing text.
    QCoro::Task<std::optional<QString>> asking = _dialogs.authorize(screen.data(), authorizationMessage);
    const std::optional<QString> authoriser = co_await std::move(asking);
    if (!authoriser || !screen) {
        _restore->discard(*plan);
        co_return;
    }
    // Taken now because the plan is moved away below, and the closing text still needs the date.
    const QString date = dateOf(plan->info);
    side.busy(QStringLiteral("Restaurando… no apagues el equipo."));
    // These three optionals carry the result out of the try block. The dialogs for each ending are
    // awaited after it, because co_await is not allowed inside a catch handler.
    std::optional<RestoreReport> report;
    std::optional<QString> failure;
    std::optional<QString> changedFailure;
    try {
        if (_dialogs.progress) {
            // A raw pointer is enough for the closure: the flow owns the object, and run keeps the
            // flow alive until this conversation ends.
            BackupRestore *restore = _restore.get();
            // The plan moves into the closure, so the local one must not be used from here on.
            // That is also why no path below discards it.
            const RestoreWork work = [restore, plan = std::move(*plan)](RestoreProgressCallback onProgress) {
                return restore->restore(plan, std::move(onProgress));
            };
            QCoro::Task<RestoreOutcome> working = _dialogs.progress(screen.data(), work);
            RestoreOutcome outcome = co_await std::move(working);
            // The progress dialog hands a failure back as a value. Throwing it again here lets the
            // handlers below deal with it just as they do when the restore runs without a dialog.
            if (const auto *thrown = std::get_if<std::exception_ptr>(&outcome)) {
                std::rethrow_exception(*thrown);
            }
            report = std::get<RestoreReport>(std::move(outcome));
        } else {
            QCoro::Task<RestoreReport> restoring = _restore->restore(std::move(*plan));
            report = co_await std::move(restoring);
        }
    } catch (const DatabaseChangedError &error) {
        // Kept apart from the other failures and caught before them, because the ending differs:
        // the session can't continue, whereas the others only show a message.
        changedFailure = error.userMessage();
    } catch (const BackupException &error) {
        failure = error.userMessage();
    } catch (const UserError &error) {
        failure = QStringLiteral("No se pudo completar: ") + error.userMessage();
    } catch (const std::exception &error) {
        failure = QStringLiteral("No se pudo completar: ") + failureMessageOf(error);
    }
    if (changedFailure) {
        // The database no longer matches the register in memory: nothing of this session may go
        // on, whatever becomes of the screen.
        const std::function<void()> restart = _restartSession;
        // Both callbacks are copied before the wait, so nothing after it reads a member of the
        // flow.
        const std::function<void(int)> exitProgram = _exitProgram;
        if (screen && _dialogs.failedAfterChange) {
            QCoro::Task<> telling = _dialogs.failedAfterChange(screen.data(), *changedFailure);
            co_await std::move(telling);
        }
        // A restart of the session is preferred and ending the program is the fallback. With a
        // restart callback set, the exit callback is not called.
        if (restart) {
            restart();
        } else if (exitProgram) {
            exitProgram(0);
        }
        co_return;
    }
    // A failure that didn't report a changed database: the busy state ends, the reason is shown
    // and the user stays on the screen. If the screen is gone, nothing is shown.
    if (!report) {
        if (screen) {
            side.idle();
            side.fail(failure.value_or(QString()));
        }
        co_return;
    }
    // The database now holds the backup: whatever becomes of the screen, the program ends.
    const std::function<void(int)> exitProgram = _exitProgram;
    // The closing dialog needs a screen, but the exit below does not depend on it. The program
    // waits for the dialog first, so the user can read the text before everything closes.
    if (screen) {
        const QString text = RestoreTexts::doneText(date, *authoriser, *report);
        QCoro::Task<> showing = _dialogs.done(screen.data(), text);
        co_await std::move(showing);
    }
    if (exitProgram) {
        exitProgram(0);
    }
}
