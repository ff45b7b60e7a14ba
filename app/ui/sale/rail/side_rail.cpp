/*
 * Builds the side rail once, in the constructor, from a RailSpec: a brand band, a scrolling list
 * of entries and a foot. Nothing here changes the spec or the collapsed flag afterwards, so
 * another section or width takes a new SideRail. Taps leave through the spec's callbacks, which
 * most tiles copy into their own action. On a collapsed rail the entry builders also record their
 * tiles in _fitted, and each resize shares the available height among them, which needs the foot
 * to exist already.
 */
#include "ui/sale/rail/side_rail.h"

#include "ui/brand_logo/brand_logo.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/overlay/l_menu.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_marks.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/line_icon/line_icon.h"
#include "ui/sale/rail/rail_logic.h"
#include "ui/sale/rail/rail_parts.h"
#include "ui/sale/screen/sale_surface.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Both widths also enter the badge positions in buildSignals(), together with the side margins: 86
// - 2 * 8 leaves a collapsed tile 70, and 210 - 2 * 12 leaves an expanded one 186.
constexpr int collapsedWidth = 86;
constexpr int expandedWidth = 210;

// The arrow shows what a press will do, not the present state: it points right on a collapsed rail
// and left on an expanded one.
const QString &toggleIcon(bool collapsed)
{
    static const QString opens = QStringLiteral("<path d=\"M5 4v16\"/><path d=\"M11 8l4 4-4 4\"/>");
    static const QString closes = QStringLiteral("<path d=\"M19 4v16\"/><path d=\"M13 8l-4 4 4 4\"/>");
    return collapsed ? opens : closes;
}

QColor inkOf(bool selected)
{
    return QColor::fromRgba(selected ? 0xFFFFFFFF : rail_colours::idleInk);
}

QWidget *divider()
{
    auto *line = new SaleSurface(rail_colours::divider);
    line->setFixedHeight(1);
    return line;
}

QWidget *initialsSquare(const QString &name, int side)
{
    auto *square = new SaleSurface(rail_colours::selected, SaleSurface::Rule::none, 8);
    square->setFixedSize(side, side);
    auto *layout = new QHBoxLayout(square);
    layout->setContentsMargins(0, 0, 0, 0);
    LTextLabel *text = saleText(rail_texts::initials(name), 13, 800, 0xFFFFFFFF);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text, 0, Qt::AlignCenter);
    // Mouse events pass through the square and its text to the tile beneath, which holds the
    // action.
    square->setAttribute(Qt::WA_TransparentForMouseEvents);
    return square;
}

} // namespace

// The builders called below read _spec, _collapsed and _menu's owner, not the parameters, so the
// members are set before any of them runs. `spec` has been moved from by then and must not be read
// in the body.
SideRail::SideRail(RailSpec spec, bool collapsed, bool overlay, QWidget *parent)
    : QWidget(parent)
    , _spec(std::move(spec))
    , _collapsed(collapsed)
    , _overlay(overlay)
    , _menu(std::make_unique<LMenuController>())
{
    setObjectName(QStringLiteral("riel"));
    setFixedWidth(collapsed ? collapsedWidth : expandedWidth);
    auto *column = new QVBoxLayout(this);
    // The bottom margin of 12, the spacing of 8 and the band's height of 72 are repeated as plain
    // numbers in fitEntries(); change them together.
    column->setContentsMargins(collapsed ? 8 : 12, 0, collapsed ? 8 : 12, 12);
    column->setSpacing(8);

    auto *band = new QWidget;
    band->setFixedHeight(72);
    auto *bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(collapsed ? 0 : 4, 0, 0, 0);
    // The collapsed band has room for the mark alone, so there the toggle is built into the foot
    // instead.
    if (collapsed) {
        bandRow->addWidget(new BrandMark(34), 0, Qt::AlignCenter);
    } else {
        bandRow->addWidget(new BrandLockup(24, true), 0, Qt::AlignVCenter);
        bandRow->addStretch(1);
        bandRow->addWidget(buildToggle(), 0, Qt::AlignVCenter);
    }
    column->addWidget(band);

    auto *scroll = new LScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (collapsed) {
        // Too narrow for a scroll bar: the entries are fitted to the height instead.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // Over the rail's own chrome; a style sheet here would have its scroll bar drawn by the platform.
    scroll->holdSeeThrough(buildEntries());
    // The only stretch in the column: the entries' area takes whatever height the band and the
    // foot leave over.
    column->addWidget(scroll, 1);
    _bottom = collapsed ? buildBottomCollapsed() : buildBottomExpanded();
    column->addWidget(_bottom);
}

// Defined here, where LMenuController is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
SideRail::~SideRail() = default;

void SideRail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The entries' area is see-through, so this fill is also the background seen between the
    // tiles.
    painter.fillRect(rect(), QColor::fromRgba(rail_colours::chrome));
}

void SideRail::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitEntries();
}

void SideRail::fitEntries()
{
    // An expanded rail scrolls instead of shrinking its entries. The empty check also keeps the
    // division by `count` below from dividing by zero, and the foot must exist because its size
    // hint is subtracted.
    if (!_collapsed || _fitted.empty() || _bottom == nullptr) {
        return;
    }
    constexpr int spacing = 2;
    constexpr int iconOnly = 38;
    const int count = static_cast<int>(_fitted.size());
    // Worked out from the rail's own height: on the first resize its layout has not placed the
    // entries' area yet. Band, the two gaps of the column, the foot and the bottom margin.
    const int room = height() - 72 - 2 * 8 - _bottom->sizeHint().height() - 12 - spacing * (count - 1);
    int full = 0;
    for (const FittedEntry &entry : _fitted) {
        full += entry.fullHeight;
    }
    // 0 stands for "everything fits, use the full heights". Otherwise the division rounds down, so
    // the shares never add up to more than the room unless the floor of 38 applies, which also
    // covers a negative room.
    const int each = full <= room ? 0 : std::max(iconOnly, room / count);
    for (const FittedEntry &entry : _fitted) {
        // Taking the smaller of the two keeps a tile from growing past the height it was built
        // with.
        const int height = each == 0 ? entry.fullHeight : std::min(each, entry.fullHeight);
        entry.tile->setFixedHeight(height);
        // Below the height of icon and label together the label goes; its tooltip and accessible
        // name still say what the entry is.
        entry.label->setVisible(height >= 52);
    }
}

QWidget *SideRail::buildEntries()
{
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    // The same gap as `spacing` in fitEntries(), which counts one between each pair of entries.
    column->setSpacing(2);
    // The way back to the sale is made here rather than taken from the spec, so it comes first
    // even when the list of actions is empty. Its id is what leads buildEntry() to use backToSale.
    SaleAction sale{
        .id = QStringLiteral("sales"), .label = QStringLiteral("Vender"), .keyLabel = QStringLiteral("F1")};
    column->addWidget(buildEntry(sale));
    for (const SaleAction &action : _spec.actions) {
        // The remaining entries keep the spec's order; this one id gets the blue tile with the
        // count instead of a plain entry.
        column->addWidget(action.id == QLatin1String("intelligence") ? buildSignals(action)
                                                                     : buildEntry(action));
    }
    column->addStretch(1);
    return list;
}

QWidget *SideRail::buildEntry(const SaleAction &action)
{
    const bool selected = _spec.current == action.id;
    auto *tile =
        new RailTile(QStringLiteral("rail-") + action.id, rail_colours::chrome, selected, RailAccent::left);
    // The section on view gets no action, so tapping it does nothing. The sale goes back through
    // its own callback; the other entries go through `run`.
    if (!selected) {
        if (action.id == QLatin1String("sales")) {
            tile->setAction(_spec.backToSale);
        } else if (_spec.run) {
            // Both are copied into the closure: `action` is a reference, and for the sale it even
            // names a local of buildEntries(), so nothing may be held by reference past this call.
            tile->setAction([run = _spec.run, action] { run(action); });
        }
    }
    // Set on the tile itself, because fitEntries() may hide the visible label.
    tile->setAccessibleName(action.label);
    auto *icon = new LineIcon(railIcon(action.id), _collapsed ? 20 : 18, inkOf(selected), 1.9);
    if (_collapsed) {
        tile->setFixedHeight(56);
        tile->setToolTip(action.label);
        auto *layout = new QVBoxLayout(tile);
        layout->setContentsMargins(4, 8, 4, 6);
        layout->setSpacing(3);
        // With an equal stretch above and below, the icon stays centred when the label is hidden
        // and the tile shrinks.
        layout->addStretch(1);
        layout->addWidget(icon, 0, Qt::AlignHCenter);
        LTextLabel *label = saleText(action.label, 10.5, 600, inkOf(selected).rgba());
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label);
        layout->addStretch(1);
        // The last figure must equal the fixed height set above: fitEntries() restores it when
        // there is room and treats it as the ceiling when there is not.
        _fitted.push_back({tile, label, 56});
    } else {
        tile->setFixedHeight(44);
        auto *layout = new QHBoxLayout(tile);
        layout->setContentsMargins(12, 0, 10, 0);
        layout->setSpacing(10);
        layout->addWidget(icon);
        layout->addWidget(saleText(action.label, 13.5, 600, inkOf(selected).rgba()), 1, Qt::AlignVCenter);
        // The key cap dereferences keyLabel on the strength of this answer, so it must be false
        // for an action without a key.
        if (railShowsKeyHint(true, _spec.windowWidth, action.keyLabel)) {
            layout->addWidget(new SKey(*action.keyLabel));
        }
    }
    // findChildren() searches the whole subtree as it stands now, so this has to follow the last
    // widget added. Otherwise a later child would take the press meant for the tile.
    for (QWidget *child : tile->findChildren<QWidget *>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return tile;
}

QWidget *SideRail::buildSignals(const SaleAction &action)
{
    const bool selected = _spec.current == action.id;
    // A ring tile's fill does not change on selection, so the darker blue of the selected state is
    // passed in here.
    auto *tile = new RailTile(QStringLiteral("rail-") + action.id,
                              selected ? rail_colours::signalsPressed : rail_colours::brandBlue, selected,
                              RailAccent::ring);
    if (!selected && _spec.run) {
        tile->setAction([run = _spec.run, action] { run(action); });
    }
    tile->setAccessibleName(action.label);
    // Null when nothing is pending, hence the checks below. Until setParent() nobody owns the
    // badge, so both branches must adopt it.
    QWidget *badge = railCountBadge(_spec.pendingSuggestions);
    if (_collapsed) {
        tile->setFixedHeight(58);
        auto *layout = new QVBoxLayout(tile);
        layout->setContentsMargins(4, 9, 4, 7);
        layout->setSpacing(3);
        layout->addWidget(new SBolt(18, Qt::white), 0, Qt::AlignHCenter);
        // A fixed short word that suits the narrow tile; the accessible name keeps the action's
        // full label.
        LTextLabel *label = saleText(QStringLiteral("Señales"), 10.5, 700, 0xFFFFFFFF);
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label);
        _fitted.push_back({tile, label, 58});
        if (badge) {
            // Pinned to the top-right corner, outside the tile's layout.
            badge->setParent(tile);
            // The size has to be settled before the move, which reads the badge's width.
            badge->adjustSize();
            // The tile is 86 - 16 = 70 wide, so a badge 20 wide lands at x = 48 and ends 2 short
            // of the right edge. No layout tracks it: a change to the rail's width or margins must
            // be made here too.
            badge->move(collapsedWidth - 16 - badge->width() - 2, 2);
        }
    } else {
        tile->setFixedHeight(44);
        auto *layout = new QHBoxLayout(tile);
        layout->setContentsMargins(12, 0, 10, 0);
        layout->setSpacing(10);
        layout->addWidget(new SBolt(16, Qt::white));
        // The label has the tile's width to itself, on two lines if need be; the count sits on the
        // corner as on the collapsed rail, rather than cutting "Sales Intelligence" short.
        layout->addWidget(saleText(action.label, 13.5, 700, 0xFFFFFFFF, 2), 1, Qt::AlignVCenter);
        if (badge) {
            badge->setParent(tile);
            badge->adjustSize();
            // The same sum with the expanded figures: 210 - 24 = 186, which puts a badge 20 wide
            // at x = 164.
            badge->move(expandedWidth - 24 - badge->width() - 2, 2);
        }
    }
    // Runs after the badge is adopted, so that a press on the count also reaches the tile.
    for (QWidget *child : tile->findChildren<QWidget *>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return tile;
}

QWidget *SideRail::buildToggle()
{
    const int side = _collapsed ? 34 : 30;
    // Never marked as selected: the toggle is a control, not a section that can be on view.
    auto *toggle = new RailTile(QStringLiteral("rail-toggle"), rail_colours::chrome, false, RailAccent::left);
    toggle->setFixedSize(side, side);
    toggle->setToolTip(_collapsed ? QStringLiteral("Ampliar el menú") : QStringLiteral("Contraer el menú"));
    toggle->setAccessibleName(toggle->toolTip());
    toggle->setAction(_spec.toggle);
    // No key folds the rail: Tab reaches it.
    toggle->setFocusPolicy(_spec.toggle ? Qt::TabFocus : Qt::NoFocus);
    auto *layout = new QHBoxLayout(toggle);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *icon = new LineIcon(toggleIcon(_collapsed), 18, inkOf(false), 1.9);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon, 0, Qt::AlignCenter);
    return toggle;
}

// Has no exit row: changing cashier, closing the shift and signing out are reached through the
// avatar's menu. The size hint of what is built here is what fitEntries() subtracts, so a taller
// foot leaves less for the entries.
QWidget *SideRail::buildBottomCollapsed()
{
    auto *bottom = new QWidget;
    auto *column = new QVBoxLayout(bottom);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (_spec.syncIndicator) {
        column->addWidget(_spec.syncIndicator(RailSyncStyle::icon), 0, Qt::AlignHCenter);
    }
    QWidget *line = divider();
    line->setFixedWidth(28);
    column->addWidget(line, 0, Qt::AlignHCenter);
    if (_spec.settings) {
        const bool selected = _spec.current == _spec.settings->id;
        auto *square =
            new RailTile(QStringLiteral("rail-settings"), rail_colours::chrome, selected, RailAccent::left);
        square->setFixedSize(44, 44);
        square->setToolTip(QStringLiteral("Configuración"));
        square->setAccessibleName(square->toolTip());
        if (!selected && _spec.run) {
            // Copies the action out of the optional, so the closure does not point into the spec.
            square->setAction([run = _spec.run, action = *_spec.settings] { run(action); });
        }
        auto *layout = new QHBoxLayout(square);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *gear = new LineIcon(railGearIcon(), 20, inkOf(selected), 1.9);
        gear->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(gear, 0, Qt::AlignCenter);
        column->addWidget(square, 0, Qt::AlignHCenter);
    }
    auto *avatar =
        new RailTile(QStringLiteral("rail-avatar-menu"), rail_colours::chrome, false, RailAccent::left);
    avatar->setFixedSize(38, 38);
    avatar->setToolTip(_spec.cashierName);
    avatar->setAccessibleName(_spec.cashierName);
    // Unlike the copied callbacks this one holds the rail itself, which owns the tile as a
    // descendant.
    avatar->setAction([this] { openPersonMenu(); });
    auto *avatarLayout = new QHBoxLayout(avatar);
    avatarLayout->setContentsMargins(0, 0, 0, 0);
    avatarLayout->addWidget(initialsSquare(_spec.cashierName, 38));
    // Kept as the menu's anchor. Only the collapsed foot sets it, so on an expanded rail
    // openPersonMenu() returns at once.
    _avatar = avatar;
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    column->addWidget(buildToggle(), 0, Qt::AlignHCenter);
    return bottom;
}

QWidget *SideRail::buildBottomExpanded()
{
    auto *bottom = new QWidget;
    auto *column = new QVBoxLayout(bottom);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (_spec.syncIndicator) {
        column->addWidget(_spec.syncIndicator(RailSyncStyle::row));
    }
    column->addWidget(divider());
    // Expanded, a tap on this row changes cashier directly, without the person menu.
    column->addWidget(railPersonRow(_spec));
    if (_spec.settings) {
        const SaleAction &settings = *_spec.settings;
        const bool selected = _spec.current == settings.id;
        auto *link = new RailTile(QStringLiteral("rail-") + settings.id, rail_colours::chrome, selected,
                                  RailAccent::left);
        link->setFixedHeight(38);
        link->setAccessibleName(settings.label);
        if (!selected && _spec.run) {
            // `settings` is a reference here, but the capture copies the action it refers to.
            link->setAction([run = _spec.run, settings] { run(settings); });
        }
        auto *layout = new QHBoxLayout(link);
        layout->setContentsMargins(12, 0, 10, 0);
        layout->setSpacing(10);
        layout->addWidget(new LineIcon(railGearIcon(), 16, inkOf(selected), 1.9));
        layout->addWidget(saleText(settings.label, 13, 600, inkOf(selected).rgba()), 1, Qt::AlignVCenter);
        if (railShowsKeyHint(true, _spec.windowWidth, settings.keyLabel)) {
            layout->addWidget(new SKey(*settings.keyLabel));
        }
        for (QWidget *child : link->findChildren<QWidget *>()) {
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        column->addWidget(link);
    }
    column->addWidget(buildExitRow());
    return bottom;
}

QWidget *SideRail::buildExitRow()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // Without an exit callback this yields an empty function rather than a wrapper around one,
    // since calling an empty std::function throws.
    const auto exitWith = [exit = _spec.exit](SaleExit how) -> std::function<void()> {
        if (!exit) {
            return {};
        }
        return [exit, how] { exit(how); };
    };
    // The exit row's buttons share one look and split the row evenly.
    const auto addExit = [layout](const QString &key, const QString &label, std::function<void()> onPressed,
                                  SBtnTone tone) {
        layout->addWidget(new SBtn({.key = key,
                                    .label = label,
                                    .onPressed = std::move(onPressed),
                                    .tone = tone,
                                    .height = 38,
                                    .expand = true,
                                    .fontSize = 12,
                                    .padding = QMarginsF(6, 0, 6, 0)}),
                          1);
    };
    // Whether closing the shift is offered decides the second exit as well: with it the rail
    // pauses the register, without it the session is signed out. Both share the key
    // "rail-sign-out", so the key alone does not tell which exit a press sends.
    if (_spec.closeShift) {
        addExit(QStringLiteral("rail-close-shift"), QStringLiteral("Cerrar turno"), _spec.closeShift,
                SBtnTone::primary);
        addExit(QStringLiteral("rail-sign-out"), QStringLiteral("Pausar caja"), exitWith(SaleExit::pause),
                SBtnTone::white);
    } else {
        addExit(QStringLiteral("rail-sign-out"), QStringLiteral("Cerrar sesión"), exitWith(SaleExit::signOut),
                SBtnTone::white);
    }
    return row;
}

QWidget *SideRail::buildPersonMenu()
{
    auto *menu = new QWidget;
    auto *column = new QVBoxLayout(menu);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("rail-menu-persona"));
    auto *texts = new QVBoxLayout(header);
    texts->setContentsMargins(12, 8, 12, 8);
    texts->setSpacing(2);
    texts->addWidget(saleText(_spec.cashierName, 13.5, 700, LPalette::ink));
    texts->addWidget(
        saleText(rail_texts::personDetail(_spec.registerLabel, _spec.shiftStart), 12, 500, LPalette::muted));
    column->addWidget(header);
    auto *line = new SaleSurface(LPalette::line);
    line->setFixedHeight(1);
    column->addWidget(line);
    const auto item = [this, column](const QString &key, const QString &label, std::function<void()> run) {
        column->addWidget(
            new LMenuEntry({.key = key, .label = label, .onPressed = [this, run = std::move(run)] {
                                _menu->close();
                                if (run) {
                                    run();
                                }
                            }}));
    };
    const auto exitWith = [exit = _spec.exit](SaleExit how) -> std::function<void()> {
        if (!exit) {
            return {};
        }
        return [exit, how] { exit(how); };
    };
    item(QStringLiteral("rail-menu-switch"), QStringLiteral("Cambiar de cajero"),
         exitWith(SaleExit::switchCashier));
    // The same choice as in buildExitRow(); keep the two in step, so that both forms of the rail
    // offer the same exits.
    if (_spec.closeShift) {
        item(QStringLiteral("rail-menu-close-shift"), QStringLiteral("Cerrar turno"), _spec.closeShift);
        item(QStringLiteral("rail-menu-sign-out"), QStringLiteral("Pausar caja"), exitWith(SaleExit::pause));
    } else {
        item(QStringLiteral("rail-menu-sign-out"), QStringLiteral("Cerrar sesión"),
             exitWith(SaleExit::signOut));
    }
    return menu;
}

void SideRail::openPersonMenu()
{
    if (!_avatar) {
        return;
    }
    // Hands over a builder rather than a finished widget, so the menu's contents are put together
    // from the spec only when the builder is called.
    _menu->open(_avatar, [this] { return buildPersonMenu(); }, LMenuButton::style(),
                {.fromAnchorEnd = true, .offset = QPointF(16, -120), .width = 232});
}

// Takes only the spec, so it can be used without a SideRail.
QWidget *railPersonRow(const RailSpec &spec)
{
    auto *row = new RailTile(QStringLiteral("rail-person"), rail_colours::chrome, false, RailAccent::left);
    // At least one line each for the name and the place; the place takes a second line rather
    // than losing the hour the shift began.
    row->setMinimumHeight(52);
    // Replaces the tile's fixed height policy, which would stop the row from growing for the
    // second line.
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    row->setAccessibleName(spec.cashierName);
    // Without an exit callback the row is purely informative: no action, and Tab skips it.
    if (spec.exit) {
        row->setAction([exit = spec.exit] { exit(SaleExit::switchCashier); });
        row->setFocusPolicy(Qt::TabFocus);
    }
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 6, 8, 6);
    layout->setSpacing(10);
    layout->addWidget(initialsSquare(spec.cashierName, 36));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(saleText(spec.cashierName, 13, 700, 0xFFFFFFFF));
    texts->addWidget(saleText(rail_texts::personDetail(spec.registerLabel, spec.shiftStart), 11.5, 500,
                              rail_colours::idleInk, 2));
    layout->addLayout(texts, 1);
    layout->addWidget(new LineIcon(LIcons::chevronRight(), 14, inkOf(false), 1.9));
    for (QWidget *child : row->findChildren<QWidget *>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return row;
}
