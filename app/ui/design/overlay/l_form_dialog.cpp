/*
 * Ties a form's fields to the strings its logic keeps and to the route that takes its result.
 * Typing goes through a controller into the bound string, then may clear the error shown under the
 * one error field. The frame makes this widget the body of a dialog and hands the confirm action
 * to both the footer and the form keys.
 */
#include "ui/design/overlay/l_form_dialog.h"

#include "ui/design/fields/l_input_decoration.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_form_keys.h"
#include "ui/design/overlay/l_overlay.h"

#include <QVBoxLayout>

LFormDialog::LFormDialog(const QString &key, LRoute &route)
    : _route(&route)
    , _column(new QVBoxLayout(this))
{
    setObjectName(key);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(12);
}

LTextController *LFormDialog::bind(QString &text)
{
    auto *made = new LTextController(text, this);
    // The string is held by reference, so it must outlive this form.
    connect(made, &LTextController::changed, this, [made, &text] { text = made->text(); });
    return made;
}

LTextField *LFormDialog::errorField(LTextFieldSpec spec, QString &text, std::function<bool()> clearError)
{
    spec.controller = bind(text);
    // Connected after bind's own handler, which Qt therefore runs first: clearError already sees
    // the new text.
    connect(spec.controller, &LTextController::changed, this, [this, clearError = std::move(clearError)] {
        if (clearError()) {
            showError(std::nullopt);
        }
    });
    _errorSpec = spec;
    _errorSpec.controller = nullptr;
    _errorField = new LTextField(spec);
    return _errorField;
}

void LFormDialog::showError(const std::optional<QString> &error)
{
    // A form that never called errorField has nowhere to show an error.
    if (_errorField == nullptr) {
        return;
    }
    LTextFieldSpec spec = _errorSpec;
    spec.error = error;
    _errorField->decorated()->setDecoration(textFieldDecoration(spec));
}

bool LFormDialog::open() const
{
    return _route && !_route->isClosed();
}

void LFormDialog::closeWith(const QVariant &result)
{
    if (open()) {
        _route->close(result);
    }
}

QWidget *LFormDialog::frame(LDialogSpec spec, LDialogConfirmFooter footer)
{
    spec.body = {this};
    if (!footer.confirmHint) {
        footer.confirmHint = QStringLiteral("F12");
    }
    // Copied before the footer is moved from, as the form keys need the action too.
    std::function<void()> primary = footer.onConfirm;
    spec.confirmFooter = std::move(footer);
    auto *dialog = new LDialog(std::move(spec));
    // Typed work is never thrown away by an Enter on Cancel, and F12 saves from anywhere in it.
    new LFormKeys(*dialog, std::move(primary));
    return dialog;
}
