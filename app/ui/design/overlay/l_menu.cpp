/*
 * Shows a menu anchored to a widget, as a layer pushed on the window's overlay. The controller
 * owns the opening and closing: it pushes a route whose content is a layer over the window, and
 * that layer holds a panel, a scroll area and the caller's content. The layer gathers the
 * focusable entries for the arrow keys and works out the panel's place again whenever sizes
 * change. The button at the end uses the same controller to list its items, and each item closes
 * the menu before its action runs.
 */
#include "ui/design/overlay/l_menu.h"

#include "ui/design/buttons/l_button_base.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_paint.h"
#include "ui/line_icon/line_icon.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

LShadow shadowFor(const LMenuStyle &style)
{
    // Both lengths follow the elevation: 8 gives 4 and 12.
    return {style.shadowColour, style.elevation / 2, style.elevation * 1.5};
}

// The menu's frame; it keeps taps on itself so they never reach the barrier.
class MenuPanel final : public QWidget
{
public:
    MenuPanel(const LMenuStyle &style, QWidget *parent)
        : QWidget(parent)
        , _style(style)
    {
        setObjectName(QStringLiteral("menu-panel"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side, so the one-pixel border is drawn whole inside the widget
        // instead of being cut at its edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(_style.border ? QPen(*_style.border, 1) : Qt::NoPen);
        painter.setBrush(_style.fill);
        painter.drawRoundedRect(box, _style.radius, _style.radius);
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

private:
    LMenuStyle _style;
};

// Covers the window without drawing; it places the menu by its anchor and paints its shadow.
class MenuLayer final : public QWidget
{
public:
    MenuLayer(QWidget *anchor, QWidget *content, const LMenuStyle &style, const LMenuPlacement &placement,
              QWidget *parent)
        : QWidget(parent)
        , _anchor(anchor)
        , _style(style)
        , _placement(placement)
        , _panel(new MenuPanel(style, this))
        , _scroll(new LScrollArea(_panel))
    {
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setWidgetResizable(true);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->viewport()->setAutoFillBackground(false);
        _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        _scroll->setWidget(content);
        // Must come after setWidget, which turns the content's background filling on and would
        // hide the panel's fill.
        content->setAutoFillBackground(false);
        content->installEventFilter(this);
        // Gathered once, here: a control added to the content later takes no part in the arrow
        // keys. Watching each entry lets the layer see its arrows before the entry does.
        for (QWidget *entry : content->findChildren<QWidget *>()) {
            if (entry->focusPolicy() & Qt::TabFocus) {
                _entries.emplace_back(entry);
                entry->installEventFilter(this);
            }
        }
        auto *layout = new QVBoxLayout(_panel);
        const int inset = int(std::round(style.inset));
        layout->setContentsMargins(inset, inset, inset, inset);
        layout->addWidget(_scroll);
    }

    QWidget *panel() const { return _panel; }

    // The keyboard works the menu as it works any anchored menu: the first entry that can be
    // pressed takes the focus, the arrows move between entries and Enter presses one.
    void focusFirstEntry()
    {
        for (QWidget *entry : _entries) {
            if (entry && entry->isEnabled() && entry->isVisibleTo(this)) {
                entry->setFocus(Qt::PopupFocusReason);
                return;
            }
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The content itself is watched only for its layout, so its own key presses pass
        // untouched.
        if (event->type() == QEvent::KeyPress && watched != _scroll->widget()) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Down || key == Qt::Key_Up) {
                stepFocus(static_cast<QWidget *>(watched), key == Qt::Key_Down ? 1 : -1);
                return true;
            }
        }
        // A menu whose content changes while it is open takes its new size.
        if (watched == _scroll->widget() && event->type() == QEvent::LayoutRequest) {
            // Queued so that the content has dealt with its layout request before it is measured.
            // With the layer as context, the call is dropped if the layer is gone by then.
            QMetaObject::invokeMethod(
                this, [this] { place(); }, Qt::QueuedConnection);
        }
        return false;
    }
    void resizeEvent(QResizeEvent *) override { place(); }
    void showEvent(QShowEvent *) override { place(); }
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest) {
            place();
        }
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintShadow(painter, _panel->geometry(), _style.radius, _style.radius, shadowFor(_style));
    }

private:
    // Moves the focus to the next usable entry in the given direction, past disabled, hidden or
    // deleted ones, and wraps at both ends. With no entries the loop never runs, so there is no
    // division by zero.
    void stepFocus(QWidget *from, int step)
    {
        const auto count = static_cast<int>(_entries.size());
        int at = 0;
        while (at < count && _entries[static_cast<size_t>(at)] != from) {
            ++at;
        }
        for (int tried = 1; tried <= count; ++tried) {
            // The second modulo keeps the index positive, as C++ gives a negative remainder for a
            // negative number: from entry 0 of 3 going up, -1 % 3 is -1, then (-1 + 3) % 3 is 2.
            QWidget *next = _entries[static_cast<size_t>(((at + step * tried) % count + count) % count)];
            if (next && next->isEnabled() && next->isVisibleTo(this)) {
                next->setFocus(Qt::TabFocusReason);
                return;
            }
        }
    }

    // Sizes the panel from its content, then places it below the anchor, or above when only that
    // fits, and keeps it 8 pixels from the layer's edges. It may run any number of times, since it
    // starts from the current sizes each time.
    void place()
    {
        QWidget *content = _scroll->widget();
        if (content == nullptr) {
            return;
        }
        const qreal inset = _style.inset;
        const qreal width = _placement.width.value_or(content->sizeHint().width() + 2 * inset);
        const int contentWidth = int(std::round(width - 2 * inset));
        // Content that wraps must be measured at the width it will really get, without the insets.
        const int natural = content->hasHeightForWidth() ? content->heightForWidth(contentWidth)
                                                         : content->sizeHint().height();
        qreal height = natural + 2 * inset;
        if (_placement.maxHeight) {
            // maxHeight limits the content alone, so the insets are added on top of it. Content
            // taller than the panel scrolls.
            height = std::min(height, *_placement.maxHeight + 2 * inset);
        }
        height = std::min<qreal>(height, this->height() - 16);
        QRectF anchor;
        if (_anchor) {
            // The anchor and the layer sit in different branches of the window, so the anchor's
            // corner is taken to window coordinates and then to the layer's. If the anchor has
            // been destroyed, the empty rectangle leaves the offset measured from the layer's
            // origin.
            anchor = QRectF(_anchor->mapTo(window(), QPoint(0, 0)), QSizeF(_anchor->size()));
            anchor.translate(-mapTo(window(), QPoint(0, 0)));
        }
        const qreal x0 = (_placement.fromAnchorEnd ? anchor.right() : anchor.left()) + _placement.offset.x();
        qreal y0 = anchor.bottom() + _placement.offset.y();
        // Goes above only when there is too little room below and enough above. In a layer 600
        // high, with an anchor from 500 to 536, an offset of 6 and a menu 212 high, below would
        // end at 754, past 592, so the top becomes 500 - 6 - 212 = 282.
        if (y0 + height > this->height() - 8 && anchor.top() - _placement.offset.y() - height >= 8) {
            y0 = anchor.top() - _placement.offset.y() - height;
        }
        // The upper bound is never let under 8, as std::clamp needs its bounds in order. A menu
        // too wide for the layer therefore starts at 8 and runs over on the right.
        const qreal x = std::clamp<qreal>(x0, 8, std::max<qreal>(8, this->width() - width - 8));
        const qreal y = std::clamp<qreal>(y0, 8, std::max<qreal>(8, this->height() - height - 8));
        _panel->setGeometry(QRectF(x, y, width, height).toAlignedRect());
        // The shadow is painted by the layer, outside the panel, so the layer must be redrawn when
        // the panel moves.
        update();
    }

    // The menu does not own its anchor, which may be deleted while the menu stands.
    QPointer<QWidget> _anchor;
    LMenuStyle _style;
    LMenuPlacement _placement;
    MenuPanel *_panel;
    QScrollArea *_scroll;
    std::vector<QPointer<QWidget>> _entries;
};

} // namespace

LMenuController::LMenuController(QObject *parent)
    : QObject(parent)
{
}

// The open menu may hold callbacks that point back to this controller, so it is closed along with
// it.
LMenuController::~LMenuController()
{
    if (_route) {
        _route->close();
    }
}

// Does nothing while a menu is already open or without an anchor. The content is built anew at
// each opening, and the layer that receives it is a child of the route.
void LMenuController::open(QWidget *anchor, const ContentBuilder &content, const LMenuStyle &style,
                           const LMenuPlacement &placement)
{
    if (isOpen() || anchor == nullptr) {
        return;
    }
    LOverlay *overlay = LOverlay::install(anchor->window());
    _route = overlay->push(
        [&](LRoute &route) { return new MenuLayer(anchor, content(), style, placement, &route); },
        QColor(Qt::transparent), true);
    connect(_route, &LRoute::closed, this, [this] { emit closed(); });
    // The cast holds because the builder above makes nothing but a MenuLayer.
    if (auto *layer = static_cast<MenuLayer *>(_route->content())) {
        layer->focusFirstEntry();
    }
}

void LMenuController::close()
{
    if (_route) {
        _route->close();
    }
}

bool LMenuController::isOpen() const
{
    return _route && !_route->isClosed();
}

QWidget *LMenuController::panel() const
{
    if (!isOpen()) {
        return nullptr;
    }
    auto *layer = static_cast<MenuLayer *>(_route->content());
    return layer != nullptr ? layer->panel() : nullptr;
}

LMenuEntry::LMenuEntry(LMenuEntrySpec spec, QWidget *parent)
    : LTapSurface(parent)
    , _spec(std::move(spec))
{
    setObjectName(_spec.key);
    setFocusPolicy(Qt::StrongFocus);
    setAction(_spec.onPressed);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize LMenuEntry::sizeHint() const
{
    qreal width = 2 * _spec.sideInset + naturalTextWidth(_spec.label, _spec.labelStyle);
    if (!_spec.icon.isEmpty()) {
        width += _spec.iconSize + _spec.iconGap;
    }
    const qreal height = std::max(_spec.minHeight, _spec.labelStyle.lineBox());
    // Rounded up, so a fractional text width never loses its last pixel.
    return {int(std::ceil(std::max(width, _spec.minWidth))), int(std::ceil(height))};
}

QSize LMenuEntry::minimumSizeHint() const
{
    // Narrower than the size hint when the label is long, so a menu of fixed width can still
    // shrink the entry; the height stays the same.
    return {int(std::ceil(_spec.minWidth)), sizeHint().height()};
}

void LMenuEntry::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The keyboard's focus is shown with the same fill as the pointer, so arrow keys leave a
    // visible trace.
    if (isEnabled() && (isHovered() || hasFocus() || isDown())) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(LPalette::page));
        painter.drawRoundedRect(QRectF(rect()), LRadius::menuItem, LRadius::menuItem);
    }
    if (!isEnabled()) {
        painter.setOpacity(0.38);
    }
    qreal x = _spec.sideInset;
    const qreal middle = height() / 2.0;
    if (!_spec.icon.isEmpty()) {
        paintLineIcon(painter, QRectF(x, middle - _spec.iconSize / 2, _spec.iconSize, _spec.iconSize),
                      _spec.icon, _spec.iconColour, 2.0);
        x += _spec.iconSize + _spec.iconGap;
    }
    const qreal box = _spec.labelStyle.lineBox();
    // The label gets what is left after the icon and the right inset.
    paintText(painter, QRectF(x, middle - box / 2, width() - x - _spec.sideInset, box), _spec.label,
              _spec.labelStyle, 1);
}

const QString &moreDotsGlyph()
{
    static const QString glyph =
        QStringLiteral("<circle cx=\"5\" cy=\"12\" r=\"1.4\"/><circle cx=\"12\" cy=\"12\" "
                       "r=\"1.4\"/><circle cx=\"19\" cy=\"12\" r=\"1.4\"/>");
    return glyph;
}

LMenuButton::LMenuButton(LMenuButtonSpec spec, QWidget *parent)
    : LTapSurface(parent)
    , _spec(std::move(spec))
{
    setObjectName(_spec.buttonKey);
    setToolTip(_spec.tooltip);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    // Without items the button gets no action, so it never opens an empty menu.
    if (!_spec.items.isEmpty()) {
        setAction([this] { toggle(); });
    }
}

LMenuStyle LMenuButton::style()
{
    return {.fill = QColor::fromRgba(LPalette::surface),
            .shadowColour = withOpacity(LPalette::ink, 0.2),
            .elevation = 8,
            .inset = 6,
            .radius = 12,
            .border = QColor::fromRgba(LPalette::line)};
}

void LMenuButton::toggle()
{
    // A second call while the menu stands closes it rather than opening another.
    if (_menu.isOpen()) {
        _menu.close();
        return;
    }
    const QList<LMenuItem> items = _spec.items;
    LMenuController *menu = &_menu;
    // The menu's left edge is put 220 left of the button's right edge and its top 6 below the
    // button. With entries at their minimum of 200 plus two insets of 6, the menu is 212 wide and
    // ends 8 short of the button's right edge.
    _menu.open(this,
               [items, menu] {
                   auto *list = new QWidget;
                   auto *layout = new QVBoxLayout(list);
                   layout->setContentsMargins(0, 0, 0, 0);
                   layout->setSpacing(0);
                   for (const LMenuItem &item : items) {
                       std::function<void()> pressed;
                       // An item without an action leaves the function empty, and the entry is
                       // given it as such.
                       if (item.onPressed) {
                           // The action is captured by value, so it does not depend on the list of
                           // items. The menu is told to close first, so whatever the action opens
                           // is not started under a menu still in use.
                           pressed = [menu, action = item.onPressed] {
                               menu->close();
                               action();
                           };
                       }
                       LTextStyle label{.size = 13.5, .weight = 500};
                       layout->addWidget(new LMenuEntry({.key = item.key,
                                                         .label = item.label,
                                                         .icon = item.icon,
                                                         .labelStyle = label,
                                                         .minWidth = 200,
                                                         .onPressed = pressed}));
                   }
                   return list;
               },
               style(), {.fromAnchorEnd = true, .offset = {-220, 6}});
}

void LMenuButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(LPalette::line), 1));
    // The hover tint is blended into the surface colour beforehand, so the button is filled in a
    // single pass.
    painter.setBrush(isHovered() && isEnabled()
                         ? blendOver(QColor::fromRgba(LPalette::surface),
                                     withOpacity(LPalette::ink, LPalette::hoverOverlayOpacity))
                         : QColor::fromRgba(LPalette::surface));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    // Set after the box is drawn, so only the dots fade on a disabled button and its frame keeps
    // full strength.
    if (!isEnabled()) {
        painter.setOpacity(0.45);
    }
    const qreal side = 18;
    paintLineIcon(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side), moreDotsGlyph(),
                  QColor::fromRgba(LPalette::secondaryText), 2);
}
