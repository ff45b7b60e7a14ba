/*
 * Holds the panel's wording and key rules without any widgets. The text helpers turn ages and
 * counts into Spanish phrases, and HeldSalesPanelLogic keeps the tickets with a selected index
 * that stays at 0 for an empty list. press() changes only that index and returns a step for the
 * caller to carry out; after a discard the caller must pass the new list to reload().
 */
#include "ui/sale/dialogs/held_sales_panel_logic.h"

#include <Qt>

#include <algorithm>

QString heldAgo(Timestamp heldAt, Timestamp now)
{
    constexpr qint64 microsPerMinute = 60LL * 1000 * 1000;
    // Each division drops the remainder, so ages round down: 119 minutes reads as 1 hour, and 47
    // hours as one day, "desde ayer". A ticket held later than now gives a negative figure and
    // falls under "hace un momento".
    const qint64 minutes = (now.micros() - heldAt.micros()) / microsPerMinute;
    if (minutes < 1) {
        return QStringLiteral("hace un momento");
    }
    if (minutes < 60) {
        return QStringLiteral("hace %1 min").arg(minutes);
    }
    const qint64 hours = minutes / 60;
    if (hours < 24) {
        return QStringLiteral("hace %1 h").arg(hours);
    }
    const qint64 days = hours / 24;
    if (days == 1) {
        return QStringLiteral("desde ayer");
    }
    return QStringLiteral("hace %1 días").arg(days);
}

QString articlesText(qsizetype lines)
{
    return lines == 1 ? QStringLiteral("1 artículo") : QStringLiteral("%1 artículos").arg(lines);
}

std::optional<QString> heldCountText(int count)
{
    if (count < 1) {
        return std::nullopt;
    }
    return QStringLiteral("%1 en espera").arg(count);
}

HeldSalesPanelLogic::HeldSalesPanelLogic(std::vector<HeldSale> held)
    : _held(std::move(held))
{
}

HeldPanelStep HeldSalesPanelLogic::press(int key, bool keypad)
{
    // An empty list makes this -1, which turns off the arrows and Delete below without a separate
    // check.
    const int last = static_cast<int>(_held.size()) - 1;
    switch (key) {
    case Qt::Key_Down:
        if (last >= 0) {
            _selected = std::min(_selected + 1, last);
        }
        return {};
    case Qt::Key_Up:
        if (last >= 0) {
            _selected = std::max(_selected - 1, 0);
        }
        return {};
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return {.resume = choose(_selected)};
    case Qt::Key_Delete:
        if (_selected <= last) {
            return {.discard = _selected};
        }
        return {};
    case Qt::Key_Escape:
        return {.closeWithoutChoice = true};
    default:
        break;
    }
    // Qt's digit key codes are consecutive, so the difference is the list position: key 3 gives 2,
    // the third ticket. A digit beyond the list yields no id from choose(), and so an empty step.
    if (!keypad && key >= Qt::Key_1 && key <= Qt::Key_9) {
        return {.resume = choose(key - Qt::Key_1)};
    }
    return {};
}

std::optional<QString> HeldSalesPanelLogic::choose(int position) const
{
    if (position < 0 || position >= static_cast<int>(_held.size())) {
        return std::nullopt;
    }
    return _held[static_cast<size_t>(position)].id;
}

void HeldSalesPanelLogic::reload(std::vector<HeldSale> held)
{
    _held = std::move(held);
    // The selection is kept by index, not by ticket. The inner max keeps the upper bound at 0 for
    // an empty list, because std::clamp requires that the upper bound is not below the lower one.
    _selected = std::clamp(_selected, 0, std::max(0, static_cast<int>(_held.size()) - 1));
}
