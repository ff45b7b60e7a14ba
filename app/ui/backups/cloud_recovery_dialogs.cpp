/*
 * Provides the dialogs of a cloud recovery: the question before it starts, the progress dialog
 * that runs the work, the question about missing operations, and the closing messages. They are
 * handed out together as a set of functions. While the work runs, its callbacks, the Cancel button
 * and the progress dialog share one `ProgressLabels`, which also carries the stop request. The
 * work's report or exception travels in a separate shared outcome, read once the dialog has
 * finished.
 */
#include "ui/backups/backup_dialogs.h"
#include "ui/backups/cloud_recovery_flow.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/frames/l_card.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_text_label.h"

#include <QPointer>
#include <QProgressBar>

#include <memory>

namespace {

// An amber question that only its buttons answer: `key` + "-recover" says yes, `key` + "-cancel" no.
QCoro::Task<bool> askBeforeRecovering(QWidget *context, QString key, QString title, QString text,
                                      QString confirmLabel)
{
    // Captures copies, because the builder and the button handlers must not depend on this
    // function's parameters.
    const LDialogBuilder builder = [key, title, text, confirmLabel](LRoute &route) -> QWidget * {
        // Watched through a QPointer: a button handler that fires after the route is destroyed
        // does nothing instead of touching a dead object.
        QPointer<LRoute> shown(&route);
        return new LDialog({.key = key,
                            .title = title,
                            .tone = LTone::amber,
                            .body = BackupDialogs::keyedParagraphs(key, text),
                            .confirmFooter = LDialogConfirmFooter{
                                .confirmKey = key + QStringLiteral("-recover"),
                                .confirmLabel = confirmLabel,
                                .onConfirm = [shown] { shown ? shown->close(true) : void(); },
                                .cancelKey = key + QStringLiteral("-cancel"),
                                .onCancel = [shown] { shown ? shown->close(false) : void(); }}});
    };
    QCoro::Task<QVariant> showing = showLDialogAsync(context, builder, false);
    const QVariant answer = co_await std::move(showing);
    // A dialog that ends without an answer yields an invalid QVariant and counts as no.
    co_return answer.isValid() && answer.toBool();
}

QCoro::Task<bool> confirmCloudRecovery(QWidget *context, RecoveryReplaces replaced)
{
    QCoro::Task<bool> asking = askBeforeRecovering(
        context, QStringLiteral("cloud-confirm"), QStringLiteral("¿Recuperar la caja desde la nube?"),
        CloudRecoveryTexts::confirmText(replaced), QStringLiteral("Recuperar"));
    co_return co_await std::move(asking);
}

// Holes in the server's log of the register: the owner may rebuild without them.
QCoro::Task<bool> askToRebuildWithoutMissing(QWidget *context, QString text)
{
    QCoro::Task<bool> asking =
        askBeforeRecovering(context, QStringLiteral("cloud-missing"),
                            QStringLiteral("Al servidor le faltan operaciones de esta caja"), std::move(text),
                            QStringLiteral("Recuperar de todos modos"));
    co_return co_await std::move(asking);
}

// The labels the progress reports redraw.
struct ProgressLabels
{
    // The dialog's widgets can be destroyed while a callback still holds this struct. These
    // pointers then turn null, which is why each one is tested before use.
    QPointer<QProgressBar> bar;
    QPointer<LTextLabel> phase;
    QPointer<LTextLabel> count;
    QPointer<LSecondaryButton> cancel;
    // Created with the struct, so each run has its own stop. The work receives this same object,
    // which is how a press on Cancel reaches it.
    CloudRecoveryStop stop = std::make_shared<RecoveryStop>();
};

void showProgress(const ProgressLabels &labels, const std::optional<CloudRecoveryProgress> &progress)
{
    // A report that arrives after Cancel must not overwrite "Cancelando…".
    if (labels.stop->isRequested()) {
        return;
    }
    if (labels.phase) {
        labels.phase->setText(CloudRecoveryTexts::phaseText(progress));
    }
    if (labels.count) {
        labels.count->setText(CloudRecoveryTexts::countText(progress));
    }
    // The bar moves only when there is a total to measure against: 250 events of 1000 are passed
    // on as such, while a total of 0 leaves the bar as it was.
    if (labels.bar && progress && progress->total > 0) {
        BackupDialogs::showShare(labels.bar, progress->events, progress->total);
    }
}

// The owner may stop a recovery that takes too long; it ends with nothing replaced, a wait on the
// server at once.
void stopRecovery(const std::shared_ptr<ProgressLabels> &labels)
{
    if (labels->phase) {
        labels->phase->setText(QStringLiteral("Cancelando…"));
    }
    if (labels->cancel) {
        // Without `onPressed` the button is disabled, so the stop is requested from here once.
        LSecondaryButtonSpec spec = labels->cancel->spec();
        spec.onPressed = {};
        labels->cancel->setSpec(spec);
    }
    // Last: the wait it ends may close this dialog.
    labels->stop->request();
}

// A free function, not a lambda: the failure is caught in a frame that outlives every wait.
QCoro::Task<QVariant>
runReporting(CloudRecoveryWork work, std::shared_ptr<ProgressLabels> labels,
             std::shared_ptr<std::variant<CloudRecoveryReport, std::exception_ptr>> outcome)
{
    // Holds its own reference to the labels, so a report can still arrive safely after the
    // dialog's widgets are gone.
    const CloudRecoveryProgressCallback onProgress = [labels](const CloudRecoveryProgress &progress) {
        showProgress(*labels, progress);
    };
    // Covers both the call to `work` and the wait for it. Any exception is stored in the outcome
    // rather than thrown through the dialog, so the task ends normally either way.
    try {
        QCoro::Task<CloudRecoveryReport> running = work(onProgress, labels->stop);
        *outcome = co_await std::move(running);
    } catch (...) {
        *outcome = std::current_exception();
    }
    // Only marks the end of the work; the caller ignores this value and reads the outcome.
    co_return QVariant(true);
}

// Gives back either the report or the exception as a value, and leaves it to the caller to tell
// them apart. A cancelled run takes this same path: it returns once the work has ended.
QCoro::Task<std::variant<CloudRecoveryReport, std::exception_ptr>> runCloudProgress(QWidget *context,
                                                                                    CloudRecoveryWork work)
{
    auto labels = std::make_shared<ProgressLabels>();
    const auto build = [labels](LRoute &) -> QWidget * {
        const BackupDialogs::ProgressBody body =
            BackupDialogs::progressBody(QStringLiteral("cloud-progress"));
        // The button's handler owns a reference to the labels, but the labels only watch the
        // button, so the two do not keep each other alive.
        auto *cancel = new LSecondaryButton({.key = QStringLiteral("cloud-progress-cancel"),
                                             .label = QStringLiteral("Cancelar"),
                                             .onPressed = [labels] { stopRecovery(labels); }});
        labels->bar = body.bar;
        labels->phase = body.phase;
        labels->count = body.count;
        labels->cancel = cancel;
        // Fills in the texts for a run that has no progress yet, so the dialog does not wait for
        // the first report. It has to follow the assignments above, since unset labels are
        // skipped.
        showProgress(*labels, std::nullopt);
        return new LDialog({.key = QStringLiteral("cloud-progress"),
                            .title = QStringLiteral("Recuperando desde la nube"),
                            .tone = LTone::amber,
                            .body = body.widgets(),
                            .actions = {cancel},
                            .closable = false});
    };
    // The outcome stays here; the dialog only says that the work ended.
    auto outcome = std::make_shared<std::variant<CloudRecoveryReport, std::exception_ptr>>();
    // The arguments are copied into the coroutine's own frame, so the run does not rely on this
    // lambda's captures once it has been started.
    const std::function<QCoro::Task<QVariant>()> task = [work, labels, outcome] {
        return runReporting(work, labels, outcome);
    };
    QCoro::Task<QVariant> running = BackupDialogs::runUnclosable(context, build, task);
    // The outcome is complete only after this wait; read earlier, it would still hold an empty
    // default report.
    co_await std::move(running);
    co_return std::move(*outcome);
}

QCoro::Task<> showCloudDone(QWidget *context, QString text)
{
    QCoro::Task<> showing = BackupDialogs::tellBeforeClosing(
        context, QStringLiteral("Caja recuperada desde la nube"), std::move(text),
        QStringLiteral("cloud-done"), QStringLiteral("cloud-done-close"));
    co_await std::move(showing);
}

QCoro::Task<> showCloudFailed(QWidget *context, QString text)
{
    QCoro::Task<> telling = BackupDialogs::tell(context, QStringLiteral("No se pudo recuperar"),
                                                std::move(text), QStringLiteral("cloud-failed"));
    co_await std::move(telling);
}

} // namespace

CloudRecoveryDialogs CloudRecoveryDialogs::system()
{
    // Plain functions with no captured state: the set can be copied freely, and every call brings
    // its own `context` widget.
    return CloudRecoveryDialogs{.confirm = confirmCloudRecovery,
                                .progress = runCloudProgress,
                                .done = showCloudDone,
                                .failed = showCloudFailed,
                                .acceptMissing = askToRebuildWithoutMissing};
}
