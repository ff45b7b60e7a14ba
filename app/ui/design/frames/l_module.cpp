/*
 * Provides a marker widget that descendants find by climbing their parents, and a row of
 * selectable items inside a horizontal scroll area. The row keeps its items, current value and
 * callback, and builds a new track of item widgets from them on construction and on each
 * setCurrent. A tap just calls the callback; the highlight moves when the owner answers with
 * setCurrent.
 */
#include "ui/design/frames/l_module.h"

#include "ui/design/buttons/l_tap.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/frames/l_wrap.h"
#include "ui/design/tokens/l_paint.h"
#include "ui/design/tokens/l_text_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

LModuleScope::LModuleScope(QWidget *child, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("modulo-pestana"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child != nullptr) {
        layout->addWidget(child);
    }
}

bool LModuleScope::inTab(const QWidget *place)
{
    // The climb starts at the parent, so a scope does not count as inside itself; a null place
    // gives false.
    for (const QWidget *widget = place != nullptr ? place->parentWidget() : nullptr; widget != nullptr;
         widget = widget->parentWidget()) {
        if (qobject_cast<const LModuleScope *>(widget) != nullptr) {
            return true;
        }
    }
    return false;
}

namespace {

// These belong together: an item of 34 plus an inset of 3 above and below fills the track's 40.
constexpr qreal trackHeight = 40;
constexpr qreal trackInset = 3;
constexpr qreal itemHeight = 34;
constexpr qreal itemSide = 14;

LTextStyle itemLabel(bool selected)
{
    return {.size = 13,
            .weight = selected ? 700 : 600,
            .colour = QColor::fromRgba(selected ? LPalette::ink : LPalette::muted)};
}

class SubNavItem final : public LTapSurface
{
public:
    SubNavItem(const LSubNavItem &item, bool selected, std::function<void()> onTap, QWidget *parent)
        : LTapSurface(parent)
        , _label(item.label)
        , _selected(selected)
    {
        setObjectName(item.key);
        setAction(std::move(onTap));
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    bool isSelectedItem() const { return _selected; }

    QSize sizeHint() const override
    {
        // Measured in the weight the label is drawn with and rounded up so the text is not cut: a
        // label 50.2 wide gives 50.2 + 28 = 78.2, so 79.
        return {int(std::ceil(naturalTextWidth(_label, itemLabel(_selected)) + 2 * itemSide)),
                int(itemHeight)};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (_selected) {
            paintShadow(painter, QRectF(rect()), 8, 8, {QColor::fromRgba(0x14000000), 1, 3});
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(LPalette::surface));
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        const LTextStyle style = itemLabel(_selected);
        const qreal line = style.lineBox();
        paintText(painter, QRectF(0, (height() - line) / 2, width(), line), _label, style, 1,
                  Qt::AlignHCenter);
    }

private:
    QString _label;
    bool _selected;
};

// The grey rounded track behind the items.
class SubNavTrack final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(0xFFE9EDF3));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

} // namespace

LSubNav::LSubNav(QList<LSubNavItem> items, QVariant current, std::function<void(const QVariant &)> onChange,
                 QWidget *parent)
    : QWidget(parent)
    , _items(std::move(items))
    , _current(std::move(current))
    , _onChange(std::move(onChange))
    , _scroll(new LScrollArea(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lBareScroll(_scroll);
    // Needed before a size is asked for, since both sizeHint and resizeEvent read the track.
    rebuild();
}

void LSubNav::setCurrent(const QVariant &current)
{
    _current = current;
    rebuild();
}

void LSubNav::rebuild()
{
    // Read before the swap, because a new widget puts the bar back to 0; set again once the track
    // has its width, which decides how far the bar can go.
    const int scrolled = _scroll->horizontalScrollBar()->value();
    _track = new SubNavTrack;
    auto *row = new QHBoxLayout(_track);
    const int inset = int(trackInset);
    row->setContentsMargins(inset, inset, inset, inset);
    row->setSpacing(0);
    for (const LSubNavItem &item : std::as_const(_items)) {
        std::function<void()> tap;
        if (_onChange) {
            // The value is copied into the tap, so it does not depend on the list entry it came
            // from.
            tap = [this, value = item.value] { _onChange(value); };
        }
        // Selection is by equal value: two items sharing one would both be highlighted.
        row->addWidget(new SubNavItem(item, item.value == _current, tap, _track));
    }
    // The old track may hold the item whose tap led here: it goes later, not now.
    lDiscard(_scroll->takeWidget());
    _scroll->setWidget(_track);
    // The scroll area fills what it holds; the track paints its own rounded shape.
    _track->setAutoFillBackground(false);
    _track->resize(_track->sizeHint().width(), int(trackHeight));
    _scroll->horizontalScrollBar()->setValue(scrolled);
    // The selected label is bolder, so a new selection can change the row's width.
    updateGeometry();
}

QSize LSubNav::sizeHint() const
{
    return {_track->sizeHint().width(), int(trackHeight)};
}

QSize LSubNav::minimumSizeHint() const
{
    // No minimum width: a narrow parent may squeeze the row below its items' width, and it then
    // scrolls.
    return {0, int(trackHeight)};
}

void LSubNav::resizeEvent(QResizeEvent *)
{
    // The track is as wide as its items and stands at the left; what does not fit scrolls.
    _scroll->setGeometry(0, 0, std::min(width(), _track->sizeHint().width()), int(trackHeight));
}
