#pragma once

#include "ui/design/buttons/l_tap.h"
#include "ui/design/tokens/l_text_label.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <optional>

class LRoute;

// How an anchored menu's frame looks: fill, shadow, inner inset, corner radius and an optional
// border.
struct LMenuStyle
{
    QColor fill = QColor::fromRgba(LPalette::surface);
    QColor shadowColour = withOpacity(LPalette::ink, 0.2);
    qreal elevation = 8;
    qreal inset = 6;
    qreal radius = 12;
    std::optional<QColor> border{};
};

// Where an anchored menu opens: its top left corner at a corner of the anchor plus an offset.
// With a width the menu is that wide; else as wide as its content. It stays inside the window,
// opening above the anchor when it does not fit below.
struct LMenuPlacement
{
    bool fromAnchorEnd = false;
    QPointF offset{};
    std::optional<qreal> width{};
    std::optional<qreal> maxHeight{};
};

// Opens and closes one anchored menu. The menu stands in the window's overlay above a clear
// barrier: a tap outside it or Esc closes it.
class LMenuController final : public QObject
{
    Q_OBJECT

public:
    explicit LMenuController(QObject *parent = nullptr);
    ~LMenuController() override;

    using ContentBuilder = std::function<QWidget *()>;

    void open(QWidget *anchor, const ContentBuilder &content, const LMenuStyle &style,
              const LMenuPlacement &placement);
    void close();
    bool isOpen() const;
    // The menu's frame while it is open.
    QWidget *panel() const;

signals:
    void closed();

private:
    QPointer<LRoute> _route;
};

// One entry of an anchored menu: an optional icon and a label, tappable unless it has no action.
struct LMenuEntrySpec
{
    QString key{};
    QString label{};
    QString icon{};
    qreal iconSize = 16;
    QColor iconColour = QColor::fromRgba(LPalette::secondaryText);
    qreal iconGap = 10;
    LTextStyle labelStyle{};
    qreal minWidth = 0;
    qreal minHeight = 40;
    qreal sideInset = 12;
    std::function<void()> onPressed{};
};

class LMenuEntry final : public LTapSurface
{
    Q_OBJECT

public:
    explicit LMenuEntry(LMenuEntrySpec spec, QWidget *parent = nullptr);
    const LMenuEntrySpec &spec() const { return _spec; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LMenuEntrySpec _spec;
};

// An entry of a "more" menu; disabled without an action.
struct LMenuItem
{
    QString key{};
    QString label{};
    QString icon{};
    std::function<void()> onPressed{};
};

struct LMenuButtonSpec
{
    QList<LMenuItem> items{};
    QString buttonKey{};
    QString tooltip{};
};

// The square "more" button that opens a menu of its items; with no items it is disabled.
class LMenuButton final : public LTapSurface
{
    Q_OBJECT

public:
    explicit LMenuButton(LMenuButtonSpec spec, QWidget *parent = nullptr);

    // The look shared by the "more" menus.
    static LMenuStyle style();
    LMenuController &menu() { return _menu; }

    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void toggle();

    LMenuButtonSpec _spec;
    LMenuController _menu;
};

// The three dots of "more" buttons.
const QString &moreDotsGlyph();
