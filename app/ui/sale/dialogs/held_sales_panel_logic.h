#pragma once

#include "data/held_sales/held_sale.h"

#include <QString>

#include <optional>
#include <vector>

// The age of a held ticket as the panel says it, from when it was held to now.
QString heldAgo(Timestamp heldAt, Timestamp now);

// "1 artículo", "3 artículos": lines, not units.
QString articlesText(qsizetype lines);

// The count badge's text: none below 1.
std::optional<QString> heldCountText(int count);

// What the held-sales panel does with its keys: a choice to resume, a discard to confirm, or nothing.
struct HeldPanelStep
{
    std::optional<QString> resume{};
    std::optional<int> discard{};
    bool closeWithoutChoice = false;
};

// The list of parked tickets and the selection the panel's keys move.
class HeldSalesPanelLogic final
{
public:
    explicit HeldSalesPanelLogic(std::vector<HeldSale> held);

    const std::vector<HeldSale> &held() const { return _held; }
    int selected() const { return _selected; }

    // Arrows move the selection within the list; Enter and the digits 1 to 9 resume; Delete asks to
    // discard the selected ticket. Digits of the numeric keypad are not choices.
    HeldPanelStep press(int key, bool keypad);
    // A tile tapped: resume that ticket; none outside the list.
    std::optional<QString> choose(int position) const;
    // After a discard: the fresh list, with the selection kept inside it.
    void reload(std::vector<HeldSale> held);

private:
    std::vector<HeldSale> _held;
    int _selected = 0;
};
