/*
 * Runs the dialogs around backups and the wiping of a register as coroutines that wait for a route
 * to close. The ones that ask build their content in a named builder, close the route with a value
 * and turn that value into a password, a yes or no, or nothing. runUnclosable works the other way
 * round: the task it runs beside the dialog closes the route with its result. State used by a
 * dialog's controls belongs to the route or sits in shared pointers, because the builder has
 * returned by the time they act. runOneAtATime guards a whole conversation with a shared flag.
 */
#include "ui/backups/backup_dialogs.h"

#include "services/detached_task.h"
#include "ui/backups/backup_screen_logic.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_switch_row.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_card.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"

#include <QFuture>
#include <QPointer>
#include <QProgressBar>
#include <QPromise>
#include <QVBoxLayout>
#include <qcoro/qcorofuture.h>

#include <memory>

namespace BackupDialogs {

namespace {

QVariant answerOf(bool yes)
{
    return QVariant(yes);
}

// Keeps three outcomes apart: yes, no, and a route closed without any value, which arrives as an
// invalid variant and becomes none.
std::optional<bool> boolAnswer(const QVariant &answer)
{
    if (!answer.isValid()) {
        return std::nullopt;
    }
    return answer.toBool();
}

LTextLabel *bullet(const QString &key, const QString &text)
{
    return cardText(key, QStringLiteral("•  ") + text);
}

// A label draws no line breaks: each paragraph of the result is a label of its own, the first
// keyed "wipe-done-text", the next ones "wipe-done-text-2" and on.
QList<QWidget *> paragraphs(const QString &text)
{
    QList<QWidget *> labels;
    // Splitting an empty text still gives one empty part, so the dialog gets at least one label.
    const QStringList parts = text.split(QStringLiteral("\n\n"));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString suffix = i == 0 ? QString() : QStringLiteral("-%1").arg(i + 1);
        labels.append(cardText(QStringLiteral("wipe-done-text") + suffix, parts.at(i)));
    }
    return labels;
}

} // namespace

// The switch shows what it is given: each change hands it the new value and this same action.
std::function<void(bool)> understandingSwitch(QPointer<LSwitchRow> row, std::shared_ptr<bool> understood,
                                              std::function<void()> refresh)
{
    // The flag is written before refresh runs, because refresh may lead to code that reads it, as
    // the footer of confirmWipe does. The row is a guarded pointer, so once the switch is gone
    // only the flag and the refresh are left to do.
    return [row, understood, refresh](bool on) {
        *understood = on;
        if (row) {
            // Starts from a copy of the present spec, so key and title survive when the spec is
            // replaced as a whole.
            LSwitchRowSpec spec = row->spec();
            spec.value = on;
            spec.onChanged = understandingSwitch(row, understood, refresh);
            row->setSpec(spec);
        }
        refresh();
    };
}

// Asks for a password typed twice and gives it back once BackupScreenRules accepts the pair, or
// none when the dialog ends without one.
QCoro::Task<std::optional<QString>> askNewPassword(QWidget *context)
{
    // Named before the wait: GCC 12 destroys a closure built inside a co_await expression twice.
    const LDialogBuilder builder = [](LRoute &route) -> QWidget * {
        // Turns null if the route is destroyed, so an action that comes late does nothing.
        QPointer<LRoute> shown(&route);
        // Both controllers are children of the route. The closures below hold them as plain
        // pointers after this builder has returned, so they need an owner that lives as long as
        // the dialog.
        auto *first = new LTextController({}, &route);
        auto *second = new LTextController({}, &route);
        auto *error = cardText(QStringLiteral("backup-password-error"), QString());
        error->setVisible(false);
        error->setStyleSheet(QStringLiteral("color: #C62828;"));
        // Enter in the second field and the footer button share this closure, so neither can skip
        // the check. A refusal shows its reason and leaves the dialog open with what was typed;
        // only an accepted pair closes the route, with the password as its value.
        const auto submit = [shown, first, second, error] {
            if (const std::optional<QString> refused =
                    BackupScreenRules::passwordError(first->text(), second->text())) {
                error->setText(*refused);
                error->setVisible(true);
                return;
            }
            if (shown) {
                shown->close(first->text());
            }
        };
        // No narrower column than the card's: the card is sized from the content's height at its
        // own width, and a narrower column wraps the help into more lines and squeezed the fields.
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(cardText(
            QStringLiteral("backup-password-help"),
            QStringLiteral(
                "El respaldo lleva los datos de tus clientes, así que va cifrado. Con esta contraseña "
                "se podrá abrir en otro equipo. Anótala: si se pierde, nadie puede recuperarla.")));
        column->addWidget(new LTextField({.fieldKey = QStringLiteral("backup-password"),
                                          .controller = first,
                                          .label = QStringLiteral("Contraseña"),
                                          .autofocus = true,
                                          .obscured = true}));
        column->addWidget(new LTextField({.fieldKey = QStringLiteral("backup-password-confirm"),
                                          .controller = second,
                                          .label = QStringLiteral("Repite la contraseña"),
                                          .onSubmitted = [submit](const QString &) { submit(); },
                                          .obscured = true}));
        column->addWidget(error);
        return new LDialog(
            {.key = QStringLiteral("backup-password-dialog"),
             .title = QStringLiteral("Contraseña del respaldo"),
             .tone = LTone::amber,
             .body = {content},
             .confirmFooter = LDialogConfirmFooter{.confirmKey = QStringLiteral("backup-password-ok"),
                                                   .confirmLabel = QStringLiteral("Continuar"),
                                                   .onConfirm = submit},
             .maxWidth = 560});
    };
    QCoro::Task<QVariant> showing = showLDialogAsync(context, builder);
    const QVariant answer = co_await std::move(showing);
    // Only a string is a password. An answer of another type, or none at all, means the dialog
    // ended without one.
    if (answer.typeId() != QMetaType::QString) {
        co_return std::nullopt;
    }
    co_return answer.toString();
}

namespace {

// Runs the task and closes the route with what it gave; the route may be gone by then only if
// the whole window went.
QCoro::Task<> runAndClose(QPointer<LRoute> route, std::function<QCoro::Task<QVariant>()> task)
{
    QVariant result;
    // An exception inside the task comes out at its co_await, so the block covers both starting it
    // and waiting for it. It is turned into a map with an "error" entry, because the route still
    // has to be closed: in a dialog without other ways out, the user would be left stuck.
    try {
        // The function stays in this coroutine's frame until the task ends, which a task made from
        // a capturing lambda needs.
        QCoro::Task<QVariant> running = task();
        result = co_await std::move(running);
    } catch (const std::exception &error) {
        result = QVariantMap{{QStringLiteral("error"), QString::fromUtf8(error.what())}};
    }
    if (route) {
        route->close(result);
    }
}

} // namespace

// Shows the built dialog, runs the task beside it and returns the task's result, which travels
// through the closing of the route. A caller should be ready for the map with "error" that
// runAndClose puts in place of a result when the task throws.
QCoro::Task<QVariant> runUnclosable(QWidget *context, std::function<QWidget *(LRoute &)> build,
                                    std::function<QCoro::Task<QVariant>()> task)
{
    // A QPromise cannot be copied, so a shared pointer lets the handler of the closed signal hold
    // it until it has delivered the result.
    auto answer = std::make_shared<QPromise<QVariant>>();
    QFuture<QVariant> closed = answer->future();
    answer->start();
    LOverlay *overlay = LOverlay::install(context->window());
    // Pushed straight on the overlay, without the Esc listener every other dialog gets, and with
    // a barrier that ignores taps: no caller may take a running recovery for a failed one.
    LRoute *route = overlay->push(build, withOpacity(LPalette::ink, LPalette::barrierOpacity), false);
    // Connected before the task is started. A task that finishes without waiting closes the route
    // at once, and a signal sent before this connection would be missed, leaving the wait below
    // without an end.
    QObject::connect(route, &LRoute::closed, route, [answer](const QVariant &result) {
        answer->addResult(result);
        answer->finish();
    });
    // Not awaited on purpose of the flow: dropping a QCoro task does not stop its coroutine, and
    // its end is seen through the future below.
    runAndClose(QPointer<LRoute>(route), std::move(task));
    const QVariant result = co_await closed;
    co_return result;
}

QCoro::Task<QVariant> runWorking(QWidget *context, std::function<QCoro::Task<QVariant>()> task)
{
    const auto build = [](LRoute &) -> QWidget * {
        auto *progress = new QProgressBar;
        progress->setObjectName(QStringLiteral("working-progress"));
        // Equal limits of zero make a QProgressBar show a busy indicator, for work whose length is
        // not known.
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        return new LDialog({.key = QStringLiteral("working-dialog"),
                            .title = QStringLiteral("Restaurando respaldo"),
                            .tone = LTone::amber,
                            .body = {progress, cardText(QStringLiteral("working-text"),
                                                        QStringLiteral("No apagues el equipo."))},
                            .maxWidth = 560,
                            .closable = false});
    };
    QCoro::Task<QVariant> running = runUnclosable(context, build, std::move(task));
    co_return co_await std::move(running);
}

QList<QWidget *> ProgressBody::widgets() const
{
    return {bar, phase, count, warning};
}

// Makes the parts without a parent; the body that takes them in becomes their owner. Phase and
// count start empty for the caller to fill. The names grow from the key, so "restore" gives
// "restore-bar", "restore-phase", "restore-count" and "restore-warning".
ProgressBody progressBody(const QString &key)
{
    auto *bar = new QProgressBar;
    bar->setObjectName(key + QStringLiteral("-bar"));
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    auto *phase = cardText(key + QStringLiteral("-phase"), QString());
    auto *count = new LTextLabel(
        QString(), LTextStyle{.size = 14, .weight = 400, .colour = QColor::fromRgba(LPalette::muted)});
    count->setObjectName(key + QStringLiteral("-count"));
    auto *warning =
        new LTextLabel(QStringLiteral("No apagues el equipo."),
                       LTextStyle{.size = 12, .weight = 400, .colour = QColor::fromRgba(LPalette::muted)});
    warning->setObjectName(key + QStringLiteral("-warning"));
    return ProgressBody{bar, phase, count, warning};
}

void showShare(QProgressBar *bar, qint64 done, qint64 total)
{
    // A total of zero or less means the size is not known, and the bar goes back to its busy
    // state; this also keeps the division from dividing by zero.
    if (total > 0) {
        // Thousandths: a register's log outgrows an int's range of steps.
        bar->setRange(0, 1000);
        // Multiplied before dividing, since integer division would drop the fraction: 512 of 2048
        // gives 512000 / 2048 = 250, while 512 / 2048 would give 0. The result stays within the
        // range as long as done lies between zero and total.
        bar->setValue(static_cast<int>(done * 1000 / total));
    } else {
        bar->setRange(0, 0);
    }
}

QList<QWidget *> keyedParagraphs(const QString &key, const QString &text)
{
    QList<QWidget *> body;
    const QStringList parts = text.split(QStringLiteral("\n\n"));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // Numbered from 1, the first label included, unlike in paragraphs: the key "notice" gives
        // "notice-text-1" and "notice-text-2".
        body.append(cardText(key + QStringLiteral("-text-%1").arg(i + 1), parts.at(i)));
    }
    return body;
}

// Shows a message and waits until it is closed. The texts are taken by value, so they stay valid
// across the wait even if the caller's own are gone.
QCoro::Task<> tell(QWidget *context, QString title, QString text, QString key)
{
    const LDialogBuilder builder = [title, text, key](LRoute &route) -> QWidget * {
        QPointer<LRoute> shown(&route);
        auto *understood = new LSecondaryButton(
            {.key = key + QStringLiteral("-ok"), .label = QStringLiteral("Entendido"), .onPressed = [shown] {
                 shown ? shown->close(true) : void();
             }});
        return new LDialog({.key = key,
                            .title = title,
                            .tone = LTone::amber,
                            .body = keyedParagraphs(key, text),
                            .actions = {understood}});
    };
    QCoro::Task<QVariant> showing = showLDialogAsync(context, builder);
    // The value the route closes with is not looked at: however the dialog ends, the caller goes
    // on.
    co_await std::move(showing);
}

QCoro::Task<> tellBeforeClosing(QWidget *context, QString title, QString text, QString key, QString closeKey)
{
    // The same dialog as tellBeforeGoingOn with a fixed button label. It closes nothing but the
    // dialog, so ending the program is up to the caller once this returns.
    QCoro::Task<> telling = tellBeforeGoingOn(context, std::move(title), std::move(text), std::move(key),
                                              std::move(closeKey), QStringLiteral("Cerrar Lumaro"));
    co_await std::move(telling);
}

QCoro::Task<> tellBeforeGoingOn(QWidget *context, QString title, QString text, QString key, QString buttonKey,
                                QString label)
{
    const LDialogBuilder builder = [title, text, key, buttonKey, label](LRoute &route) -> QWidget * {
        QPointer<LRoute> shown(&route);
        auto *close = new LPrimaryButton({.key = buttonKey,
                                          .label = label,
                                          .onPressed = [shown] { shown ? shown->close(true) : void(); },
                                          .autofocus = true});
        return new LDialog({.key = key,
                            .title = title,
                            .tone = LTone::amber,
                            .body = keyedParagraphs(key, text),
                            .actions = {close}});
    };
    QCoro::Task<QVariant> showing = showLDialogAsync(context, builder, false);
    co_await std::move(showing);
}

// Asks for the first confirmation of a wipe and deletes nothing itself. The button depends on two
// things, the switch and the typed word, and a change in either runs refresh on the footer.
QCoro::Task<std::optional<bool>> confirmWipe(QWidget *context)
{
    const LDialogBuilder builder = [](LRoute &route) -> QWidget * {
        QPointer<LRoute> shown(&route);
        auto *word = new LTextController({}, &route);
        // Written by the switch and read by canConfirm. It is shared because both closures are
        // used after this builder has returned.
        auto understood = std::make_shared<bool>(false);
        // The frame is made last, around the body; the body's controls reach it through this.
        auto frame = std::make_shared<QPointer<LDialog>>();
        // The outer shared pointer gives each copy of this closure the same slot, which is still
        // empty here and filled once the dialog exists. The inner guarded pointer turns null when
        // the dialog is destroyed, so refresh does nothing before or after its life.
        const auto refresh = [frame] {
            if (*frame) {
                (*frame)->refreshFooter();
            }
        };
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addWidget(bullet(
            QStringLiteral("wipe-what"),
            QStringLiteral("Se borran de este equipo: ventas y tickets, catálogo y precios, clientes y su "
                           "fiado, inventario, turnos y cortes, cajeros y sus PIN, ajustes del negocio y los "
                           "respaldos guardados aquí.")));
        column->addWidget(
            bullet(QStringLiteral("wipe-cloud"), QStringLiteral("Lo que ya subió a la nube no se borra.")));
        column->addWidget(
            bullet(QStringLiteral("wipe-undo"), QStringLiteral("Esto NO se puede deshacer desde aquí.")));
        auto *toggle =
            new LSwitchRow({.key = QStringLiteral("wipe-understood"),
                            .title = QStringLiteral("Entiendo que se pierde todo lo de esta caja")});
        // The action needs a pointer to the switch itself, so it can only be added once the switch
        // has been made.
        LSwitchRowSpec spec = toggle->spec();
        spec.onChanged = understandingSwitch(QPointer<LSwitchRow>(toggle), understood, refresh);
        toggle->setSpec(spec);
        column->addWidget(toggle);
        column->addWidget(
            cardText(QStringLiteral("wipe-word-label"), QStringLiteral("Escribe BORRAR para continuar:")));
        column->addWidget(new LTextField({.fieldKey = QStringLiteral("wipe-word"),
                                          .controller = word,
                                          .hint = QStringLiteral("BORRAR"),
                                          .autofocus = true,
                                          .onChanged = [refresh](const QString &) { refresh(); }}));
        auto *dialog =
            new LDialog({.key = QStringLiteral("wipe-confirm"),
                         .title = QStringLiteral("¿Borrar todo lo de esta caja?"),
                         .tone = LTone::amber,
                         .body = {body},
                         .confirmFooter = LDialogConfirmFooter{
                             .confirmKey = QStringLiteral("wipe-continue"),
                             .confirmLabel = QStringLiteral("Continuar"),
                             .onConfirm = [shown] { shown ? shown->close(answerOf(true)) : void(); },
                             .cancelKey = QStringLiteral("wipe-cancel"),
                             .onCancel = [shown] { shown ? shown->close(answerOf(false)) : void(); },
                             .canConfirm =
                                 [understood, word] {
                                     // Reads flag and text at the moment it is called, so it
                                     // judges what is on screen then and not what was there when
                                     // the dialog was built.
                                     return BackupScreenRules::confirmWipeReady(*understood, word->text());
                                 }}});
        *frame = dialog;
        return dialog;
    };
    QCoro::Task<QVariant> showing = showLDialogAsync(context, builder, false);
    const QVariant answer = co_await std::move(showing);
    co_return boolAnswer(answer);
}

// Asks for the second confirmation of a wipe, with a longer phrase to type. Here the button is
// switched by replacing its spec, as it is an ordinary action and not part of a confirm footer.
QCoro::Task<std::optional<bool>> lastChanceWipe(QWidget *context)
{
    const LDialogBuilder builder = [](LRoute &route) -> QWidget * {
        QPointer<LRoute> shown(&route);
        auto *word = new LTextController({}, &route);
        auto *confirm = new LSecondaryButton({.key = QStringLiteral("wipe-final"),
                                              .label = QStringLiteral("Borrar y empezar de cero"),
                                              .danger = true});
        // Decides the button's action anew from the typed text. Until lastWipeReady accepts it the
        // action is an empty function, so a press has nothing to run, and deleting a letter takes
        // the action away again.
        const auto arm = [confirm, word, shown] {
            LSecondaryButtonSpec spec = confirm->spec();
            spec.onPressed =
                BackupScreenRules::lastWipeReady(word->text())
                    ? std::function<void()>([shown] { shown ? shown->close(answerOf(true)) : void(); })
                    : std::function<void()>();
            confirm->setSpec(spec);
        };
        // Run once before anything is typed, so the starting state comes from the same rule as the
        // later ones.
        arm();
        auto *cancel =
            new LSecondaryButton({.key = QStringLiteral("wipe-last-cancel"),
                                  .label = QStringLiteral("Cancelar"),
                                  .onPressed = [shown] { shown ? shown->close(answerOf(false)) : void(); }});
        return new LDialog(
            {.key = QStringLiteral("wipe-last"),
             .title = QStringLiteral("Última confirmación"),
             .tone = LTone::amber,
             .body = {cardText(QStringLiteral("wipe-last-text"),
                               QStringLiteral("Al aceptar, Lumaro borra los datos y se cierra.")),
                      cardText(QStringLiteral("wipe-last-label"), QStringLiteral("Escribe BORRAR TODO:")),
                      new LTextField({.fieldKey = QStringLiteral("wipe-word-final"),
                                      .controller = word,
                                      .hint = QStringLiteral("BORRAR TODO"),
                                      .autofocus = true,
                                      .onChanged = [arm](const QString &) { arm(); }})},
             .actions = {cancel, confirm}});
    };
    QCoro::Task<QVariant> showing = showLDialogAsync(context, builder, false);
    const QVariant answer = co_await std::move(showing);
    // Cancelling gives false and a route closed without a value gives none, so a caller must go
    // ahead on true alone; testing only that the optional holds a value would take a cancel for a
    // yes.
    co_return boolAnswer(answer);
}

// Shows how the wipe ended and returns when the dialog is closed. Blank lines in the text separate
// its paragraphs, each of which becomes its own label.
QCoro::Task<> showWipeResult(QWidget *context, QString title, QString text)
{
    const LDialogBuilder builder = [title, text](LRoute &route) -> QWidget * {
        QPointer<LRoute> shown(&route);
        auto *close = new LPrimaryButton({.key = QStringLiteral("wipe-close"),
                                          .label = QStringLiteral("Cerrar Lumaro"),
                                          .onPressed = [shown] { shown ? shown->close(true) : void(); },
                                          .autofocus = true});
        return new LDialog({.key = QStringLiteral("wipe-done"),
                            .title = title,
                            .tone = LTone::amber,
                            .body = paragraphs(text),
                            .actions = {close}});
    };
    QCoro::Task<QVariant> showing = showLDialogAsync(context, builder, false);
    co_await std::move(showing);
}

void runOneAtATime(const std::shared_ptr<bool> &running, std::function<QCoro::Task<>()> conversation,
                   const QString &name)
{
    // A request made while a conversation with the same flag is open is dropped, not queued, so a
    // second press on the same action opens no second dialog. Actions that must exclude each other
    // have to share one flag.
    if (*running) {
        return;
    }
    *running = true;
    // Flag and conversation are passed as parameters and not captured. The captures of a coroutine
    // lambda live in the closure object, here a temporary that is gone after this statement, while
    // parameters are kept in the coroutine's own frame.
    runDetached(
        [](std::shared_ptr<bool> flag, std::function<QCoro::Task<>()> talk) -> QCoro::Task<> {
            // Clears the flag from a destructor, so it is released when the conversation throws as
            // well as when it ends normally. Otherwise one failure would block the action from
            // then on.
            struct Ended
            {
                std::shared_ptr<bool> flag;
                ~Ended() { *flag = false; }
            } ended{flag};
            // The function object stays in this frame until the conversation is over, so whatever
            // its lambda captured is still there after each wait.
            QCoro::Task<> talking = talk();
            co_await std::move(talking);
        }(running, std::move(conversation)),
        name);
}

} // namespace BackupDialogs
