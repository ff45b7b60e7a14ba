/*
 * Watches the application's key presses and runs a form's primary action on F12 or on Enter in a
 * text field. Each press passes a chain of checks: the form is visible, the focus is inside it, no
 * other layer is on top, and the key is plain. Returning true consumes the press; false lets it go
 * on to the focused control.
 */
#include "ui/design/overlay/l_form_keys.h"

#include "ui/design/overlay/l_focus_hold.h"
#include "ui/design/overlay/l_overlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

LFormKeys::LFormKeys(QWidget &form, std::function<void()> primary)
    : QObject(&form)
    , _form(&form)
    , _primary(std::move(primary))
{
    qApp->installEventFilter(this);
}

LFormKeys::~LFormKeys()
{
    qApp->removeEventFilter(this);
}

namespace {

const char *const ownEnter = "lFormOwnEnter";

bool keepsItsEnter(const QWidget *focus, const QWidget *form)
{
    // Walks up from the focus, so a mark on a compound field also covers the editor inside it. A
    // mark on the form itself is not looked at.
    for (const QWidget *widget = focus; widget != nullptr && widget != form;
         widget = widget->parentWidget()) {
        if (widget->property(ownEnter).toBool()) {
            return true;
        }
    }
    return false;
}

} // namespace

void LFormKeys::keepEnterIn(QWidget *field)
{
    field->setProperty(ownEnter, true);
}

bool LFormKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !_form || !_form->isVisible() || !_primary) {
        return false;
    }
    // One press reaches the filter once per widget it travels through: take it at the focused one.
    QWidget *focus = QApplication::focusWidget();
    if (focus == nullptr || watched != focus || (focus != _form && !_form->isAncestorOf(focus))) {
        return false;
    }
    if (const LOverlay *overlay = LOverlay::of(_form); overlay != nullptr) {
        if (const LRoute *top = overlay->topmost(); top != nullptr && !top->isAncestorOf(_form)) {
            return false;
        }
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    // The keypad flag is ignored so that the keypad's Enter counts, and repeats are left out so
    // that a held key runs the action once.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat()) {
        return false;
    }
    if (key->key() == Qt::Key_F12) {
        _primary();
        return true;
    }
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) {
        return false;
    }
    // Swallowed here, before the control can act on it.
    if (LFocusHold::isLeaving(focus)) {
        return true;
    }
    if (!LFocusHold::takesText(focus) || keepsItsEnter(focus, _form)) {
        return false;
    }
    _primary();
    return true;
}
