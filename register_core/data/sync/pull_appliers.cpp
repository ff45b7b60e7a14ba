/*
 * Dispatches pulled events by type and builds the appliers that carry them into the stores. An
 * event passed to the routes runs through the appliers registered for its type, while the stock
 * and sales-intelligence appliers add this register's branch and register ids. The closures keep
 * references to the stores and the branch repository, which must outlive them; ids and callbacks
 * are moved in.
 */
#include "pull_appliers.h"

#include "data/branches/branch_repository.h"
#include "data/customers/customer_repository.h"
#include "data/stock/stock_sqlite.h"

void PullEventRoutes::on(EventType type, PullApplier apply)
{
    // The first registration for a type creates its list and later ones append, so several stores
    // can share a type and run in registration order.
    _routes[static_cast<int>(type)].push_back(std::move(apply));
}

void PullEventRoutes::apply(const Event &event) const
{
    const auto found = _routes.constFind(static_cast<int>(event.type()));
    if (found == _routes.constEnd()) {
        return;
    }
    // An exception from one applier leaves the loop, so those after it do not see the event.
    for (const PullApplier &apply : *found) {
        apply(event);
    }
}

PullApplier PullEventRoutes::applier() const
{
    // Captures this, so the routes object must outlive the applier and stay at the same address.
    return [this](const Event &event) { apply(event); };
}

void routeCustomerEvents(PullEventRoutes &routes, CustomerRepository &customers)
{
    for (EventType type : {EventType::customerSaved, EventType::saleRecorded, EventType::creditPayment,
                           EventType::saleVoided, EventType::saleRefunded}) {
        routes.on(type, [&customers](const Event &event) { customers.applyEvent(event); });
    }
}

QString myBranchId(const BranchRepository &branches, const QString &identityBranchId)
{
    const std::optional<Branch> mine = branches.mine();
    return mine ? mine->id : identityBranchId;
}

PullApplier stockPullApplier(StockSqlite &stock, const BranchRepository &branches, QString identityBranchId,
                             QString registerId, std::function<bool()> inventoryEnabled, EventRecorder record)
{
    return [&stock, &branches, identityBranchId = std::move(identityBranchId), registerId = std::move(registerId),
            inventoryEnabled = std::move(inventoryEnabled), record = std::move(record)](const Event &event) {
        // Looked up for each event, so a change of the branch flagged as mine takes effect without
        // rebuilding the applier.
        const QString branchId = myBranchId(branches, identityBranchId);
        // With no callback given, stock effects count as enabled.
        const bool effects = inventoryEnabled ? inventoryEnabled() : true;
        stock.applyEvent(event, effects, branchId, registerId);
        if (event.type() != EventType::inventoryMovement) {
            return;
        }
        const std::optional<InventoryMovement> received = stock.receiveTransferEvent(
            branchId, event.payload(), event.branchId(), eventTypeKey(EventType::inventoryMovement));
        // The event is recorded first because attachEvent needs its id to link the received
        // movement to it. When nothing was received, or no recorder was given, no event is
        // written.
        if (received && record) {
            const Event recorded = record(EventType::inventoryMovement, StockSqlite::payloadFor(*received), {});
            stock.attachEvent(received->id, recorded.id());
        }
    };
}

PullApplier salesIntelligencePullApplier(BranchHistoryApplier applyFromBranch, const BranchRepository &branches,
                                         QString identityBranchId, QString registerId)
{
    return [applyFromBranch = std::move(applyFromBranch), &branches, identityBranchId = std::move(identityBranchId),
            registerId = std::move(registerId)](const Event &event) {
        applyFromBranch(event, myBranchId(branches, identityBranchId), registerId);
    };
}
