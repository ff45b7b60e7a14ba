#pragma once

#include "ui/sale/screen/sale_action.h"

#include <optional>
#include <vector>

// What a key of the sale screen starts.
enum class SaleKeyOperation {
    charge,
    escape,
    removeSelected,
    selectNewerLine,
    selectOlderLine,
    openTools,
    backToSale,
    runAction
};

struct SaleBinding
{
    KeyActivator activator;
    SaleKeyOperation operation;
    // The action run by `runAction`; it points into the lists the bindings were built from.
    const SaleAction *action = nullptr;
};

// The action lists and the screen's mode that decide the key map.
struct SaleKeySources
{
    const std::vector<SaleAction> &rail;
    const std::vector<SaleAction> &functions;
    const std::vector<SaleAction> &tools;
    const std::optional<SaleAction> &settings;
    bool paymentMode = false;
    bool sectionOpen = false;
    bool hasSaleTools = false;
};

// The bindings in the order they are tried: the first one that accepts a key wins.
std::vector<SaleBinding> saleBindings(const SaleKeySources &sources);

// One key-down as the screen sees it.
struct SaleKeyPress
{
    int key = 0;
    bool shift = false;
    // Control, Alt or Meta held: no binding of the sale screen takes those.
    bool otherModifiers = false;
    bool lineSelected = false;
    // The focus is in a text that keeps the navigation keys for its caret: any editable text but
    // the capture field, or the capture field while it holds text.
    bool textKeepsNavigation = false;
    // The focus is in an editable text other than the capture field, whose caret the arrows move.
    bool textKeepsArrows = false;
};

// The binding the key starts, or none when the key is left to the focused control alone.
std::optional<SaleBinding> bindingFor(const std::vector<SaleBinding> &bindings, const SaleKeyPress &press);
