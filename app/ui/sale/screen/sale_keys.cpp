/*
 * Turns the sale screen's mode and action lists into an ordered key map, then picks at most one
 * binding for a key press. The caller passes the result of `saleBindings` to `bindingFor` and
 * starts the operation it returns. Nothing is kept between presses, but the bindings point into
 * the caller's lists, which must stay alive and unchanged while they are used.
 */
#include "ui/sale/screen/sale_keys.h"

#include <Qt>

namespace {

// Up and Down are left out because `textKeepsArrows` decides those separately.
bool isNavigationKey(int key)
{
    return key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_Insert || key == Qt::Key_PageUp
           || key == Qt::Key_PageDown;
}

void bindActions(std::vector<SaleBinding> &bindings, const std::vector<SaleAction> &actions)
{
    // Taken by reference: the address of a loop copy would dangle after its turn.
    for (const SaleAction &action : actions) {
        if (action.activator) {
            bindings.push_back({*action.activator, SaleKeyOperation::runAction, &action});
        }
    }
}

} // namespace

std::vector<SaleBinding> saleBindings(const SaleKeySources &sources)
{
    std::vector<SaleBinding> bindings;
    // The payment panel answers its own keys.
    if (sources.paymentMode) {
        return bindings;
    }
    if (sources.sectionOpen) {
        bindings.push_back({{Qt::Key_Escape}, SaleKeyOperation::backToSale});
        bindings.push_back({{Qt::Key_F1}, SaleKeyOperation::backToSale});
        bindActions(bindings, sources.rail);
    } else {
        bindings.push_back({{Qt::Key_F12}, SaleKeyOperation::charge});
        bindings.push_back({{Qt::Key_Escape}, SaleKeyOperation::escape});
        bindings.push_back({{Qt::Key_Delete}, SaleKeyOperation::removeSelected});
        // The ticket shows the newest line on top: Up goes towards it, Down away from it.
        bindings.push_back({{Qt::Key_Up}, SaleKeyOperation::selectNewerLine});
        bindings.push_back({{Qt::Key_Down}, SaleKeyOperation::selectOlderLine});
        if (sources.hasSaleTools) {
            bindings.push_back({{Qt::Key_Home}, SaleKeyOperation::openTools});
        }
        // Added after the fixed keys, so an action with the same key and shift as one of them is
        // never reached.
        bindActions(bindings, sources.rail);
        bindActions(bindings, sources.functions);
        bindActions(bindings, sources.tools);
    }
    // Bound with or without an open section, and last, so it yields to every earlier binding.
    if (sources.settings && sources.settings->activator) {
        bindings.push_back({*sources.settings->activator, SaleKeyOperation::runAction, &*sources.settings});
    }
    return bindings;
}

std::optional<SaleBinding> bindingFor(const std::vector<SaleBinding> &bindings, const SaleKeyPress &press)
{
    // These refusals precede the search, so they also hold back actions bound to such keys.
    if (press.key == Qt::Key_Delete && !press.lineSelected) {
        return std::nullopt;
    }
    if (isNavigationKey(press.key) && press.textKeepsNavigation) {
        return std::nullopt;
    }
    if ((press.key == Qt::Key_Up || press.key == Qt::Key_Down) && press.textKeepsArrows) {
        return std::nullopt;
    }
    if (press.otherModifiers) {
        return std::nullopt;
    }
    for (const SaleBinding &binding : bindings) {
        // Shift must match exactly: an action on F4 does not answer Shift+F4.
        if (binding.activator.key == press.key && binding.activator.shift == press.shift) {
            return binding;
        }
    }
    return std::nullopt;
}
