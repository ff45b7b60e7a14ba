/*
 * Connects the register's suggestions to the suggestions screen, to the rows of the products
 * screen and to a count of what is pending. Each entry point turns the person's role into rights
 * and builds its own SiActions with them, so what is listed and what may be approved follow from
 * the same role. Approving from a product row and counting stock are coroutines that look the
 * product up again first, because the catalogue may have changed since the suggestion was made.
 */
#include "ui/shell/intelligence_page.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/database/failure_message.h"
#include "data/intelligence/si_actions.h"
#include "domain/base/clock.h"
#include "domain/business/cashier.h"
#include "session/register.h"
#include "session/register_groups.h"
#include "ui/intelligence/intelligence_screen.h"
#include "ui/intelligence/si_card_logic.h"
#include "ui/products/product_insights.h"
#include "ui/products/stock_adjustment.h"

#include <QPointer>

namespace {

// Counts one product by hand, as the products screen does, when it is still in the catalogue.
QCoro::Task<> countProductStock(QPointer<QWidget> context, ProductsStores stores, QString productId)
{
    const std::optional<Product> product = stores.catalog.findById(productId);
    // The widget may have closed and the product may have been deleted since the row was drawn;
    // either way there is nothing to count and no message is shown.
    if (!product || !context) {
        co_return;
    }
    QCoro::Task<std::optional<InventoryMovement>> adjusting =
        adjustStock(context, stores, *product, InventoryMovementType::adjustment);
    co_await std::move(adjusting);
}

// Approves from a product's row with the suggestion's own proposal, as the suggestions screen
// does without an edit.
QCoro::Task<std::pair<QString, bool>> approveFromProductRow(std::shared_ptr<SiActions> actions, Register *reg,
                                                            SiSuggestion suggestion)
{
    // Holds the message to show and whether the approval went through. Exceptions are turned into
    // the same pair, so the row handles a failure like a refusal.
    std::pair<QString, bool> answer;
    try {
        // Stays none when the product is no longer in the catalogue, and the values are then
        // worked out without a current price.
        std::optional<qint64> currentPrice;
        if (const std::optional<Product> product = reg->catalog().findById(suggestion.productId())) {
            currentPrice = product->price;
        }
        // The empty second argument stands for no edit, so the suggestion's own proposal is used.
        const std::optional<SiApprovalValues> values =
            siApprovalValues(suggestion, std::nullopt, currentPrice);
        if (!values) {
            answer = {QStringLiteral("El producto ya no está en el catálogo: no se puede aplicar la rebaja."),
                      false};
        } else {
            const SiApproval approval = actions->approve(
                suggestion, SiApproveOptions{.now = reg->clock().now().toDateTime().toLocalTime(),
                                             .price = values->price,
                                             .quantity = values->quantity});
            answer = {approval.message, approval.ok};
        }
    } catch (const std::exception &error) {
        answer = {failureMessageOf(error), false};
    }
    co_return answer;
}

} // namespace

// Listing and approving share one SiActions, kept alive by the two callbacks. The register is held
// by plain pointer and must outlive them.
ProductSuggestions productSuggestionsFor(Register &reg, const Cashier &cashier)
{
    auto actions = std::make_shared<SiActions>(siActionStoresOf(reg), siRightsOf(cashier.role));
    Register *owner = &reg;
    return ProductSuggestions{.pending =
                                  [actions](Timestamp now) {
                                      // A missing list is shown as an empty one, so the products
                                      // screen has no null case to handle.
                                      const std::shared_ptr<const SiSuggestionList> list =
                                          actions->pendingCached(now.toDateTime().toLocalTime());
                                      return list ? *list : SiSuggestionList{};
                                  },
                              .approve =
                                  [actions, owner](SiSuggestion suggestion) {
                                      return approveFromProductRow(actions, owner, std::move(suggestion));
                                  }};
}

// Expects the person who was let through, who may not be the one signed in, since the rights come
// from that person's role. The same rights feed the actions and the screen's canManage switch, so
// the buttons offered and the approvals accepted agree.
QWidget *intelligencePage(Register &reg, const Cashier &allowed, ShellAutonomySwitch onAutonomy)
{
    const SiRights rights = siRightsOf(allowed.role);
    IntelligenceScreenInputs inputs{
        .actions = std::make_unique<SiActions>(siActionStoresOf(reg), rights),
        .catalog = reg.catalog(),
        .stock = reg.stock(),
        .intelligence = reg.intelligence(),
        .currencies = reg.currencyCatalog(),
        .clock = reg.clock(),
        .canManage = rights == SiRights::decide,
        .onAutonomy = std::move(onAutonomy),
        .countStock = [stores = productsStoresOf(reg)](QPointer<QWidget> context, QString productId) {
            return countProductStock(std::move(context), stores, std::move(productId));
        }};
    return new IntelligenceScreen(std::move(inputs));
}

// Makes a short-lived SiActions for this one count. It uses the register's clock in local time, as
// the product rows' list and the approvals do, so that they agree on the current day.
int pendingSuggestionsFor(Register &reg, const Cashier &cashier)
{
    SiActions actions(siActionStoresOf(reg), siRightsOf(cashier.role));
    return int(actions.pendingCached(reg.clock().now().toDateTime().toLocalTime())->size());
}
