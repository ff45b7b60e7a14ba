/*
 * Builds dialog buttons that carry a yes or a no into their route, and reduces whatever a dialog
 * closed with to a plain bool.
 */
#include "ui/shell/shell_dialogs.h"

#include "ui/design/buttons/l_buttons.h"
#include "ui/design/overlay/l_overlay.h"

QWidget *answerButton(bool primary, const QString &key, const QString &label, const QString &keyHint,
                      QPointer<LRoute> route, bool answer)
{
    const auto close = [route = std::move(route), answer] {
        // The route is held weakly, so a press that arrives after it has gone does nothing.
        if (route) {
            route->close(answer);
        }
    };
    const std::optional<QString> hint = keyHint.isEmpty() ? std::nullopt : std::optional(keyHint);
    if (primary) {
        return new LPrimaryButton(
            LPrimaryButtonSpec{.key = key, .label = label, .onPressed = close, .keyHint = hint});
    }
    return new LSecondaryButton(
        LSecondaryButtonSpec{.key = key, .label = label, .onPressed = close, .keyHint = hint});
}

QCoro::Task<bool> askYes(QPointer<QWidget> place, LDialogBuilder builder)
{
    if (!place) {
        co_return false;
    }
    QCoro::Task<QVariant> dialog = showLDialogAsync(place, std::move(builder));
    const QVariant answer = co_await std::move(dialog);
    // A dialog closed without a value counts as no, and so does a yes whose place was destroyed
    // during the wait.
    co_return answer.isValid() && answer.toBool() && place;
}
