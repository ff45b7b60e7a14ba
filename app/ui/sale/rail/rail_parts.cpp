/*
 * Paints the rail's tiles and supplies its count badge and icon markup. A tile's fill and accent
 * are fixed at construction, while its selection lives in the base's checked state; paintEvent()
 * combines these with hover and the presence of an action on each repaint. The icon functions hand
 * out references to function-local statics, so callers may hold them without copying.
 */
#include "ui/sale/rail/rail_parts.h"

#include "ui/sale/screen/sale_surface.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

RailTile::RailTile(const QString &key, QRgb fill, bool selected, RailAccent accent, QWidget *parent)
    : LTapSurface(parent)
    , _fill(fill)
    , _accent(accent)
{
    setObjectName(key);
    // SideRail leaves the selected tile without an action, so a missing action is an ordinary
    // state here and no reason to disable the tile.
    setDisablesWithoutAction(false);
    // Only the default: the rail's toggle and railPersonRow() switch to Qt::TabFocus after
    // construction.
    setFocusPolicy(Qt::NoFocus);
    // Announced as one element that says whether it is the place on view.
    setCheckable(true);
    setChecked(selected);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void RailTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = QColor::fromRgba(_fill);
    // A ring tile keeps its own fill when selected, so its caller picks the selected shade. Hover
    // is limited to chrome-filled tiles with an action; a selected left or top tile takes the
    // first branch and shows no hover.
    if (isSelected() && _accent != RailAccent::ring) {
        fill = QColor::fromRgba(rail_colours::selected);
    } else if (isHovered() && hasAction() && _fill == rail_colours::chrome) {
        fill = QColor::fromRgba(rail_colours::hover);
    }
    QPainterPath path;
    // Inset by 1 on each side because the ring's 2-wide pen is centred on this path and reaches 1
    // beyond it; without the inset the widget's edge would clip the stroke.
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    painter.fillPath(path, fill);
    if (!isSelected()) {
        return;
    }
    const QColor accent = QColor::fromRgba(rail_colours::brandBlue);
    switch (_accent) {
    case RailAccent::left:
        // The bar stops 6 short of both ends: on a tile 44 high it runs from 6 to 38, 32 in all.
        painter.fillRect(QRectF(0, 6, 3, height() - 12), accent);
        break;
    case RailAccent::top:
        painter.fillRect(QRectF(8, 0, width() - 16, 3), accent);
        break;
    case RailAccent::ring:
        painter.setPen(QPen(Qt::white, 2));
        painter.drawPath(path);
        break;
    }
}

QWidget *railCountBadge(int count)
{
    // Zero and negative counts give no widget, so callers must test for null before placing the
    // badge.
    if (count <= 0) {
        return nullptr;
    }
    // Created without a parent: the caller has to take ownership, as buildSignals() does with
    // setParent().
    auto *badge = new SaleSurface(0xFFFFFFFF, SaleSurface::Rule::none, 8);
    badge->setObjectName(QStringLiteral("si-contador"));
    auto *row = new QHBoxLayout(badge);
    row->setContentsMargins(5, 1, 5, 1);
    row->addWidget(
        new LTextLabel(QString::number(count), {.size = 10.5,
                                                .weight = 800,
                                                .colour = QColor::fromRgba(rail_colours::signalsPressed),
                                                .figures = LFigures::tabular}));
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

const QString &railGearIcon()
{
    static const QString icon = QStringLiteral(
        "<circle cx=\"12\" cy=\"12\" r=\"3\"/><path d=\"M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 "
        "2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3 1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 "
        "1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 "
        "2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1 1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 "
        "0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5 1.7 1.7 0 0 0 1.8-.3l.1"
        "-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 "
        "1.7 0 0 0-1.5 1z\"/>");
    return icon;
}

// The first call builds all the drawings, whichever id is asked for. Ids are compared exactly,
// case included, and an unknown one falls through to the grid, so every tile gets an icon.
const QString &railIcon(const QString &id)
{
    static const QString cart =
        QStringLiteral("<circle cx=\"9\" cy=\"20\" r=\"1.4\"/><circle cx=\"18\" cy=\"20\" r=\"1.4\"/>"
                       "<path d=\"M2 3h3l2.6 12.4a2 2 0 0 0 2 1.6h8.8a2 2 0 0 0 2-1.6L22 7H6\"/>");
    static const QString wallet = QStringLiteral(
        "<path d=\"M20 7V5a1 1 0 0 0-1-1H5a2 2 0 0 0 0 4h15a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1H5a2 2 0 0 "
        "1-2-2V6\"/><path d=\"M17 13.5h.01\"/>");
    static const QString cube = QStringLiteral(
        "<path d=\"M21 8 12 3 3 8v8l9 5 9-5z\"/><path d=\"M3 8l9 5 9-5\"/><path d=\"M12 13v8\"/>");
    static const QString person =
        QStringLiteral("<circle cx=\"12\" cy=\"8\" r=\"4\"/><path d=\"M4 21a8 8 0 0 1 16 0\"/>");
    static const QString truck = QStringLiteral(
        "<path d=\"M2 6h11v10H2z\"/><path d=\"M13 9h4l4 4v3h-8\"/><circle cx=\"6\" cy=\"18\" r=\"2\"/>"
        "<circle cx=\"17\" cy=\"18\" r=\"2\"/>");
    static const QString chart = QStringLiteral(
        "<path d=\"M3 21h18\"/><path d=\"M6 17v-5\"/><path d=\"M12 17V7\"/><path d=\"M18 17v-8\"/>");
    static const QString grid = QStringLiteral(
        "<rect x=\"3\" y=\"3\" width=\"7.5\" height=\"7.5\" rx=\"2\"/><rect x=\"13.5\" y=\"3\" width=\"7.5\" "
        "height=\"7.5\" rx=\"2\"/><rect x=\"3\" y=\"13.5\" width=\"7.5\" height=\"7.5\" rx=\"2\"/>"
        "<rect x=\"13.5\" y=\"13.5\" width=\"7.5\" height=\"7.5\" rx=\"2\"/>");
    if (id == QLatin1String("sales")) {
        return cart;
    }
    if (id == QLatin1String("cash")) {
        return wallet;
    }
    if (id == QLatin1String("products")) {
        return cube;
    }
    if (id == QLatin1String("customers")) {
        return person;
    }
    if (id == QLatin1String("suppliers")) {
        return truck;
    }
    if (id == QLatin1String("reports")) {
        return chart;
    }
    if (id == QLatin1String("settings")) {
        return railGearIcon();
    }
    return grid;
}
