#pragma once

#include "ui/sale/catalogue/catalogue_query.h"
#include "ui/sale/screen/sale_action.h"

#include <vector>

// The suggestion tiles the window has room for: 3 slots up to 900 px, 4 up to 1100, 5 above; a
// phone window shows a strip of up to 6 instead.
struct SuggestionSlots
{
    int count = 3;
    bool strip = false;
};
SuggestionSlots suggestionSlots(int windowWidth);

// The best-ranked priced products of the pool that are not in the cart, as many as the slots.
std::vector<Product> chooseSuggestions(const std::vector<Product> &pool, const QStringList &cartProductIds,
                                       const ProductRanking &rank, int windowWidth);

// One button of the quick-action row: the shell's action and its labels.
struct QuickAction
{
    SaleAction action;
    QString wideLabel;
    QString compactLabel;
};

// The four everyday tools in their fixed order, each only when the shell offers it.
std::vector<QuickAction> quickActions(const std::vector<SaleAction> &tools);
