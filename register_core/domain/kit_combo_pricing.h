#pragma once

#include "domain/kit_combo.h"
#include "domain/promotion.h"

#include <optional>
#include <span>

class SaleLine;

// A line on its way through pricing, before the ticket discount.
struct LineBeforeTicket
{
    const SaleLine *line = nullptr;
    qint64 gross = 0;
    qint64 lineDiscount = 0;
    std::optional<AppliedPromotion> promo;
};

// Applies the combos greedily in list order to the lines with neither promotion nor manual discount:
// a product's whole combo saving sits on its first such line, as a promotion labelled "Paquete …".
void applyKitCombos(std::span<LineBeforeTicket> lines, std::span<const KitCombo> combos);
