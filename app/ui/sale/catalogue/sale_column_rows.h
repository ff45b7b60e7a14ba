#pragma once

#include "domain/catalog/product.h"
#include "ui/sale/catalogue/catalogue_texts.h"
#include "ui/sale/catalogue/sale_suggestions.h"

#include <functional>
#include <optional>
#include <vector>

class CurrencyCatalog;
class SToolsButton;
class QWidget;

// The rows of the catalogue column above the grid that save the cashier a search: the sale-tools
// menu beside the capture field, the four everyday tools, and the suggested products.

struct SaleActionRunner
{
    std::function<bool(const SaleAction &action)> canRun{};
    std::function<void(const SaleAction &action)> run{};
};

// The "herramientas-venta" menu button with one entry per sale tool, or none without tools.
SToolsButton *buildSaleToolsButton(const std::vector<SaleAction> &saleTools, const SaleActionRunner &runner);

// One equal-width button per everyday tool the shell offers, in their fixed order; a tool the
// screen may not run now is dimmed and ignores taps. Empty (no height) when none is offered.
QWidget *buildQuickActionRow(const std::vector<SaleAction> &tools, int windowWidth,
                             const SaleActionRunner &runner);

struct SuggestionSectionSpec
{
    std::vector<Product> products{};
    int windowWidth = 0;
    const CurrencyCatalog *currencies = nullptr;
    std::function<std::optional<PromoTexts>(const Product &product)> promotionTexts{};
    // Selling is possible: tiles take taps.
    bool enabled = true;
    std::function<void(const Product &product)> add{};
};

// The "Sales Intelligence" heading and one tile per suggested product, or none without products.
QWidget *buildSuggestionSection(const SuggestionSectionSpec &spec);
