/*
 * Draws selectable cards and sets them out in rows of equal cells. A card paints itself wholly
 * from its spec, and a click changes nothing by itself: it calls the tap action, and the selection
 * moves when a new spec is set. The grid measures and places its children through one routine, so
 * the height it promises matches the rows it lays out. For arrow keys a card asks its parent grid
 * for the neighbour and gives it the focus.
 */
#include "ui/design/frames/l_boot.h"
#include "ui/design/tokens/l_focus_ring.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"

#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr QRgb optionBorder = 0xFFCCD4E0;
constexpr QRgb selectedTint = 0xFFEAF2FF;
// Height of the card alone; the control is 82 high, with 3 of halo margin above and below.
constexpr qreal optionHeight = 76;

} // namespace

LBootOption::LBootOption(LBootOptionSpec spec, QWidget *parent)
    : QAbstractButton(parent)
{
    // Checkable so that the button's checked state can report the selection. With nextCheckState
    // empty a click does not toggle it; setSpec does.
    setCheckable(true);
    setAttribute(Qt::WA_Hover);
    // The design's focus ring stands on the card itself, inside the halo's margin, which the grid
    // lets hang outside it; the card draws no ring of its own.
    LFocusRing::setInset(this, haloMargin);
    LFocusRing::setRadius(this, 10);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_spec.onTap) {
            // Runs a copy, because the action may call setSpec on this card, which replaces the
            // stored function while it is still running.
            const std::function<void()> tap = _spec.onTap;
            tap();
        }
    });
    setSpec(std::move(spec));
}

// Replaces the whole state of the card and repaints it. Setting the checked state emits no click,
// so the tap action cannot be set off from here.
void LBootOption::setSpec(LBootOptionSpec spec)
{
    _spec = std::move(spec);
    setObjectName(_spec.key);
    setText(_spec.title);
    setAccessibleName(_spec.title);
    setChecked(_spec.selected);
    // A card without a tap action is disabled: it takes no clicks, and the grid's arrow keys do
    // not lead to it.
    setEnabled(bool(_spec.onTap));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    update();
}

// Arrows move the focus without selecting the card they reach. When the grid offers no neighbour,
// or the card stands outside a grid, the button's own key handling takes over, as it does for
// other keys.
void LBootOption::keyPressEvent(QKeyEvent *event)
{
    if (const auto *grid = qobject_cast<const LBootGrid *>(parentWidget())) {
        if (QWidget *next = grid->neighbour(this, event->key())) {
            next->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    QAbstractButton::keyPressEvent(event);
}

QRectF LBootOption::cardRect() const
{
    return QRectF(rect()).adjusted(haloMargin, haloMargin, -haloMargin, -haloMargin);
}

QSize LBootOption::sizeHint() const
{
    return {320 + 2 * haloMargin, int(optionHeight) + 2 * haloMargin};
}

QSize LBootOption::minimumSizeHint() const
{
    return {160 + 2 * haloMargin, int(optionHeight) + 2 * haloMargin};
}

// Paints from back to front: halo, card, press veil, tile, texts, mark. In a control 326 wide the
// card runs from 3 to 323, the tile from 17 to 57 and the mark starts at 289, which leaves the
// texts 208 from x 69.
void LBootOption::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    const bool selected = _spec.selected;
    const QColor accent = QColor::fromRgba(LPalette::accent);
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(selectedTint));
        // Fills the whole control; the white card painted over it leaves a rim of 3. The radius
        // grows by the same 3 so that both curves stay parallel.
        painter.drawRoundedRect(card.adjusted(-haloMargin, -haloMargin, haloMargin, haloMargin),
                                10 + haloMargin, 10 + haloMargin);
    }
    painter.setPen(QPen(selected ? accent : QColor::fromRgba(optionBorder), 1));
    painter.setBrush(Qt::white);
    // Half a pixel inwards, so that the 1 px border falls on whole pixels instead of blurring
    // across two.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(LPalette::ink, 0.06));
        painter.drawRoundedRect(card, 10, 10);
    }
    const QRectF tile(card.left() + 14, card.center().y() - 20, 40, 40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(selected ? selectedTint : LPalette::quietFill));
    painter.drawRoundedRect(tile, 9, 9);
    // A code takes the tile before an icon does; with neither, the tile stays empty.
    if (_spec.code) {
        const LTextStyle code{.size = 12,
                              .weight = 700,
                              .colour = selected ? accent : QColor::fromRgba(LPalette::ink),
                              .lineHeight = 1.0,
                              .letterSpacing = 0,
                              .figures = LFigures::proportional,
                              .mono = true};
        const qreal box = code.lineBox();
        paintText(painter, QRectF(tile.left(), tile.center().y() - box / 2, tile.width(), box), *_spec.code,
                  code, 1, Qt::AlignHCenter);
    } else if (!_spec.icon.isEmpty()) {
        paintLineIcon(painter, QRectF(tile.center().x() - 10, tile.center().y() - 10, 20, 20), _spec.icon,
                      selected ? accent : QColor::fromRgba(LPalette::secondaryText), 1.8);
    }
    const QRectF mark(card.right() - 14 - 20, card.center().y() - 10, 20, 20);
    const qreal textLeft = tile.right() + 12;
    const qreal textWidth = mark.left() - 12 - textLeft;
    const LTextStyle title{.size = 14, .weight = 700};
    const LTextStyle subtitle{
        .size = 12, .weight = 400, .colour = QColor::fromRgba(LPalette::muted), .lineHeight = 1.3};
    // The subtitle is laid out before anything is drawn, since its wrapped height decides where
    // the centred block of title and subtitle begins. Painting must use the same width and line
    // limit, or the block would sit off centre.
    qreal textHeight = title.lineBox();
    LTextLayout sub;
    if (_spec.subtitle) {
        sub = layoutText(*_spec.subtitle, subtitle, textWidth, std::max(1, _spec.subtitleLines));
        textHeight += sub.size.height();
    }
    const qreal top = card.center().y() - textHeight / 2;
    paintText(painter, QRectF(textLeft, top, textWidth, title.lineBox()), _spec.title, title, 1);
    if (_spec.subtitle) {
        paintText(painter, QRectF(textLeft, top + title.lineBox(), textWidth, sub.size.height()),
                  *_spec.subtitle, subtitle, std::max(1, _spec.subtitleLines));
    }
    // Radius 10 on a box of 20 makes a circle, 6 a rounded square. The inset of 0.75 is half the
    // stroke, keeping the line inside the box.
    const qreal radius = _spec.circularMark ? 10 : 6;
    painter.setPen(QPen(selected ? accent : QColor::fromRgba(optionBorder), 1.5));
    painter.setBrush(selected ? accent : QColor(Qt::transparent));
    painter.drawRoundedRect(mark.adjusted(0.75, 0.75, -0.75, -0.75), radius - 0.75, radius - 0.75);
    if (selected) {
        paintLineIcon(painter, QRectF(mark.center().x() - 6.5, mark.center().y() - 6.5, 13, 13),
                      LIcons::check(), Qt::white, 3);
    }
}

// At least one column is kept, since the count is a divisor and the step of the row loop. The
// cards must live as long as the grid, which holds plain pointers to them.
LBootGrid::LBootGrid(const QList<QWidget *> &children, int columns, qreal spacing, QWidget *parent)
    : QWidget(parent)
    , _children(children)
    , _columns(std::max(1, columns))
    , _spacing(spacing)
{
    for (QWidget *child : _children) {
        child->setParent(this);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int LBootGrid::columnsFor(int width) const
{
    return LBreakpoints::bootGridUsesColumns(width) ? _columns : 1;
}

// What remains after the gaps, shared equally: 520 in two columns with spacing 10 gives (520 - 10)
// / 2 = 255.
qreal LBootGrid::cellWidth(int width) const
{
    const int columns = columnsFor(width);
    return (width - (columns - 1) * _spacing) / columns;
}

// Walks the rows and returns their total height, moving the children only when apply is set. Two
// rows of cards give 76 + 10 + 76 = 162: the gap added after the last row is taken off again, and
// an empty grid gives 0.
int LBootGrid::place(int width, bool apply)
{
    const int columns = columnsFor(width);
    const qreal cell = cellWidth(width);
    qreal y = 0;
    for (int start = 0; start < _children.size(); start += columns) {
        qreal rowHeight = 0;
        for (int i = start; i < std::min<int>(start + columns, int(_children.size())); ++i) {
            QWidget *child = _children.at(i);
            // Option cards draw their halo in a margin of their own; the grid counts the cards.
            const int halo = qobject_cast<LBootOption *>(child) != nullptr ? LBootOption::haloMargin : 0;
            const qreal childWidth = cell + 2 * halo;
            const int h = child->hasHeightForWidth() ? child->heightForWidth(int(childWidth))
                                                     : child->sizeHint().height();
            if (apply) {
                // The halo hangs out of the cell on both sides. With cells of 255 the second
                // card's control starts at 265 - 3 = 262 and is 261 wide, so the card itself fills
                // its cell exactly.
                const qreal x = (i - start) * (cell + _spacing) - halo;
                child->setGeometry(QRectF(x, y - halo, childWidth, h).toRect());
            }
            rowHeight = std::max<qreal>(rowHeight, h - 2 * halo);
        }
        y += rowHeight + _spacing;
    }
    return int(std::ceil(std::max<qreal>(0, y - _spacing)));
}

// Works with the column count at the present width, so the same key can lead elsewhere after a
// resize. A target that is disabled, hidden or takes no focus gives none; the search does not go
// on past it.
QWidget *LBootGrid::neighbour(const QWidget *card, int key) const
{
    const auto index = static_cast<int>(_children.indexOf(const_cast<QWidget *>(card)));
    if (index < 0) {
        return nullptr;
    }
    const int columns = columnsFor(width());
    const auto count = static_cast<int>(_children.size());
    const int column = index % columns;
    // Index of the last row's first card. With five cards in two columns it is 4: Down from card 3
    // aims at 5 and is held to 4, while from card 4 there is no row below.
    const int lastRowStart = (count - 1) / columns * columns;
    int target = -1;
    switch (key) {
    case Qt::Key_Left:
        target = column > 0 ? index - 1 : -1;
        break;
    case Qt::Key_Right:
        target = column < columns - 1 && index + 1 < count ? index + 1 : -1;
        break;
    case Qt::Key_Up:
        // Negative in the first row, which the range check below turns into none.
        target = index - columns;
        break;
    case Qt::Key_Down:
        target = index < lastRowStart ? std::min(index + columns, count - 1) : -1;
        break;
    default:
        break;
    }
    if (target < 0 || target >= count) {
        return nullptr;
    }
    QWidget *next = _children.at(target);
    return next->isEnabled() && next->isVisible() && next->focusPolicy() != Qt::NoFocus ? next : nullptr;
}

// 520 is the width from which the columns are used, so the preferred size shows the full grid.
QSize LBootGrid::sizeHint() const
{
    return {520, heightForWidth(520)};
}

// At 160 the cards stand in one column, so this height is that of the whole stack.
QSize LBootGrid::minimumSizeHint() const
{
    return {160, heightForWidth(160)};
}

int LBootGrid::heightForWidth(int width) const
{
    // The cast holds because place moves nothing when apply is false.
    return const_cast<LBootGrid *>(this)->place(width, false);
}

void LBootGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(width(), true);
}
