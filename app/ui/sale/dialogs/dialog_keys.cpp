/*
 * Listens to key presses across the whole application and passes them to one dialog's handler
 * while that dialog is visible and its route is on top. The handler's answer decides whether the
 * press stops here or travels on.
 */
#include "ui/sale/dialogs/dialog_keys.h"

#include "ui/design/overlay/l_overlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

DialogKeys::DialogKeys(QWidget &dialog, Handler handler)
    : QObject(&dialog)
    , _dialog(&dialog)
    , _handler(std::move(handler))
{
    qApp->installEventFilter(this);
}

DialogKeys::~DialogKeys()
{
    qApp->removeEventFilter(this);
}

bool DialogKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !_dialog || !_dialog->isVisible()) {
        return QObject::eventFilter(watched, event);
    }
    // One press reaches the filter once per widget it travels through: take it at the focused one.
    if (watched != QApplication::focusWidget() && QApplication::focusWidget() != nullptr) {
        return false;
    }
    const LRoute *route = LRoute::enclosing(_dialog);
    // With stacked dialogs, several filters see the same press; this test leaves it to the topmost
    // one.
    if (route == nullptr || !route->isTopmost() || route->isClosed()) {
        return false;
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    try {
        return _handler(key->key(), key->modifiers());
    } catch (const std::exception &error) {
        qWarning() << "dialog key:" << error.what();
        // Exceptions must not escape into Qt's event loop, so a failed press counts as handled.
        return true;
    }
}
