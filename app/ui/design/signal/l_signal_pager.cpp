/*
 * Draws a pager bar and drives a list that is cut into pages by height. The list works out its
 * pages from the item heights, builds widgets for the shown page only, places them by hand and
 * passes the range and page numbers to the pager. A press in the pager comes back through onPage,
 * which stores the page and lays the list out again. The pager holds no page state beyond its
 * spec, and each new spec rebuilds its whole row.
 */
#include "ui/design/signal/l_signal_pager.h"

#include "ui/design/buttons/l_tap.h"
#include "ui/design/frames/l_wrap.h"
#include "ui/design/signal/l_signal.h"
#include "ui/design/tokens/l_focus_keep.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_window_watch.h"
#include "ui/line_icon/line_icon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

// Keeps the first page, the last, and the current one with its neighbours, and turns each run left
// out into a single -1. Page 5 of 12 gives 0, -1, 4, 5, 6, -1, 11; up to seven pages are listed in
// full.
QList<int> pagerEntries(int page, int pages)
{
    QList<int> entries;
    for (int i = 0; i < pages; ++i) {
        if (pages <= 7 || i == 0 || i == pages - 1 || std::abs(i - page) <= 1) {
            entries << i;
        } else if (!entries.isEmpty() && entries.last() != -1) {
            entries << -1;
        }
    }
    return entries;
}

QString pagerRangeText(int first, int last, int total)
{
    if (total == 0) {
        return QStringLiteral("0 de 0");
    }
    return QStringLiteral("%1–%2 de %3").arg(first).arg(last).arg(total);
}

namespace {

// A square pager button: an arrow, or a page number.
class PagerButton final : public LTapSurface
{
public:
    PagerButton(int side, QWidget *parent)
        : LTapSurface(parent)
        , _side(side)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QString glyph{};
    QString number{};
    bool current = false;
    // Cleared for the page numbers, so they keep full opacity even while disabled.
    bool dimWhenDisabled = true;

    QSize sizeHint() const override { return {_side, _side}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled() && dimWhenDisabled) {
            painter.setOpacity(0.3);
        }
        painter.setPen(Qt::NoPen);
        if (current) {
            painter.setBrush(QColor::fromRgba(LPalette::navy));
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        } else if (isEnabled() && isHovered()) {
            painter.setBrush(QColor::fromRgba(LPalette::quietFill));
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        // A glyph takes precedence: the number is not drawn when one is set.
        if (!glyph.isEmpty()) {
            const qreal side = 18;
            paintLineIcon(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side), glyph,
                          QColor::fromRgba(LPalette::secondaryText), sIconStroke);
            return;
        }
        const LTextStyle style{.size = 13,
                               .weight = 600,
                               .colour =
                                   QColor::fromRgba(current ? LPalette::surface : LPalette::secondaryText),
                               .figures = LFigures::tabular};
        const qreal line = style.lineBox();
        paintText(painter, QRectF(0, (height() - line) / 2, width(), line), number, style, 1,
                  Qt::AlignHCenter);
    }

private:
    int _side;
};

} // namespace

SPager::SPager(SPagerSpec spec, QWidget *parent)
    : QWidget(parent)
    , _spec(std::move(spec))
    , _row(new QHBoxLayout(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The 6 above and 5 below are the 11 that barHeight adds to the control height; change them
    // together.
    _row->setContentsMargins(12, 6, 8, 5);
    _row->setSpacing(0);
    new LWindowWatch(this, [this] { rebuild(); });
}

int SPager::barHeight(const QWidget *place)
{
    return SDense::of(place).control() + 11;
}

void SPager::setSpec(SPagerSpec spec)
{
    _spec = std::move(spec);
    rebuild();
}

// Discards the whole row and makes it again from _spec for the current width. The focus keeper is
// created before the old buttons go, and its restore comes last, when the new arrows exist.
void SPager::rebuild()
{
    // Turning the page by keys keeps the focus on the arrow pressed (on the other one at the end).
    const LFocusKeep keep(this);
    // takeAt hands over the layout item but not its widget, so both are disposed of; spacing items
    // have no widget.
    while (QLayoutItem *item = _row->takeAt(0)) {
        if (item->widget() != nullptr) {
            lDiscard(item->widget());
        }
        delete item;
    }
    const SDense dense = SDense::of(this);
    const int side = dense.control();
    _phone = dense.phone();
    auto *range = new LTextLabel(
        pagerRangeText(_spec.first, _spec.last, _spec.total),
        {.size = 12.5, .colour = QColor::fromRgba(LPalette::secondaryText), .figures = LFigures::tabular});
    range->setObjectName(QStringLiteral("tabla-rango"));
    range->setMaxLines(1);
    // Ignoring its own width hint lets the range give way to the buttons in a narrow bar.
    range->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _row->addWidget(range, 1, Qt::AlignVCenter);
    // The page is captured by value for each button, while onPage is read at the press; with no
    // onPage the press does nothing.
    const auto choose = [this](int page) {
        return [this, page] {
            if (_spec.onPage) {
                _spec.onPage(page);
            }
        };
    };
    auto *previous = new PagerButton(side, this);
    previous->setObjectName(QStringLiteral("pagina-anterior"));
    previous->setToolTip(QStringLiteral("Página anterior"));
    previous->glyph = LIcons::chevronLeft();
    // The arrows are the keyboard's way through the pages; the numbers are for the pointer.
    previous->setFocusPolicy(Qt::TabFocus);
    // At page 0 there is nothing to go back to, so the arrow gets no action; the next arrow does
    // the same at pages - 1.
    if (_spec.page > 0) {
        previous->setAction(choose(_spec.page - 1));
    }
    _row->addWidget(previous);
    if (!_phone) {
        _row->addSpacing(6);
        bool firstEntry = true;
        for (const int entry : pagerEntries(_spec.page, _spec.pages)) {
            if (!firstEntry) {
                _row->addSpacing(2);
            }
            firstEntry = false;
            if (entry < 0) {
                auto *gap = new LTextLabel(QStringLiteral("…"),
                                           {.size = 13, .colour = QColor::fromRgba(LPalette::muted)});
                gap->setMaxLines(1);
                gap->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
                _row->addWidget(gap, 0, Qt::AlignVCenter);
                continue;
            }
            auto *number = new PagerButton(side, this);
            // Entries count from 0 while names and texts count from 1, so entry 0 becomes
            // pagina-1.
            number->setObjectName(QStringLiteral("pagina-%1").arg(entry + 1));
            number->number = QString::number(entry + 1);
            number->current = entry == _spec.page;
            number->dimWhenDisabled = false;
            if (!number->current) {
                number->setAction(choose(entry));
            }
            _row->addWidget(number);
        }
        _row->addSpacing(6);
    }
    auto *next = new PagerButton(side, this);
    next->setObjectName(QStringLiteral("pagina-siguiente"));
    next->setToolTip(QStringLiteral("Página siguiente"));
    next->glyph = LIcons::chevronRight();
    next->setFocusPolicy(Qt::TabFocus);
    if (_spec.page < _spec.pages - 1) {
        next->setAction(choose(_spec.page + 1));
    }
    _row->addWidget(next);
    updateGeometry();
    // A layout shows what it is given on the next turn of the event loop; a hidden arrow takes no
    // focus.
    if (isVisible()) {
        previous->show();
        next->show();
    }
    keep.restore({QStringLiteral("pagina-siguiente"), QStringLiteral("pagina-anterior")});
}

QSize SPager::sizeHint() const
{
    return {QWidget::sizeHint().width(), barHeight(this)};
}

QSize SPager::minimumSizeHint() const
{
    return {0, barHeight(this)};
}

void SPager::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath bar;
    const qreal r = _spec.bottomRadius;
    const QRectF box(rect());
    // Qt measures arc angles counter-clockwise from three o'clock, so each sweep of -90 turns
    // clockwise: right side to bottom, then bottom to left side. The upper corners stay square.
    if (r > 0) {
        bar.moveTo(box.topLeft());
        bar.lineTo(box.topRight());
        bar.lineTo(box.right(), box.bottom() - r);
        bar.arcTo(QRectF(box.right() - 2 * r, box.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
        bar.lineTo(box.left() + r, box.bottom());
        bar.arcTo(QRectF(box.left(), box.bottom() - 2 * r, 2 * r, 2 * r), 270, -90);
        bar.closeSubpath();
    } else {
        bar.addRect(box);
    }
    painter.fillPath(bar, QColor::fromRgba(0xFFFBFCFE));
    painter.fillRect(QRectF(0, 0, width(), 1), QColor::fromRgba(LPalette::line));
}

// Fills each page in order and starts a new one when the next item would overflow it. With 100
// available and three heights of 40, items 0 and 1 share a page and item 2 gets the next. An item
// taller than the page stands alone on one, and a count of 0 still gives one empty page.
QList<QList<int>> SPagedList::pagesFor(int count, const std::function<qreal(int)> &heightOf, qreal available)
{
    QList<QList<int>> pages{{}};
    qreal running = 0;
    for (int i = 0; i < count; ++i) {
        const qreal height = heightOf ? heightOf(i) : 0;
        if (running + height > available && !pages.last().isEmpty()) {
            pages.append(QList<int>());
            running = 0;
        }
        pages.last().append(i);
        running += height;
    }
    return pages;
}

SPagedList::SPagedList(SPagedListSpec spec, QWidget *parent)
    : QWidget(parent)
    , _spec(std::move(spec))
    , _items(new QWidget(this))
    , _pager(new SPager({}, this))
{
    new LWindowWatch(this, [this] { relayout(); });
}

void SPagedList::setSpec(SPagedListSpec spec)
{
    _spec = std::move(spec);
    // New items can have the same indexes as the old ones, and relayout compares only indexes, so
    // clearing the flag is what forces new widgets.
    _built = false;
    relayout();
}

void SPagedList::resizeEvent(QResizeEvent *)
{
    relayout();
}

void SPagedList::relayout()
{
    const int bar = SPager::barHeight(this);
    const qreal available = height() - bar;
    const QList<QList<int>> pages = pagesFor(_spec.count, _spec.heightOf, available);
    // _page itself is left as it was: if it is 4 and three pages remain, index 2 is shown, and
    // page 4 comes back once there are enough pages again.
    const int shownPage = std::clamp(_page, 0, int(pages.size()) - 1);
    const QList<int> &shown = pages.at(shownPage);
    _items->setGeometry(0, 0, width(), std::max(0, int(available)));
    // A resize that leaves the same items on the page keeps their widgets and only moves them.
    if (!_built || shown != _shown) {
        for (QWidget *old : _items->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            lDiscard(old);
        }
        _shown = shown;
        _built = true;
        if (_spec.count == 0) {
            if (_spec.empty) {
                QWidget *empty = _spec.empty();
                empty->setParent(_items);
                empty->show();
            }
        } else {
            for (const int index : shown) {
                // With a count above 0, itemBuilder and heightOf must both be set, as relayout
                // calls them without a check.
                QWidget *item = _spec.itemBuilder(index);
                item->setParent(_items);
                // setParent leaves a widget hidden, and the placing loop skips hidden children, so
                // an item not shown here would get no geometry.
                item->show();
            }
        }
    }
    // Items stack from the top at the heights they promised; what does not fit is cut off.
    const QList<QWidget *> children = _items->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    qreal y = 0;
    int placed = 0;
    for (QWidget *child : children) {
        if (child->isHidden()) {
            continue;
        }
        if (_spec.count == 0) {
            const QSize natural = child->sizeHint();
            child->setGeometry((width() - natural.width()) / 2, int((available - natural.height()) / 2),
                               natural.width(), natural.height());
            continue;
        }
        // An index is used up only by a visible child, which keeps placed in step with _shown.
        const qreal height = _spec.heightOf(_shown.at(placed++));
        // y keeps its fraction and is rounded only for placing, so errors do not add up: heights
        // of 20.5 start at 0, 21 and 41.
        child->setGeometry(0, int(std::round(y)), width(), int(std::round(height)));
        y += height;
    }
    // Turns indexes from 0 into a range counted from 1: items 10 to 19 read as 11 and 20, an empty
    // page as 0 and 0.
    const int first = shown.isEmpty() ? 0 : shown.first() + 1;
    const int last = shown.isEmpty() ? 0 : shown.last() + 1;
    _pager->setSpec({.first = first,
                     .last = last,
                     .total = _spec.count,
                     .page = shownPage,
                     .pages = int(pages.size()),
                     .onPage = [this](int page) {
                         _page = page;
                         relayout();
                     }});
    _pager->setGeometry(0, height() - bar, width(), bar);
}
