#include "ui/shell/module_frame.h"

#include "ui/design/overlay/l_focus_hold.h"
#include "ui/design/tokens/l_focus_keep.h"

#include <QKeyEvent>
#include <QTimer>
#include <QVBoxLayout>

ModuleFrame::ModuleFrame(QWidget *page, std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , _page(page)
    , _close(std::move(close))
{
    setObjectName(QStringLiteral("module-frame"));
    lHoldKeysOffTheTabChain(this);
    LFocusHold::markScope(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
}

bool ModuleFrame::refusesClose() const
{
    return _page->property("refusesClose").toBool();
}

bool ModuleFrame::requestClose()
{
    if (refusesClose()) {
        return false;
    }
    if (_close) {
        _close();
    }
    return true;
}

void ModuleFrame::keyPressEvent(QKeyEvent *event)
{
    if (_closesOnKeys && event->modifiers() == Qt::NoModifier
        && (event->key() == Qt::Key_Escape || event->key() == Qt::Key_F1)) {
        requestClose();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ModuleFrame::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The frame holds the keys as it opens, so the section's stack does not hand them to the first
    // control it finds (often the way back); Tab then starts at the page's first stop.
    if (focusWidget() == nullptr || !isAncestorOf(focusWidget())) {
        setFocus(Qt::OtherFocusReason);
    }
    // After the page's own widgets settle: one of them may ask for the focus as it is shown.
    QTimer::singleShot(0, this, [this] {
        if (focusWidget() == nullptr || !isAncestorOf(focusWidget())) {
            setFocus(Qt::OtherFocusReason);
        }
    });
}

bool ModuleFrame::focusNextPrevChild(bool next)
{
    return lFocusNextInLayoutOrder(this, next) || QWidget::focusNextPrevChild(next);
}
