/*
 * Holds the rail's decisions as plain functions of width, ids and texts. RailChoice combines the
 * window's width with the cashier's choice, and its toggle and pick both go through placementAt,
 * so they act on what is shown at that width.
 */
#include "ui/sale/rail/rail_logic.h"

#include "l10n/clock_texts.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

constexpr int phoneWidth = 500;
constexpr int deskWidth = 1100;

} // namespace

RailPlacement RailChoice::placementAt(int width) const
{
    if (width <= phoneWidth) {
        return {RailLayout::phone, true};
    }
    // Without a choice the rail is collapsed up to 1100 and expanded above. A choice to expand
    // gives the overlay at 800 but a rail beside the content at 1200.
    const bool collapsed = _collapsed.value_or(width <= deskWidth);
    if (width > deskWidth || collapsed) {
        return {RailLayout::beside, collapsed};
    }
    return {RailLayout::overlay, false};
}

void RailChoice::toggleAt(int width)
{
    _collapsed = !placementAt(width).collapsed;
}

void RailChoice::pickedAt(int width)
{
    if (placementAt(width).layout == RailLayout::overlay) {
        // The fold is stored as the choice, so it also holds if the window is widened later.
        _collapsed = true;
    }
}

QString rail_texts::personDetail(const QString &registerLabel, std::optional<Timestamp> shiftStart)
{
    if (!shiftStart) {
        return QStringLiteral("Sin turno");
    }
    const QTime local = shiftStart->toDateTime().toLocalTime().time();
    return registerLabel + QStringLiteral(" · ") + clock12(local.hour(), local.minute());
}

QString rail_texts::initials(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList parts = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        return QStringLiteral("?");
    }
    if (parts.size() == 1) {
        return parts.front().left(2).toUpper();
    }
    // Words after the second are ignored: "Ana María López" gives "AM", while "Ana" alone gives
    // "AN".
    return (parts.at(0).left(1) + parts.at(1).left(1)).toUpper();
}

QString rail_texts::moreSubtitle(const QString &id)
{
    if (id == QLatin1String("customers")) {
        return QStringLiteral("Saldos, abonos y facturas");
    }
    if (id == QLatin1String("suppliers")) {
        return QStringLiteral("Pedidos, recepciones y proveedores");
    }
    if (id == QLatin1String("reports")) {
        return QStringLiteral("Ventas, márgenes y sucursales");
    }
    return {};
}

bool railShowsKeyHint(bool hintsOn, int width, const std::optional<QString> &keyLabel)
{
    return hintsOn && width > deskWidth && keyLabel && !keyLabel->isEmpty()
           && !keyLabel->startsWith(QLatin1String("Shift"));
}

bool phoneTabSelected(const QString &tabId, const QString &current, const QStringList &barIds)
{
    if (tabId != QLatin1String("more")) {
        return tabId == current;
    }
    // Sales is ruled out by name because barIds need not list it. With customers on the bar, a
    // current section of reports selects "more".
    return current == QLatin1String("more")
           || (current != QLatin1String("sales") && !barIds.contains(current));
}
