#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class LRoute;
class LSwitchRow;
class LTextLabel;
class QProgressBar;
class QWidget;

// The dialogs of the backups screen. Each answers once it closes; none means closed with Esc or
// its close control.
namespace BackupDialogs {

// The action of an "I understand" switch: keeps `understood`, redraws the switch with the new
// value (handing it this same action) and calls `refresh`.
std::function<void(bool)> understandingSwitch(QPointer<LSwitchRow> row, std::shared_ptr<bool> understood,
                                              std::function<void()> refresh);

// The password of a backup meant for another computer, exactly as typed; none when cancelled.
QCoro::Task<std::optional<QString>> askNewPassword(QWidget *context);

// Runs the task the moment the dialog opens and closes with its result, or with the error's
// message (a QString in an "error" map) when it failed. Until then nothing closes it: not Esc,
// not a tap outside, and it has no close control.
QCoro::Task<QVariant> runWorking(QWidget *context, std::function<QCoro::Task<QVariant>()> task);
// The same with a dialog of the caller's making.
QCoro::Task<QVariant> runUnclosable(QWidget *context, std::function<QWidget *(LRoute &)> build,
                                    std::function<QCoro::Task<QVariant>()> task);

// The body of a dialog that shows long work going on: a bar (turning until a share is known), the
// phase, a muted count and "No apagues el equipo.", keyed `key`-bar, -phase, -count and -warning.
struct ProgressBody
{
    QProgressBar *bar;
    LTextLabel *phase;
    LTextLabel *count;
    LTextLabel *warning;

    QList<QWidget *> widgets() const;
};
ProgressBody progressBody(const QString &key);
// Fills the bar by the share done; with no total it turns.
void showShare(QProgressBar *bar, qint64 done, qint64 total);

// A label draws no line breaks: one label per paragraph of the text, keyed `key`-text-1, -2, …
QList<QWidget *> keyedParagraphs(const QString &key, const QString &text);

// A notice with "Entendido", one text per paragraph (keyed `key`-text-1, -2, …); returns once it
// is closed in any way.
QCoro::Task<> tell(QWidget *context, QString title, QString text, QString key);
// The last word before the program ends: "Cerrar Lumaro" (keyed `closeKey`) is its only way out.
QCoro::Task<> tellBeforeClosing(QWidget *context, QString title, QString text, QString key, QString closeKey);
// The same with a button that says what follows (`label`, keyed `buttonKey`).
QCoro::Task<> tellBeforeGoingOn(QWidget *context, QString title, QString text, QString key, QString buttonKey,
                                QString label);

// The first wipe confirmation: a switch and the word BORRAR.
QCoro::Task<std::optional<bool>> confirmWipe(QWidget *context);
// The last one: the words BORRAR TODO.
QCoro::Task<std::optional<bool>> lastChanceWipe(QWidget *context);
// The outcome of a wipe; returns once it is closed by its button, Esc or its close control.
QCoro::Task<> showWipeResult(QWidget *context, QString title, QString text);

// Starts a conversation of a start-up button unless one is already under way: the Enter that
// closes one of its dialogs can land on the button behind it, and a second restore must not
// start over the first.
void runOneAtATime(const std::shared_ptr<bool> &running, std::function<QCoro::Task<>()> conversation,
                   const QString &name);

} // namespace BackupDialogs
