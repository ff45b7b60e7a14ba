/*
 * Builds the dialogs that a local database recovery asks its questions with, and packs them into
 * tables of callbacks for the code that runs the recovery. Each dialog function is a coroutine: it
 * hands a builder to showLDialogAsync, waits, and turns the QVariant the route was closed with
 * into a typed answer. Buttons reach the route through a QPointer, so a tap or a late reply after
 * the dialog is gone does nothing. An empty optional means that nobody chose or authorised, except
 * from showRecoveryWork, where it means success.
 */
#include "data/backup/broken_database_admins.h"
#include "data/sync/owner_check.h"
#include "ui/access/authorization_dialog.h"
#include "ui/backups/backup_dialogs.h"
#include "ui/backups/backup_screen_logic.h"
#include "ui/backups/local_restore.h"
#include "ui/backups/restore_flow.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_contact_fields.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_card.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/table/l_row.h"
#include "ui/design/tokens/l_text_label.h"

#include <QPointer>
#include <QVBoxLayout>

namespace {

// The answer is the path of a listed backup or of a file chosen through pickFile, and both come
// back the same way, as a string the route is closed with. Cancelling gives nullopt. An empty list
// still shows the dialog, with a line saying so, because the other-file button remains useful
// then.
QCoro::Task<std::optional<QString>> pickBackup(QWidget *context, std::vector<BackupInfo> backups,
                                               std::function<std::optional<QString>()> pickFile)
{
    const LDialogBuilder builder = [backups, pickFile](LRoute &route) -> QWidget * {
        QPointer<LRoute> shown(&route);
        QList<QWidget *> body;
        if (backups.empty()) {
            auto *empty =
                cardText(QStringLiteral("pick-empty"), QStringLiteral("No hay respaldos en este equipo."));
            empty->setStyleSheet(QStringLiteral("color: #5B6475;"));
            body.append(empty);
        }
        // The backup's file serves twice: it makes the row key unique and it is the answer when
        // the row is tapped. The row shows the creation time in local time, so the same backup can
        // read differently on a machine in another time zone.
        for (const BackupInfo &backup : backups) {
            body.append(
                new LRow({.key = QStringLiteral("pick-") + backup.file,
                          .title = BackupScreenRules::formatDate(backup.createdAt.toDateTime().toLocalTime()),
                          .subtitle = BackupReasons::label(backup.reason) + QStringLiteral(" · ")
                                      + QString::number(backup.sales) + QStringLiteral(" ventas"),
                          .onTap = [shown, file = backup.file] { shown ? shown->close(file) : void(); }}));
        }
        auto *other = new LSecondaryButton({.key = QStringLiteral("pick-other"),
                                            .label = QStringLiteral("Otro archivo…"),
                                            .onPressed = [shown, pickFile] {
                                                // An unset pickFile counts as no file chosen, which
                                                // leaves this dialog open so that the user can still
                                                // pick a row.
                                                const std::optional<QString> file =
                                                    pickFile ? pickFile() : std::nullopt;
                                                // The route is tested after pickFile returns, not
                                                // before, since the dialog may have closed while the
                                                // file was being chosen.
                                                if (file && shown) {
                                                    shown->close(*file);
                                                }
                                            }});
        auto *cancel = new LSecondaryButton(
            {.key = QStringLiteral("pick-cancel"), .label = QStringLiteral("Cancelar"), .onPressed = [shown] {
                 shown ? shown->close(QVariant()) : void();
             }});
        return new LDialog({.key = QStringLiteral("pick-backup"),
                            .title = QStringLiteral("¿Qué respaldo restaurar?"),
                            .tone = LTone::amber,
                            .body = body,
                            .actions = {other, cancel}});
    };
    QCoro::Task<QVariant> showing = showLDialogAsync(context, builder);
    const QVariant answer = co_await std::move(showing);
    // The type decides, not the text: toString() on an invalid QVariant would give an empty
    // string, which the caller could not tell from a path.
    if (answer.typeId() != QMetaType::QString) {
        co_return std::nullopt;
    }
    co_return answer.toString();
}

// True only when the confirm button closed the dialog with true. The cancel button gives false,
// and an answer without a value counts as a refusal too, so replacing the data always takes an
// explicit yes.
QCoro::Task<bool> showRecoveryConfirm(QWidget *context, QString date, RecoveryReplaces replaced)
{
    const LDialogBuilder builder = [date, replaced](LRoute &route) -> QWidget * {
        QPointer<LRoute> shown(&route);
        return new LDialog(
            {.key = QStringLiteral("local-restore-confirm"),
             .title = QStringLiteral("¿Restaurar el respaldo del ") + date + QStringLiteral("?"),
             .tone = LTone::amber,
             .body =
                 {cardText(QStringLiteral("local-restore-text-1"), LocalRestoreTexts::confirmText(replaced)),
                  cardText(QStringLiteral("local-restore-text-2"),
                           QStringLiteral("Las ventas posteriores al respaldo que ya subieron siguen en la "
                                          "nube; para traerlas también, usa «Recuperar desde la nube»."))},
             .confirmFooter =
                 LDialogConfirmFooter{.confirmKey = QStringLiteral("local-restore-continue"),
                                      .confirmLabel = QStringLiteral("Restaurar"),
                                      .onConfirm = [shown] { shown ? shown->close(true) : void(); },
                                      .cancelKey = QStringLiteral("local-restore-cancel"),
                                      .onCancel = [shown] { shown ? shown->close(false) : void(); }}});
    };
    QCoro::Task<QVariant> showing = showLDialogAsync(context, builder, false);
    const QVariant answer = co_await std::move(showing);
    co_return answer.isValid() && answer.toBool();
}

// Wraps the general authorization dialog around the admins that could be read from the broken
// database. The closure shares ownership of admins, so they stay alive for as long as the request
// can still call authorize. Of the cashier who was accepted only the name goes back; nullopt means
// nobody was.
QCoro::Task<std::optional<QString>>
showAdminPin(QWidget *context, std::shared_ptr<BrokenDatabaseAdmins> admins, QString message)
{
    // askNumber is read once, here, and decides for the whole dialog whether a cashier number is
    // requested along with the PIN. That is why authorize takes the number as an optional.
    AuthorizationRequest request{.message = std::move(message),
                                 .cashierName = {},
                                 .askNumber = admins->askNumber(),
                                 .authorize = [admins](std::optional<qint64> number, QString pin) {
                                     return admins->authorize(number, std::move(pin));
                                 }};
    QCoro::Task<std::optional<Cashier>> asking = AuthorizationDialog::show(context, std::move(request));
    const std::optional<Cashier> allowed = co_await std::move(asking);
    if (!allowed) {
        co_return std::nullopt;
    }
    co_return allowed->name;
}

// One check at a time; every answer, also a refusal, ends the busy state.
QCoro::Task<> submitOwner(QPointer<LRoute> shown, std::shared_ptr<PanelOwnerCheck> check,
                          std::shared_ptr<bool> busy, QString email, QString password,
                          std::function<void(QString)> showMessage)
{
    // The email is passed on as a copy because it is needed again after the wait, as the dialog's
    // answer; the password is moved, since nothing here uses it afterwards.
    QCoro::Task<std::optional<QString>> verifying = check->verify(email, std::move(password));
    const std::optional<QString> refusal = co_await std::move(verifying);
    *busy = false;
    // The dialog can be closed while the check is running. Its result is then dropped, even an
    // acceptance, so nothing is authorised after a cancel.
    if (!shown) {
        co_return;
    }
    // No refusal means accepted. The trimmed email becomes the answer of showOwnerSignIn and so
    // stands where a cashier's name would in the PIN dialog.
    if (!refusal) {
        shown->close(email.trimmed());
        co_return;
    }
    // The busy flag is already false at this point, and it has to be: showMessage refreshes the
    // footer, which asks canConfirm again and would otherwise keep the button disabled after a
    // refusal.
    showMessage(*refusal);
}

// Returns the trimmed email of the owner or administrator who was accepted, or nullopt on cancel.
// A refusal does not close the dialog; its text appears in the message line and the user can try
// again.
QCoro::Task<std::optional<QString>> showOwnerSignIn(QWidget *context, std::shared_ptr<PanelOwnerCheck> check)
{
    const LDialogBuilder builder = [check](LRoute &route) -> QWidget * {
        QPointer<LRoute> shown(&route);
        auto *email = new LTextController({}, &route);
        auto *password = new LTextController({}, &route);
        // Shared by the submit closure, the running check and canConfirm, so that all three see
        // the same flag. A plain local would be gone once the builder returns.
        auto busy = std::make_shared<bool>(false);
        // Filled in only after the dialog exists. The closures below are made earlier, so they
        // hold this shared slot and look inside it when they are called.
        auto frame = std::make_shared<QPointer<LDialog>>();
        auto *message = cardText(QStringLiteral("owner-message"), QString());
        message->setStyleSheet(QStringLiteral("color: #C62828;"));
        message->setVisible(false);
        QPointer<LTextLabel> shownMessage(message);
        const auto showMessage = [shownMessage, frame](const QString &text) {
            if (shownMessage) {
                shownMessage->setText(text);
                shownMessage->setVisible(true);
            }
            if (*frame) {
                (*frame)->refreshFooter();
            }
        };
        // Runs from the confirm button and from Enter in the password field. Enter does not pass
        // through canConfirm, so the test of busy here is what stops a second check from starting
        // while one is under way. An old refusal is hidden first, so that it isn't read as the
        // answer to the new attempt.
        const auto submit = [shown, check, busy, email, password, showMessage, shownMessage, frame] {
            if (*busy) {
                return;
            }
            *busy = true;
            if (shownMessage) {
                shownMessage->setVisible(false);
            }
            if (*frame) {
                (*frame)->refreshFooter();
            }
            // The coroutine is detached and outlives this call, so it takes its parameters by
            // value: the texts as typed at this moment, and shared or guarded pointers for the
            // rest.
            runDetached(submitOwner(shown, check, busy, email->text(), password->text(), showMessage),
                        QStringLiteral("firma del dueño"));
        };
        auto *dialog = new LDialog(
            {.key = QStringLiteral("owner-login"),
             .title = QStringLiteral("Autoriza el dueño"),
             .tone = LTone::amber,
             .body = {cardText(
                          QStringLiteral("owner-text"),
                          QStringLiteral("Esta caja ya no tiene cajeros con qué revisar un PIN. Entra con el "
                                         "correo y la contraseña del dueño o de un administrador en el panel "
                                         "de Lumaro.")),
                      new LEmailField({.controller = email,
                                       .label = QStringLiteral("Correo"),
                                       .fieldKey = QStringLiteral("owner-email"),
                                       .autofocus = true}),
                      new LTextField({.fieldKey = QStringLiteral("owner-password"),
                                      .controller = password,
                                      .label = QStringLiteral("Contraseña"),
                                      .onSubmitted = [submit](const QString &) { submit(); },
                                      .obscured = true}),
                      message},
             .confirmFooter =
                 LDialogConfirmFooter{.confirmKey = QStringLiteral("owner-authorize"),
                                      .confirmLabel = QStringLiteral("Autorizar"),
                                      .onConfirm = submit,
                                      .cancelKey = QStringLiteral("owner-cancel"),
                                      .onCancel = [shown] { shown ? shown->close(QVariant()) : void(); },
                                      .canConfirm = [busy] { return !*busy; }}});
        *frame = dialog;
        return dialog;
    };
    QCoro::Task<QVariant> showing = showLDialogAsync(context, builder, false);
    const QVariant answer = co_await std::move(showing);
    if (answer.typeId() != QMetaType::QString) {
        co_return std::nullopt;
    }
    co_return answer.toString();
}

// Runs the work behind the working dialog and returns nullopt when it succeeded, or the text of
// the failure. The task has a single QVariant to answer with, so the type carries the result: a
// map with an error entry for a failure, plain true for success.
QCoro::Task<std::optional<QString>> showRecoveryWork(QWidget *context, std::function<QCoro::Task<>()> work)
{
    // The failure is worded here, where its kind is still known.
    const std::function<QCoro::Task<QVariant>()> task = [work]() -> QCoro::Task<QVariant> {
        try {
            // This lambda is itself a coroutine, and its captures live in the closure object, not
            // in the coroutine frame. The closure must therefore exist until the work has ended.
            QCoro::Task<> running = work();
            co_await std::move(running);
        } catch (...) {
            co_return QVariantMap{{QStringLiteral("error"), describeCloudError(std::current_exception())}};
        }
        co_return QVariant(true);
    };
    QCoro::Task<QVariant> working = BackupDialogs::runWorking(context, task);
    const QVariant result = co_await std::move(working);
    // Only a map is read as a failure, so the task above must keep using that type for errors and
    // never for success.
    if (result.typeId() == QMetaType::QVariantMap) {
        co_return result.toMap().value(QStringLiteral("error")).toString();
    }
    co_return std::nullopt;
}

// A caller that shows several notices can give each its own key; an empty key falls back to a
// common one.
QCoro::Task<> showRestoreNotice(QWidget *context, QString title, QString text, QString key)
{
    QCoro::Task<> telling = BackupDialogs::tell(context, std::move(title), std::move(text),
                                                key.isEmpty() ? QStringLiteral("restore-notice") : key);
    co_await std::move(telling);
}

} // namespace

// Most entries are the functions above, plugged in directly. Two need a wrapper because their
// callers pass fewer arguments: pick adds pickFile, and authorize adds the fixed message of
// RestoreFlow. The password dialog is borrowed from RestoreDialogs::system, whose empty authorize
// argument doesn't matter here because only askPassword is taken from the result.
LocalRestoreDialogs LocalRestoreDialogs::system(std::function<std::optional<QString>()> pickFile)
{
    return LocalRestoreDialogs{.pick =
                                   [pickFile](QWidget *context, std::vector<BackupInfo> backups) {
                                       return pickBackup(context, std::move(backups), pickFile);
                                   },
                               .askPassword = RestoreDialogs::system({}).askPassword,
                               .confirm = showRecoveryConfirm,
                               .authorize =
                                   [](QWidget *context, std::shared_ptr<BrokenDatabaseAdmins> admins) {
                                       return showAdminPin(context, std::move(admins),
                                                           RestoreFlow::authorizationMessage);
                                   },
                               .ownerSignIn = showOwnerSignIn,
                               .work = showRecoveryWork,
                               .tell = showRestoreNotice};
}

// Here adminPin is showAdminPin itself, so the caller supplies the message, unlike the authorize
// entry above.
BrokenDatabasePrompts BrokenDatabasePrompts::system()
{
    return BrokenDatabasePrompts{.adminPin = showAdminPin, .ownerSignIn = showOwnerSignIn};
}
