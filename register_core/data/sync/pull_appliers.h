#pragma once

#include "data/sync/pull_synchronizer.h"
#include "data/events/events_types.h"
#include "domain/event.h"

#include <QHash>

#include <functional>

class BranchRepository;
class CustomerRepository;
class StockSqlite;

// The business dispatcher: hands each pulled event to the stores that keep its type. Stores
// register their apply operations here; a type nobody registered is ignored.
class PullEventRoutes final
{
public:
    void on(EventType type, PullApplier apply);
    void apply(const Event &event) const;
    // The dispatcher as one applier; it reads the routes as they are when each event arrives.
    PullApplier applier() const;

private:
    QHash<int, std::vector<PullApplier>> _routes;
};

// Customer credit follows customers, sales, payments, voids and refunds of every register.
void routeCustomerEvents(PullEventRoutes &routes, CustomerRepository &customers);

// This register's branch: the one flagged as mine, else the identity's.
QString myBranchId(const BranchRepository &branches, const QString &identityBranchId);

// Applies other registers' stock effects once each, and receives transfers sent to this branch,
// recording the receipt as a new "inventory.movement" of this register.
PullApplier stockPullApplier(StockSqlite &stock, const BranchRepository &branches, QString identityBranchId,
                             QString registerId, std::function<bool()> inventoryEnabled, EventRecorder record);

// The sales-intelligence store's copy of this branch's history, until that store is built:
// `applyFromBranch` receives every event with this register's branch and register ids.
using BranchHistoryApplier = std::function<void(const Event &, const QString &branchId, const QString &registerId)>;
PullApplier salesIntelligencePullApplier(BranchHistoryApplier applyFromBranch, const BranchRepository &branches,
                                         QString identityBranchId, QString registerId);
