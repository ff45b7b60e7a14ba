/*
 * Builds the phone tab bar and the screen behind its "Más" tab, both from one PhoneNavSpec. The
 * bar holds "Vender", the bar actions and "Más"; the screen lists the rail actions that the bar
 * does not hold, then the settings and the ways out. Tiles and rows take the taps themselves, with
 * their children made transparent to the mouse. Badges and dots stay outside the layouts: PhoneBar
 * finds them by object name and places them whenever it is resized. Callbacks wired here are
 * copied out of the spec, so their taps do not depend on its lifetime.
 */
#include "ui/sale/rail/phone_nav.h"

#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_marks.h"
#include "ui/design/signal/l_signal_module.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/line_icon/line_icon.h"
#include "ui/sale/rail/rail_logic.h"
#include "ui/sale/rail/rail_parts.h"
#include "ui/sale/screen/sale_surface.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// These ids serve twice: they help decide which tab is lit, and they tell the "Más" screen which
// actions to leave out.
QStringList idsOf(const std::vector<SaleAction> &actions)
{
    QStringList ids;
    for (const SaleAction &action : actions) {
        ids.append(action.id);
    }
    return ids;
}

// Children are drawing only: the tile takes the tap.
void passTapsToTile(QWidget *tile)
{
    // The search covers all levels, so an icon inside a nested surface lets the tap through as
    // well. Widgets added after this call are not covered.
    for (QWidget *child : tile->findChildren<QWidget *>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

RailTile *phoneTab(const QString &id, const QString &label, const QString &icon, bool selected,
                   std::function<void()> onTap)
{
    auto *tab = new RailTile(QStringLiteral("rail-") + id, rail_colours::chrome, selected, RailAccent::top);
    tab->setFixedHeight(60);
    tab->setAccessibleName(label);
    tab->setAction(std::move(onTap));
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(2, 9, 2, 7);
    column->setSpacing(3);
    // One colour serves both icon and label, so they change together with the selection.
    const QColor ink = QColor::fromRgba(selected ? 0xFFFFFFFF : rail_colours::idleInk);
    column->addWidget(new LineIcon(icon, 20, ink, 1.9), 0, Qt::AlignHCenter);
    LTextLabel *text = saleText(label, 10.5, 600, ink.rgba());
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    return tab;
}

RailTile *signalsTab(const SaleAction &action, bool selected, int count, std::function<void()> onTap)
{
    auto *tab = new RailTile(QStringLiteral("rail-") + action.id,
                             selected ? rail_colours::signalsPressed : rail_colours::brandBlue, selected,
                             RailAccent::ring);
    tab->setFixedHeight(60);
    tab->setAccessibleName(action.label);
    tab->setAction(std::move(onTap));
    auto *column = new QVBoxLayout(tab);
    column->setContentsMargins(2, 9, 2, 7);
    column->setSpacing(3);
    column->addWidget(new SBolt(18, Qt::white), 0, Qt::AlignHCenter);
    // The visible word is fixed, while the accessible name above comes from the action's own
    // label.
    LTextLabel *text = saleText(QStringLiteral("Señales"), 10.5, 700, 0xFFFFFFFF);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    // A null badge means there is nothing to show for this count. A real one is parented by hand
    // and kept out of the column, so it can lie over the icon without pushing it.
    if (QWidget *badge = railCountBadge(count)) {
        badge->setParent(tab);
        // No layout sizes the badge, so it has to take its own preferred size.
        badge->adjustSize();
        badge->setObjectName(QStringLiteral("si-contador"));
        // A provisional place; PhoneBar moves the badge by this object name once the tab has its
        // width.
        badge->move(4, 3);
    }
    return tab;
}

// The tab bar places badges and dots at the top-right once the tabs have their widths.
class PhoneBar final : public QWidget
{
public:
    PhoneBar() { setObjectName(QStringLiteral("phone-nav")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(rail_colours::chrome));
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        for (auto *marker : findChildren<QWidget *>(QString(), Qt::FindChildrenRecursively)) {
            const QString key = marker->objectName();
            // The names are the link to the code that creates the markers: renaming one there
            // without changing it here would leave that marker unplaced.
            if (key != QLatin1String("si-contador") && key != QLatin1String("mas-punto")) {
                continue;
            }
            QWidget *tab = marker->parentWidget();
            // The position is relative to the tab. A tab 80 wide puts the marker at x 46, over the
            // right edge of the centred icon; the dot sits 4 pixels lower than the badge.
            marker->move(tab->width() / 2 + 6, key == QLatin1String("mas-punto") ? 7 : 3);
        }
    }
};

// The rows come without a parent and become children of the bordered box through its layout, so
// they are destroyed with the group.
QWidget *moreGroup(const QString &title, const QList<QWidget *> &rows)
{
    auto *group = new QWidget;
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(saleText(title.toUpper(), 11, 700, LPalette::muted));
    auto *box = new SaleSurface(LPalette::surface, SaleSurface::Rule::none, 12);
    box->setBorder(LPalette::line);
    auto *list = new QVBoxLayout(box);
    // One pixel on each side keeps the rows from painting over the border.
    list->setContentsMargins(1, 1, 1, 1);
    list->setSpacing(0);
    for (qsizetype index = 0; index < rows.size(); ++index) {
        // The divider goes before each row except the first, so three rows get two lines and a
        // single row gets none.
        if (index > 0) {
            auto *line = new SaleSurface(LPalette::line);
            line->setFixedHeight(1);
            list->addWidget(line);
        }
        list->addWidget(rows.at(index));
    }
    column->addWidget(box);
    return group;
}

QWidget *moreRow(const QString &key, const QString &icon, const QString &title, const QString &subtitle,
                 std::function<void()> onTap)
{
    auto *row = new SaleSurface(LPalette::surface, SaleSurface::Rule::none, 12);
    row->setObjectName(key);
    row->setAccessibleName(title);
    row->setAction(std::move(onTap));
    row->setFixedHeight(60);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(12);
    auto *tile = new SaleSurface(LPalette::accentFill, SaleSurface::Rule::none, 10);
    tile->setFixedSize(38, 38);
    auto *tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(new LineIcon(icon, 19, QColor::fromRgba(LPalette::accent), 1.9), 0,
                          Qt::AlignCenter);
    layout->addWidget(tile);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(saleText(title, 14, 700, LPalette::ink));
    // An empty subtitle adds no label, which also avoids the spacing a blank line would take.
    if (!subtitle.isEmpty()) {
        texts->addWidget(saleText(subtitle, 12, 500, LPalette::muted));
    }
    layout->addLayout(texts, 1);
    layout->addWidget(new LineIcon(LIcons::chevronRight(), 16, QColor::fromRgba(LPalette::faint), 1.9));
    // Done last, when the icon tile, the texts and the chevron are already in the row; otherwise
    // the nested surface could take the tap meant for the row.
    passTapsToTile(row);
    return row;
}

// Binds one way of leaving to the exit callback. Without that callback the result is an empty
// function, not one that would throw when called.
std::function<void()> exitWith(const RailSpec &rail, SaleExit how)
{
    if (!rail.exit) {
        return {};
    }
    return [exit = rail.exit, how] { exit(how); };
}

} // namespace

QWidget *buildPhoneNav(const PhoneNavSpec &spec)
{
    auto *bar = new PhoneBar;
    bar->setFixedHeight(60);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const RailSpec &rail = spec.rail;
    const QStringList barIds = idsOf(spec.barActions);
    // Captures by reference, which is fine as it is used just while the bar is being built and is
    // not stored in a tab.
    const auto selected = [&](const QString &id) { return phoneTabSelected(id, rail.current, barIds); };

    // While the sale is already the current tab, "Vender" gets an empty tap, as there is nothing
    // to go back to.
    row->addWidget(phoneTab(QStringLiteral("sales"), QStringLiteral("Vender"),
                            railIcon(QStringLiteral("sales")), selected(QStringLiteral("sales")),
                            selected(QStringLiteral("sales")) ? std::function<void()>{} : rail.backToSale),
                   1);
    for (const SaleAction &action : spec.barActions) {
        const bool on = selected(action.id);
        std::function<void()> tap;
        // A selected tab gets no tap, so touching the module already on screen does not run it
        // again. The action is copied because the loop variable refers into the spec.
        if (!on && rail.run) {
            tap = [run = rail.run, action] { run(action); };
        }
        // The "intelligence" action alone gets the blue tile with the count of pending
        // suggestions.
        RailTile *tab = action.id == QLatin1String("intelligence")
                            ? signalsTab(action, on, rail.pendingSuggestions, std::move(tap))
                            : phoneTab(action.id, action.label, railIcon(action.id), on, std::move(tap));
        // Equal stretch and no spacing share the width evenly: five tabs on a bar of 360 get 72
        // each when their contents fit.
        row->addWidget(tab, 1);
    }
    // "Más" answers even when selected: it brings its screen back over a module opened from it.
    RailTile *more = phoneTab(QStringLiteral("more"), QStringLiteral("Más"), railIcon(QStringLiteral("more")),
                              selected(QStringLiteral("more")), spec.openMore);
    if (spec.syncFailed) {
        auto *dot = new SaleSurface(0xFFE5484D, SaleSurface::Rule::none, 4);
        // The dot is given a size but no position here; this name is how PhoneBar finds and places
        // it.
        dot->setObjectName(QStringLiteral("mas-punto"));
        dot->setParent(more);
        dot->setFixedSize(8, 8);
    }
    row->addWidget(more, 1);
    // Runs once the tabs, the badge and the dot all exist, so a tap on a marker still reaches its
    // tab.
    for (QWidget *tab : bar->findChildren<RailTile *>()) {
        passTapsToTile(tab);
    }
    return bar;
}

QWidget *buildPhoneMore(const PhoneNavSpec &spec)
{
    const RailSpec &rail = spec.rail;
    const QStringList barIds = idsOf(spec.barActions);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    auto *card = new SaleSurface(rail_colours::chrome, SaleSurface::Rule::none, 14);
    card->setObjectName(QStringLiteral("mas-tarjeta"));
    auto *cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(10, 10, 10, 10);
    cardColumn->setSpacing(6);
    // The indicator comes from an optional factory; without it the card holds just the person row.
    if (rail.syncIndicator) {
        cardColumn->addWidget(rail.syncIndicator(RailSyncStyle::row));
    }
    cardColumn->addWidget(railPersonRow(rail));
    column->addWidget(card);

    QList<QWidget *> modules;
    for (const SaleAction &action : rail.actions) {
        // An action with a tab in the bar is skipped, so it does not appear in both places.
        if (barIds.contains(action.id)) {
            continue;
        }
        std::function<void()> tap;
        // Unlike in the bar, the current module keeps its tap here. Without a run callback the row
        // is still shown, with an empty one.
        if (rail.run) {
            tap = [run = rail.run, action] { run(action); };
        }
        modules.append(moreRow(QStringLiteral("mas-") + action.id, railIcon(action.id), action.label,
                               rail_texts::moreSubtitle(action.id), std::move(tap)));
    }
    // With every action already in the bar there are no rows, and the heading is left out too.
    if (!modules.isEmpty()) {
        column->addWidget(moreGroup(QStringLiteral("Módulos"), modules));
    }
    if (rail.settings) {
        std::function<void()> tap;
        if (rail.run) {
            // The settings action is copied out of the optional, so the tap does not point back
            // into the spec.
            tap = [run = rail.run, settings = *rail.settings] { run(settings); };
        }
        column->addWidget(moreGroup(
            QStringLiteral("Ajustes"),
            {moreRow(QStringLiteral("mas-settings"), railGearIcon(), QStringLiteral("Configuración"),
                     QStringLiteral("Negocio, cobro, equipo y accesos"), std::move(tap))}));
    }

    auto *exits = new QHBoxLayout;
    exits->setSpacing(8);
    // The buttons are lower on wide windows: 1101 gives 38, while 1100 and below give 48.
    const qreal height = rail.windowWidth > 1100 ? 38 : 48;
    if (rail.closeShift) {
        exits->addWidget(new SBtn({.key = QStringLiteral("phone-menu-close-shift"),
                                   .label = QStringLiteral("Cerrar turno"),
                                   .onPressed = rail.closeShift,
                                   .tone = SBtnTone::neutral,
                                   .height = height,
                                   .expand = true}),
                         1);
    }
    // One flag picks both the label and the exit, so they cannot disagree. When the shift can be
    // closed, this second button pauses the register; otherwise it stands alone and signs out.
    const bool offered = bool(rail.closeShift);
    exits->addWidget(
        new SBtn({.key = QStringLiteral("phone-menu-sign-out"),
                  .label = offered ? QStringLiteral("Pausar caja") : QStringLiteral("Cerrar sesión"),
                  .onPressed = exitWith(rail, offered ? SaleExit::pause : SaleExit::signOut),
                  .tone = SBtnTone::white,
                  .height = height,
                  .expand = true}),
        1);
    column->addLayout(exits);
    // Takes up the spare height, so the groups stay together at the top of a tall screen.
    column->addStretch(1);

    auto *screen =
        new SModule({.header = new SHeader({.title = QStringLiteral("Más")}), .body = body, .scroll = true});
    screen->setObjectName(QStringLiteral("mas"));
    return screen;
}
