/*
 * Widens the focused control's rectangle to take in neighbouring texts, bounded by the Tab stops
 * around it, and scrolls to the result if it fits.
 */
#include "ui/design/frames/l_scroll_area.h"

#include "ui/design/tokens/l_focus_keep.h"

void LScrollArea::followFocus(QWidget *focused)
{
    QWidget *page = widget();
    ensureWidgetVisible(focused);
    const QRect held(focused->mapTo(page, QPoint()), focused->size());
    int top = 0;
    int bottom = page->height();
    for (QWidget *stop : lTabStopsInLayoutOrder(page)) {
        if (stop == focused || stop->isAncestorOf(focused) || focused->isAncestorOf(stop)) {
            continue;
        }
        const QRect at(stop->mapTo(page, QPoint()), stop->size());
        // Any stop above rules out the texts before the focused control; with none, top stays 0.
        if (at.bottom() < held.top()) {
            top = held.top();
        }
        if (at.top() > held.bottom()) {
            bottom = std::min(bottom, at.top());
        }
    }
    const QRect span(held.left(), top, held.width(), bottom - top);
    // Too tall a span is dropped, and the first ensureWidgetVisible stands.
    if (span.height() <= viewport()->height()) {
        ensureVisible(span.center().x(), span.center().y(), span.width() / 2, span.height() / 2);
    }
}
