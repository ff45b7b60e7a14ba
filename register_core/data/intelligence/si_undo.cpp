// Reversing an approval made on this register, all or nothing.
#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "data/events/event_log.h"
#include "data/intelligence/si_actions.h"
#include "data/promotions/promotion_repository.h"
#include "data/suppliers/purchase_order_repository.h"
#include "domain/base/errors.h"

namespace {

// Approvals that changed a price or the catalogue leave what puts them back; one
// without it cannot be undone here.
bool needsRestore(const SiSuggestion &suggestion)
{
    return suggestion.kind == SiSuggestionKind::reprice || suggestion.kind == SiSuggestionKind::addProduct;
}

// Goes through all promotions and saves a changed copy of the one with this id. An id that matches
// none changes nothing and raises no error, so a promotion that is gone does not stop the undo.
void switchPromotions(PromotionRepository &promotions, const QString &promotionId, bool active)
{
    for (const Promotion &promotion : promotions.all()) {
        if (promotion.id == promotionId) {
            promotions.save(promotion.copyWith(active));
        }
    }
}

} // namespace

bool SiActions::canUndo(const SiSuggestion &suggestion) const
{
    // Without a decision on this key there is nothing to undo.
    const std::optional<QString> decision = _stores.decisions.decisionOf(suggestion.key);
    if (!decision) {
        return false;
    }
    // The ledger is asked only for an approved price change or added product. A dismissed reprice
    // can be undone without a restore; an approved one without it cannot.
    return !needsRestore(suggestion) || *decision != QStringLiteral("approved")
           || SiLedger(_stores.database.connection()).restoreOf(suggestion.key).has_value();
}

void SiActions::undo(const SiSuggestion &suggestion, const std::optional<QString> &orderId,
                     const std::optional<QString> &promotionId)
{
    requireDecider();
    // Everything that could refuse is asked before the first change.
    if (!canUndo(suggestion)) {
        throw StateError(QStringLiteral("Esta decisión no se puede deshacer en esta caja."));
    }
    // Stays empty when no id is given or the order is not found, and then the cancelling below is
    // passed over.
    std::optional<PurchaseOrder> order;
    if (orderId) {
        order = _stores.orders.findById(*orderId);
        // Only a completely received order refuses; any other receipt status goes on to be
        // cancelled.
        if (order && order->receiptStatus() == ReceiptStatus::received) {
            throw StateError(QStringLiteral("La orden ya se recibió completa"));
        }
    }
    SiLedger ledger(_stores.database.connection());
    // Read before the changes begin, since `ledger.remove` takes the entry away at their end.
    const std::optional<Json> restore = ledger.restoreOf(suggestion.key);
    _stores.log.recordTogether([&] {
        if (promotionId) {
            switchPromotions(_stores.promotions, *promotionId, false);
        }
        if (order) {
            _stores.orders.cancel(*order);
        }
        if (restore) {
            // Each of the three members is looked up on its own, so a restore may hold one,
            // several or none of them.
            if (const auto branchPrice = restore->find("branchPrice"); branchPrice != restore->end()) {
                _stores.record(EventType::productBranchPrice, *branchPrice,
                               [this](const Event &event) { _stores.catalog.applyBranchPriceEvent(event); });
            }
            if (const auto promotions = restore->find("promotions"); promotions != restore->end()) {
                for (const Json &id : *promotions) {
                    // The opposite of the switch above: the promotions listed in the restore are
                    // turned on again, while the suggestion's own is turned off.
                    switchPromotions(_stores.promotions, QString::fromStdString(id.get<std::string>()), true);
                }
            }
            if (const auto product = restore->find("product"); product != restore->end()) {
                // The added product is not deleted: its stored form is recorded again with only
                // "active" changed. The copy is needed because `restore` is const.
                Json withdrawn = *product;
                withdrawn["active"] = false;
                _stores.record(EventType::productSaved, std::move(withdrawn),
                               [this](const Event &event) { _stores.catalog.applyProductEvent(event); });
            }
        }
        ledger.remove(suggestion.key);
        recordDecision(suggestion, Decision::dismissed, {}, std::nullopt);
        // Must follow `recordDecision`, so that the last thing done to this key is the forgetting
        // and not the dismissal.
        _stores.decisions.forget(suggestion.key);
    });
}
