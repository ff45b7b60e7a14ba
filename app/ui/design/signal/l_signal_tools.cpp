/*
 * Hands a screen its module's tools, shows tools behind a button with a menu, and lays side sheets
 * over a window. SModuleTools sits in the widget tree as a registry that the widgets below it find
 * by walking up their parents; SToolsButton doesn't ask it, but takes its list through its spec.
 * The button's size hint and its painting measure the same label with the same gaps, so they have
 * to change together. showSideSheet pushes a route whose content is a SidePanel inside a
 * SideLayer, and the coroutine form waits for that route's closed signal.
 */
#include "ui/design/signal/l_signal_tools.h"

#include "ui/design/overlay/l_menu.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/signal/l_signal.h"
#include "ui/design/tokens/l_paint.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_window_watch.h"
#include "ui/line_icon/line_icon.h"

#include <QCoro/QCoroSignal>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

SModuleTools::SModuleTools(QHash<QString, QList<STool>> tools, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , _tools(std::move(tools))
{
    setObjectName(QStringLiteral("herramientas-de-modulo"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child != nullptr) {
        layout->addWidget(child);
    }
}

QList<STool> SModuleTools::of(const QWidget *place, const QString &name)
{
    // The walk starts at the place itself and ends at the first registry met, even when that one
    // lacks the name. A nested registry therefore hides the outer one entirely.
    for (const QWidget *widget = place; widget != nullptr; widget = widget->parentWidget()) {
        if (const auto *registry = qobject_cast<const SModuleTools *>(widget)) {
            return registry->_tools.value(name);
        }
    }
    return {};
}

namespace {

const QString toolsLabel = QStringLiteral("Herramientas");

LTextStyle toolsLabelStyle()
{
    return {.size = 13.5, .weight = 700, .colour = QColor::fromRgba(LPalette::ink)};
}

} // namespace

// The menu is chosen from _spec, since the parameter has been moved from by then; this works
// because _spec is declared before _menu.
SToolsButton::SToolsButton(SToolsButtonSpec spec, QWidget *parent)
    : LTapSurface(parent)
    , _spec(std::move(spec))
    , _menu(_spec.controller != nullptr ? _spec.controller : new LMenuController(this))
{
    setObjectName(QStringLiteral("herramientas-") + _spec.name);
    setToolTip(toolsLabel);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // With an empty list no action is set, so a tap never reaches toggle().
    if (!_spec.tools.isEmpty()) {
        setAction([this] { toggle(); });
    }
    // A window change can alter both the phone test and the density, so the layout must ask for
    // the size again and the button must repaint.
    new LWindowWatch(this, [this] {
        updateGeometry();
        update();
    });
}

bool SToolsButton::isLabelled() const
{
    return _spec.labelled && !SDense::of(this).phone();
}

qreal SToolsButton::buttonHeight() const
{
    return _spec.height.value_or(SDense::of(this).control());
}

QSize SToolsButton::sizeHint() const
{
    const qreal height = buttonHeight();
    if (isLabelled()) {
        // Padding 12, icon 18, gap 6, label, padding 12: a label 90 wide gives 138. paintEvent
        // then centres 18 + 6 + 90 = 114 in it, which leaves the same 12 on each side.
        const qreal width = 12 + 18 + 6 + naturalTextWidth(toolsLabel, toolsLabelStyle()) + 12;
        return {int(std::ceil(width)), int(std::ceil(height))};
    }
    // Without a width in the spec the button is square: a height of 40 gives 40 by 40.
    return {int(std::ceil(_spec.width.value_or(height))), int(std::ceil(height))};
}

void SToolsButton::toggle()
{
    if (_menu->isOpen()) {
        _menu->close();
        return;
    }
    // The menu's builder captures copies instead of the button, so the entries hold the tools as
    // they were when the menu was opened.
    const QList<STool> tools = _spec.tools;
    LMenuController *menu = _menu;
    const int height = SDense::of(this).control();
    _menu->open(
        this,
        [tools, menu, height] {
            auto *list = new QWidget;
            auto *layout = new QVBoxLayout(list);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            for (const STool &tool : tools) {
                std::function<void()> pressed;
                // A disabled tool, or one without an action, still gets its entry, but with an
                // empty onPressed.
                if (tool.enabled && tool.action) {
                    pressed = [menu, action = tool.action] {
                        // The menu closes before the action runs, so an action that opens
                        // something of its own does not start under an open menu.
                        menu->close();
                        action();
                    };
                }
                layout->addWidget(new LMenuEntry(
                    {.key = QStringLiteral("herramienta-") + tool.id,
                     .label = tool.label,
                     .icon = tool.icon,
                     .iconSize = 16,
                     .labelStyle = {.size = 13.5, .weight = 600, .colour = QColor::fromRgba(LPalette::ink)},
                     .minWidth = 236,
                     .minHeight = qreal(height),
                     .onPressed = pressed}));
            }
            return list;
        },
        {.fill = QColor::fromRgba(LPalette::surface),
         .shadowColour = withOpacity(LPalette::ink, 0.2),
         .elevation = 12,
         .inset = 6,
         .radius = 10},
        {.fromAnchorEnd = true, .offset = {-248, 4}});
}

void SToolsButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.45);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(
        QColor::fromRgba(isEnabled() && (isHovered() || hasFocus()) ? 0xFFDDE3EC : LPalette::quietFill));
    painter.drawRoundedRect(QRectF(rect()), 7, 7);
    const qreal icon = 18;
    const bool labelled = isLabelled();
    const qreal contentWidth = labelled ? icon + 6 + naturalTextWidth(toolsLabel, toolsLabelStyle()) : icon;
    const qreal x = (width() - contentWidth) / 2;
    paintLineIcon(painter, QRectF(x, (height() - icon) / 2, icon, icon), moreDotsGlyph(),
                  QColor::fromRgba(LPalette::ink), sIconStroke);
    if (labelled) {
        const LTextStyle style = toolsLabelStyle();
        const qreal line = style.lineBox();
        // The rectangle is one pixel wider than the measured label, as slack for rounding.
        paintText(painter, QRectF(x + icon + 6, (height() - line) / 2, contentWidth - icon - 6 + 1, line),
                  toolsLabel, style, 1);
    }
}

namespace {

const LShadow sheetShadow{withOpacity(LPalette::ink, 0.16), 0, 32};

// The white sheet at the right edge; it keeps taps for itself.
class SidePanel final : public QWidget
{
public:
    SidePanel(QWidget *content, const QString &key, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(key);
        auto *layout = new QVBoxLayout(this);
        // The left margin of 1 keeps the content off the border line that paintEvent draws at x =
        // 0.
        layout->setContentsMargins(1, 0, 0, 0);
        layout->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(LPalette::surface));
        painter.fillRect(QRect(0, 0, 1, height()), QColor::fromRgba(LPalette::line));
    }
    // An ignored press would travel on to the parent widgets; accepting it ends it at the sheet.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
};

// Covers the window; stands the sheet at the right edge at the width fixed when it opened.
class SideLayer final : public QWidget
{
public:
    SideLayer(QWidget *panel, int sheetWidth, QWidget *parent)
        : QWidget(parent)
        , _panel(panel)
        , _sheetWidth(sheetWidth)
    {
        // The panel is built without a parent; from here the layer owns it and deletes it.
        panel->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Only the position and height follow the window: a layer 1000 wide with a sheet of 420
        // puts it at x = 580.
        _panel->setGeometry(width() - _sheetWidth, 0, _sheetWidth, height());
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The shadow falls to the left of the sheet.
        paintShadow(painter, QRectF(_panel->geometry()).translated(-12, 0), 0, 0, sheetShadow);
    }

private:
    QWidget *_panel;
    int _sheetWidth;
};

} // namespace

LRoute *showSideSheet(QWidget *context, const SSideSheetBuilder &builder, const QString &key,
                      std::function<void(const QVariant &)> onClosed)
{
    // Without a context there is no window to cover, so the callback gets its empty result at
    // once, before the function returns null.
    if (context == nullptr) {
        if (onClosed) {
            onClosed(QVariant());
        }
        return nullptr;
    }
    const int screenWidth = lWindowWidth(context);
    const int sheetWidth = LBreakpoints::isPhone(screenWidth) ? screenWidth : 420;
    LOverlay *overlay = LOverlay::install(context->window());
    // The lambda holds references to this call's parameters and locals, so it relies on push
    // running it before push returns.
    LRoute *route = overlay->push(
        [&](LRoute &target) -> QWidget * {
            auto *panel = new SidePanel(builder(target), key, nullptr);
            return new SideLayer(panel, sheetWidth, &target);
        },
        withOpacity(LPalette::ink, 0.16), true);
    // The route is also the connection's context object, so the callback's connection goes away
    // with it.
    if (onClosed) {
        QObject::connect(route, &LRoute::closed, route, std::move(onClosed));
    }
    return route;
}

QCoro::Task<QVariant> showSideSheetAsync(QWidget *context, SSideSheetBuilder builder, QString key)
{
    QPointer<LRoute> route = showSideSheet(context, builder, key);
    // With no route there is no signal to wait for, and the task ends at once with an empty value.
    if (!route) {
        co_return QVariant();
    }
    const QVariant result = co_await qCoro(route.data(), &LRoute::closed);
    co_return result;
}
