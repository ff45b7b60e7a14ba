#pragma once

#include "domain/catalog/kit_combo.h"

#include <span>

class SaleLine;
struct Promotion;

// A line on its way through pricing, before the ticket discount. Plain pointers into the cart, its
// sources and the combo list, all alive for the one pricing call.
struct LineBeforeTicket
{
    const SaleLine *line;
    qint64 gross;
    qint64 lineDiscount;
    // The best promotion of the line, or null.
    const Promotion *promotion;
    // The last combo that took this line, or null; then `promotionDiscount` is the combo's saving.
    const KitCombo *combo;
    qint64 promotionDiscount;
};

// Applies the combos greedily in list order to the lines with neither promotion nor manual discount:
// a product's whole combo saving sits on its first such line.
void applyKitCombos(std::span<LineBeforeTicket> lines, std::span<const KitCombo> combos);
