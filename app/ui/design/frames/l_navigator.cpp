/*
 * Keeps a list of close guards in step with the stacked pages: push adds to both, maybePop takes
 * the last of both. The lookups climb the parent chain from a given widget.
 */
#include "ui/design/frames/l_navigator.h"

LNavigator::LNavigator(QWidget *parent)
    : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("navegador"));
}

void LNavigator::push(QWidget *page, std::function<bool()> mayClose)
{
    // Stored even when empty, so the last guard is the top page's.
    _guards.append(std::move(mayClose));
    addWidget(page);
    setCurrentWidget(page);
}

bool LNavigator::maybePop()
{
    if (!canPop()) {
        return false;
    }
    const std::function<bool()> &guard = _guards.last();
    // Asked before anything changes, so a refusal leaves page and guard in place.
    if (guard && !guard()) {
        return false;
    }
    _guards.removeLast();
    QWidget *page = widget(count() - 1);
    removeWidget(page);
    setCurrentIndex(count() - 1);
    // Deleted later, since the call may come from a control on this very page.
    page->deleteLater();
    return true;
}

bool LNavigator::isAboveFirst(const QWidget *place) const
{
    for (const QWidget *widget = place; widget != nullptr; widget = widget->parentWidget()) {
        if (widget->parentWidget() == this) {
            return indexOf(const_cast<QWidget *>(widget)) > 0;
        }
    }
    return false;
}

LNavigator *LNavigator::of(const QWidget *place)
{
    for (QWidget *widget = place != nullptr ? place->parentWidget() : nullptr; widget != nullptr;
         widget = widget->parentWidget()) {
        if (auto *navigator = qobject_cast<LNavigator *>(widget)) {
            return navigator;
        }
    }
    return nullptr;
}
