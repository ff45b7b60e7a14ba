/*
 * Talks the user through rebuilding a register's database from the server's log and tells how it
 * ended. runCloudRecoveryFlow leads the conversation: confirmation, authorisation, the work behind
 * a progress dialog, then the result. It knows the authorisation and the work only as callables,
 * so one conversation serves both a working database and one that no longer opens.
 * workingDatabaseRebuild supplies the work for the first case; recoverBrokenDatabaseFromCloud
 * wires both for the second and is what cloudRecoveryButton starts. The screen travels as a
 * QPointer and is looked at again after a wait before another dialog is put on it.
 */
#include "ui/backups/cloud_recovery_flow.h"

#include "data/backup/backup_files.h"
#include "data/backup/broken_database_admins.h"
#include "data/pin/pin_hasher.h"
#include "data/sync/owner_check.h"
#include "domain/base/ulid.h"
#include "services/detached_task.h"
#include "ui/backups/backup_dialogs.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/tokens/l_icons.h"

namespace CloudRecoveryTexts {

// Only the middle sentence depends on the case. The switch has no default, so a new
// RecoveryReplaces value without a case of its own would leave that sentence out of the text.
QString confirmText(RecoveryReplaces replaced)
{
    QString whatBecomesOfIt;
    switch (replaced) {
    case RecoveryReplaces::workingDatabase:
        whatBecomesOfIt = QStringLiteral("Antes se guarda una copia de cómo está todo ahora. ");
        break;
    case RecoveryReplaces::damagedFile:
        whatBecomesOfIt = QStringLiteral("La base dañada no se borra: se aparta con otro nombre. ");
        break;
    case RecoveryReplaces::missingFile:
        whatBecomesOfIt = QStringLiteral(
            "No se encontró la base de esta caja: se vuelve a hacer con lo que guarda la nube. ");
        break;
    }
    return QStringLiteral("Lumaro va a bajar del servidor todas las operaciones de esta caja y del negocio "
                          "(ventas, fiado, abonos, inventario, turnos, catálogo) y va a rehacer la base con "
                          "ellas. Existencias, saldos y turnos quedan como los ve el panel.\n\n")
           + whatBecomesOfIt
           + QStringLiteral("Los cajeros y los datos del negocio también vuelven de la nube. ")
           + QStringLiteral("\n\nNecesita internet y puede tardar unos minutos.");
}

// The opening paragraph is fixed; each later one appears only when its count is above zero, with
// separate wording for exactly one because the Spanish noun and verbs change with the number.
QString doneText(const CloudRecoveryReport &report, const QString &authoriser)
{
    QString text = QStringLiteral("Se bajaron ") + QString::number(report.events)
                   + QStringLiteral(" operaciones (autorizó ") + authoriser
                   + QStringLiteral("). Existencias, saldos de clientes y turnos quedaron como los tiene el "
                                    "panel.\n\nLos folios siguen desde el ")
                   + BackupFiles::lastFolio(report.receiptCounters)
                   + QStringLiteral(": no se repite ningún ticket.");
    if (report.missing >= 1) {
        text += QStringLiteral("\n\nLa caja quedó sin ") + QString::number(report.missing)
                + (report.missing == 1 ? QStringLiteral(" operación") : QStringLiteral(" operaciones"))
                + QStringLiteral(" que el servidor no tenía; por eso los folios se adelantaron con margen.");
    }
    // kept includes the refused operations, so they are taken out before anything is promised to
    // upload. With kept 5 and keptRefused 2, the note says 3 will go up by themselves and, in its
    // own paragraph, that 2 stay on this register.
    const qint64 pending = report.kept - report.keptRefused;
    if (pending == 1) {
        text += QStringLiteral("\n\n1 operación que no había subido se conservó y subirá sola.");
    } else if (pending > 1) {
        text += QStringLiteral("\n\n") + QString::number(pending)
                + QStringLiteral(" operaciones que no habían subido se conservaron y subirán solas.");
    }
    // Going up again cannot help what the server refused for good, so the note does not promise it.
    if (report.keptRefused == 1) {
        text += QStringLiteral("\n\n1 operación que el servidor rechazó se conservó en esta caja; el "
                               "servidor no la va a recibir.");
    } else if (report.keptRefused > 1) {
        text += QStringLiteral("\n\n") + QString::number(report.keptRefused)
                + QStringLiteral(
                    " operaciones que el servidor rechazó se conservaron en esta caja; el servidor no "
                    "las va a recibir.");
    }
    // The list itself is not shown, only its size.
    if (report.skipped.size() == 1) {
        // Nothing is left out in silence: the log names each one.
        text += QStringLiteral("\n\n1 operación no se pudo leer ni aplicar; quedó anotada en el registro.");
    } else if (!report.skipped.isEmpty()) {
        text += QStringLiteral("\n\n") + QString::number(report.skipped.size())
                + QStringLiteral(
                    " operaciones no se pudieron leer ni aplicar; quedaron anotadas en el registro.");
    }
    return text + QStringLiteral("\n\nLumaro se tiene que cerrar para terminar. Vuelve a abrirla.");
}

// An exception_ptr can only be inspected by throwing it again, so `error` must hold an exception:
// rethrowing a null one is undefined. Only a CloudRecoveryException can report that the register
// changed; a failure of another type gets the sentence saying nothing did.
QString failedText(const std::exception_ptr &error)
{
    bool changed = false;
    try {
        std::rethrow_exception(error);
    } catch (const CloudRecoveryException &recovery) {
        changed = recovery.changedRegister();
    } catch (...) {
        changed = false;
    }
    const QString description = describeCloudError(error);
    return changed ? description : description + QStringLiteral("\n\nNo se cambió nada en esta caja.");
}

QString missingText(const QString &holes)
{
    return holes
           + QStringLiteral("\n\nPuedes recuperar la caja sin lo que falta: lo demás vuelve de la nube y los "
                            "folios se adelantan con margen, para no repetir ningún ticket.");
}

QString phaseText(const std::optional<CloudRecoveryProgress> &progress)
{
    return progress ? progress->phase : QStringLiteral("Conectando…");
}

// The total tells the two stages apart. While it is 0 the operations are still being downloaded:
// 340 events read "340 operaciones bajadas". Once it is known they are being replayed: 340 events
// of 900 read "340 de 900 operaciones rehechas". With neither a total nor an event the line stays
// empty.
QString countText(const std::optional<CloudRecoveryProgress> &progress)
{
    if (!progress) {
        return {};
    }
    if (progress->total > 0) {
        return QString::number(progress->events) + QStringLiteral(" de ") + QString::number(progress->total)
               + QStringLiteral(" operaciones rehechas");
    }
    if (progress->events < 1) {
        return {};
    }
    return QString::number(progress->events) + QStringLiteral(" operaciones bajadas");
}

} // namespace CloudRecoveryTexts

// The dialogs and callables are taken by value because a coroutine outlives the call that started
// it: the frame needs its own copies across the waits. Whatever those callables capture by
// reference must last until the returned task finishes.
QCoro::Task<std::optional<CloudRecoveryReport>>
runCloudRecoveryFlow(QPointer<QWidget> screen, CloudRecoveryDialogs dialogs, CloudRecoveryAuthorize authorize,
                     CloudRecoveryWork run, RecoveryReplaces replaced,
                     CloudRecoveryAcceptMissing acceptMissing)
{
    if (!screen) {
        co_return std::nullopt;
    }
    QCoro::Task<bool> confirming = dialogs.confirm(screen.data(), replaced);
    const bool yes = co_await std::move(confirming);
    // The screen may be destroyed while a dialog waits, which turns the QPointer null. It is
    // tested after the wait and before screen.data() is used again.
    if (!yes || !screen) {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> authorising = authorize(screen.data());
    const std::optional<QString> authoriser = co_await std::move(authorising);
    if (!authoriser || !screen) {
        co_return std::nullopt;
    }
    // The loop is left in two ways: a report breaks out to the success dialog, and everything else
    // returns none. It goes round again only after a yes to the missing operations, so a retry
    // never happens without an answer. The authorisation stands outside the loop and is not asked
    // again.
    std::variant<CloudRecoveryReport, std::exception_ptr> outcome;
    while (true) {
        QCoro::Task<std::variant<CloudRecoveryReport, std::exception_ptr>> working =
            dialogs.progress(screen.data(), run);
        outcome = co_await std::move(working);
        // This comes before the outcome is looked at, so even a finished rebuild returns none when
        // the screen is gone, and the caller does not get its report.
        if (!screen) {
            co_return std::nullopt;
        }
        // Points into `outcome`, so it is good only until the next round assigns a new result.
        const auto *failure = std::get_if<std::exception_ptr>(&outcome);
        if (failure == nullptr) {
            break;
        }
        const qint64 missing = missingOperationsIn(*failure);
        // The question needs a count of at least 1, a way to pass that count on and a dialog to
        // ask with. If one of them is lacking, the failure is told as final.
        if (missing < 1 || !acceptMissing || !dialogs.acceptMissing) {
            QCoro::Task<> telling = dialogs.failed(screen.data(), CloudRecoveryTexts::failedText(*failure));
            co_await std::move(telling);
            co_return std::nullopt;
        }
        // A second try cannot fill what the server refused: the owner decides, and a yes runs the
        // rebuild again without that many.
        QCoro::Task<bool> asking = dialogs.acceptMissing(
            screen.data(), CloudRecoveryTexts::missingText(describeCloudError(*failure)));
        const bool without = co_await std::move(asking);
        if (!without || !screen) {
            co_return std::nullopt;
        }
        // Must happen before the next round calls `run`, which is when the accepted count gets
        // read.
        acceptMissing(missing);
    }
    // Only a report can reach this point, so std::get cannot throw here.
    CloudRecoveryReport report = std::get<CloudRecoveryReport>(std::move(outcome));
    QCoro::Task<> showing = dialogs.done(screen.data(), CloudRecoveryTexts::doneText(report, *authoriser));
    co_await std::move(showing);
    co_return report;
}

// Tries the damaged file's own cashiers first and turns to the server only when they cannot be
// read. The name or e-mail it returns ends up in the success text. The clock, random source and
// timers are held by reference and must outlive the wait for the prompt.
QCoro::Task<std::optional<QString>>
authorizeCloudRecoveryForBrokenDatabase(QPointer<QWidget> screen, QString databasePath,
                                        CloudRecoveryTarget target, const Clock &clock, RandomSource &random,
                                        TimerFactory &timers, BrokenDatabasePrompts prompts)
{
    UlidGenerator ids(clock, random);
    PinHasher hasher(random);
    // Closed when this returns, also on error: the damaged file is rebuilt right after.
    std::shared_ptr<BrokenDatabaseAdmins> admins =
        BrokenDatabaseAdmins::tryOpen(databasePath, ReplayTools{clock, ids, hasher});
    if (!screen) {
        co_return std::nullopt;
    }
    if (!admins) {
        auto check =
            std::make_shared<PanelOwnerCheck>(target.apiBase, target.identity.organizationId, timers);
        QCoro::Task<std::optional<QString>> signing = prompts.ownerSignIn(screen.data(), check);
        co_return co_await std::move(signing);
    }
    QCoro::Task<std::optional<QString>> asking =
        prompts.adminPin(screen.data(), admins, CloudRecoveryTexts::authorizationMessage);
    // Awaiting here keeps this frame, and with it the generator, the hasher and the opened
    // cashiers, alive until the prompt has its answer.
    co_return co_await std::move(asking);
}

namespace {

// A coroutine of its own so that the generator and hasher handed to the recovery live in its frame
// until the rebuild ends. Each call builds a fresh recovery, so a second try carries nothing over
// from the first except the accepted count.
QCoro::Task<CloudRecoveryReport> rebuildBrokenFile(QString path, CloudRecoveryTarget target,
                                                   const Clock &clock, RandomSource &random,
                                                   TimerFactory &timers, qint64 acceptedMissing,
                                                   CloudRecoveryProgressCallback onProgress,
                                                   CloudRecoveryStop stop)
{
    UlidGenerator ids(clock, random);
    PinHasher hasher(random);
    CloudRecovery recovery = target.recovery(timers, ReplayTools{clock, ids, hasher});
    // Has to be set before the recovery is moved into the call below.
    recovery.acceptMissing(acceptedMissing);
    QCoro::Task<CloudRecoveryReport> recovering = recoverDatabaseFileFromCloud(
        std::move(path), std::move(recovery), clock, std::move(onProgress), std::move(stop));
    co_return co_await std::move(recovering);
}

// Takes the recovery by value so that the frame owns a copy while it waits. Its `pause` must be
// set and must return an object: calling an empty std::function throws, and the result is
// dereferenced.
QCoro::Task<CloudRecoveryReport> rebuildWorking(WorkingDatabaseRecovery recovery,
                                                CloudRecoveryProgressCallback onProgress,
                                                CloudRecoveryStop stop)
{
    // Held until the coroutine ends. Being declared before the task it is also destroyed after it,
    // so the writers are let go only once the rebuild is over, whether it succeeded or threw.
    const std::unique_ptr<RestorePause> pause = recovery.pause();
    QCoro::Task<CloudRecoveryReport> recovering =
        recoverFromCloud(recovery.backups, recovery.target.recovery(recovery.timers, recovery.tools), *pause,
                         recovery.tools.clock, std::move(onProgress), std::move(stop));
    co_return co_await std::move(recovering);
}

// Drops the report to give the button a plain task; what follows a success has already been done
// through onRecovered.
QCoro::Task<> pressCloudRecovery(std::shared_ptr<CloudRecoveryButtonInputs> inputs, QPointer<QWidget> screen)
{
    QCoro::Task<std::optional<CloudRecoveryReport>> flowing = recoverBrokenDatabaseFromCloud(screen, *inputs);
    co_await std::move(flowing);
}

} // namespace

// The returned work captures its own copy, so the caller's struct may go away first. The services
// that copy refers to by reference must still be there when the work runs.
CloudRecoveryWork workingDatabaseRebuild(const WorkingDatabaseRecovery &recovery)
{
    return [recovery](CloudRecoveryProgressCallback onProgress, CloudRecoveryStop stop) {
        return rebuildWorking(recovery, std::move(onProgress), std::move(stop));
    };
}

QCoro::Task<std::optional<CloudRecoveryReport>>
recoverBrokenDatabaseFromCloud(QPointer<QWidget> screen, CloudRecoveryButtonInputs inputs)
{
    // Read once, so the authorisation, the dialog's wording and every try of the rebuild speak of
    // the same file.
    const QString path = inputs.databasePath();
    if (!screen) {
        co_return std::nullopt;
    }
    // Capturing `inputs` by reference holds because it is a parameter of this coroutine: it lives
    // in the frame, which stays until the flow awaited below has finished.
    const CloudRecoveryAuthorize authorize = [&inputs, path](QWidget *context) {
        return authorizeCloudRecoveryForBrokenDatabase(QPointer<QWidget>(context), path, inputs.target,
                                                       inputs.clock, inputs.random, inputs.timers,
                                                       inputs.prompts);
    };
    // The database is lost: only the owner can let the rebuild go on without what the server lacks.
    auto accepted = std::make_shared<qint64>(0);
    // Reads the accepted count when called, not when created. The first run passes 0 and so
    // accepts no gap; if the owner then agrees to go on without 7, the callback below stores 7 and
    // the next run passes 7. A later answer replaces the number, it does not add to it.
    const CloudRecoveryWork run = [&inputs, path, accepted](CloudRecoveryProgressCallback onProgress,
                                                            CloudRecoveryStop stop) {
        return rebuildBrokenFile(path, inputs.target, inputs.clock, inputs.random, inputs.timers, *accepted,
                                 std::move(onProgress), std::move(stop));
    };
    QCoro::Task<std::optional<CloudRecoveryReport>> flowing =
        runCloudRecoveryFlow(screen, inputs.dialogs, authorize, run, brokenDatabaseAt(path),
                             [accepted](qint64 missing) { *accepted = missing; });
    std::optional<CloudRecoveryReport> report = co_await std::move(flowing);
    // Reached after the success dialog has closed. A cancelled or failed flow has no report, so
    // start-up is not retried.
    if (report && inputs.onRecovered) {
        inputs.onRecovered();
    }
    co_return report;
}

// The inputs move to shared storage because the handler can be pressed several times and copied
// with the spec. No parent is given to the button here, so the caller has to place it in a widget
// or own it.
QWidget *cloudRecoveryButton(CloudRecoveryButtonInputs inputs)
{
    auto shared = std::make_shared<CloudRecoveryButtonInputs>(std::move(inputs));
    auto *button = new LPrimaryButton({.key = QStringLiteral("cloud-recover-broken"),
                                       .label = QStringLiteral("Recuperar desde la nube"),
                                       .icon = LIcons::cloud()});
    // The button itself serves as the screen: when it is destroyed, a flow still waiting finds a
    // null pointer and stops.
    QPointer<QWidget> screen(button);
    LPrimaryButtonSpec spec = button->spec();
    // `running` is created once, with the handler, so all presses share the flag that
    // runOneAtATime is given.
    spec.onPressed = [shared, screen, running = std::make_shared<bool>(false)] {
        BackupDialogs::runOneAtATime(
            running, [shared, screen] { return pressCloudRecovery(shared, screen); },
            QStringLiteral("recuperar desde la nube"));
    };
    // `spec` is a copy, so the handler takes effect only once it is set back.
    button->setSpec(spec);
    return button;
}
