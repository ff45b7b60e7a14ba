/*
 * Breaks a layout's items into lines and supplies helpers for emptying layouts, discarding widgets
 * and asking for heights. The private flow pass serves heightForWidth, lineCount and setGeometry,
 * and only the last lets it move items, so a measured height matches the placement at the same
 * width. The size hints are computed apart from it, without wrapping. Clearing a layout goes
 * through lDiscard, so widgets outlive the call while layout items are deleted at once.
 */
#include "ui/design/frames/l_wrap.h"

#include <QScrollArea>
#include <QWidget>

#include <cmath>

LWrapLayout::LWrapLayout(qreal spacing, qreal runSpacing, QWidget *parent)
    : QLayout(parent)
    , _spacing(spacing)
    , _runSpacing(runSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

LWrapLayout::~LWrapLayout()
{
    // A layout owns its items, and QLayout does not delete them for a subclass. Deleting an item
    // leaves its widget alive; takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0)) {
        delete item;
    }
}

void LWrapLayout::setAlignEnd(bool alignEnd)
{
    _alignEnd = alignEnd;
    // Asks Qt for a new layout pass, which moves the items. The line breaks do not depend on the
    // alignment.
    invalidate();
}

void LWrapLayout::addItem(QLayoutItem *item)
{
    _items.append(item);
}

QLayoutItem *LWrapLayout::itemAt(int index) const
{
    // Qt walks a layout by index until it gets null, so an index out of range must return null.
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem *LWrapLayout::takeAt(int index)
{
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

int LWrapLayout::heightForWidth(int width) const
{
    return flow(QRect(0, 0, width, 0), false);
}

QSize LWrapLayout::sizeHint() const
{
    // One line of everything.
    qreal width = 0;
    int height = 0;
    int shown = 0;
    for (QLayoutItem *item : _items) {
        if (item->isEmpty()) {
            continue;
        }
        // Spacing counts only between visible items: widths 50 and 60 with spacing 8 give 118,
        // whatever hidden items stand between them.
        width += item->sizeHint().width() + (shown > 0 ? _spacing : 0);
        height = std::max(height, item->sizeHint().height());
        ++shown;
    }
    return {int(std::ceil(width)), height};
}

// The smallest box that holds any single item, as if each stood on a line of its own; the height
// of several lines comes from heightForWidth.
QSize LWrapLayout::minimumSize() const
{
    QSize size;
    for (QLayoutItem *item : _items) {
        if (!item->isEmpty()) {
            size = size.expandedTo(item->minimumSize());
        }
    }
    return size;
}

void LWrapLayout::setGeometry(const QRect &rect)
{
    // The base call records the rectangle that geometry() returns.
    QLayout::setGeometry(rect);
    flow(rect, true);
}

int LWrapLayout::lineCount(int width) const
{
    int lines = 0;
    flow(QRect(0, 0, width, 0), false, &lines);
    return lines;
}

// Groups the visible items into lines first, then walks the lines for positions and height. Only
// the left, top and width of rect matter; its height is ignored. lines may be null.
int LWrapLayout::flow(const QRect &rect, bool apply, int *lines) const
{
    struct Placed
    {
        QLayoutItem *item;
        QSize size;
    };
    QList<QList<Placed>> runs;
    QList<Placed> run;
    qreal runWidth = 0;
    for (QLayoutItem *item : _items) {
        if (item->isEmpty()) {
            continue;
        }
        QSize size = item->sizeHint();
        // An item wider than the line is narrowed to it but keeps the height of its size hint.
        size.setWidth(std::min(size.width(), rect.width()));
        // With width 100, spacing 10 and items of 40, 40 and 30, the second item brings the line
        // to 90 and the third would need 130, so it starts a new line. Exactly 100 would still
        // fit. The first item of a line is never pushed on, so no line is empty.
        const qreal needed = run.isEmpty() ? size.width() : runWidth + _spacing + size.width();
        if (!run.isEmpty() && needed > rect.width()) {
            runs.append(run);
            run.clear();
            runWidth = 0;
        }
        runWidth = run.isEmpty() ? size.width() : runWidth + _spacing + size.width();
        run.append({item, size});
    }
    if (!run.isEmpty()) {
        runs.append(run);
    }
    qreal y = rect.top();
    for (int r = 0; r < runs.size(); ++r) {
        const QList<Placed> &line = runs.at(r);
        int height = 0;
        qreal width = 0;
        for (const Placed &placed : line) {
            height = std::max(height, placed.size.height());
            width += placed.size.width();
        }
        width += _spacing * static_cast<qreal>(line.size() - 1);
        if (apply) {
            qreal x = _alignEnd ? rect.right() + 1 - width : rect.left();
            for (const Placed &placed : line) {
                const qreal top = y + (height - placed.size.height()) / 2.0;
                placed.item->setGeometry(QRect(int(std::round(x)), int(std::round(top)), placed.size.width(),
                                               placed.size.height()));
                x += placed.size.width() + _spacing;
            }
        }
        // Run spacing goes between lines only, not after the last.
        y += height + (r + 1 < runs.size() ? _runSpacing : 0);
    }
    if (lines != nullptr) {
        *lines = int(runs.size());
    }
    return int(std::ceil(y - rect.top()));
}

void lClearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            lDiscard(widget);
        } else if (QLayout *inner = item->layout()) {
            lClearLayout(inner);
        }
        // For a nested layout the item is the layout object itself, so this deletes it after it
        // has been emptied. A spacer has neither widget nor layout and is simply deleted.
        delete item;
    }
}

void lBareScroll(QScrollArea *scroll)
{
    // The controls inside take the keyboard and scroll themselves into view; the bare area would
    // only be a Tab stop that shows nothing.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
}

void lDiscard(QWidget *control)
{
    if (control == nullptr) {
        return;
    }
    control->hide();
    control->setObjectName(QString());
    // findChildren searches at every depth, so nested controls lose their names as well.
    for (QObject *child : control->findChildren<QObject *>()) {
        child->setObjectName(QString());
    }
    control->deleteLater();
}

int lLayoutHeightForWidth(const QLayout *layout, int width)
{
    if (layout == nullptr) {
        return 0;
    }
    return layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                       : layout->totalSizeHint().height();
}
