#pragma once

#include "data/sales/sale_follow_ups.h"
#include "data/sales/sale_recorder_stores.h"
#include "data/sales/sale_recording_types.h"

class CardChargeSettler;

// Turns a paid cart into the one "sale.recorded" event of the sale and projects it into this
// register's records. The receipt number, the sale and its projections are written in one durable
// commit, so a printed ticket's sale and number survive a power cut; a projection that fails is
// undone alone and kept to be tried again, never a reason to record the cart again.
class SaleRecorder final
{
public:
    SaleRecorder(SaleRecorderStores stores, CardChargeSettler *cards);

    // Throws StateError before anything is recorded: an empty cart, change the cash cannot give,
    // payments short of the total. Projection failures come back in the result instead.
    RecordedSale record(const SaleToRecord &sale);
    // The projections earlier sales still owe, oldest first; what still fails stays owed.
    std::vector<SaleFollowUpFailure> retryPending() { return _followUps.retryPending(); }
    int pendingFollowUps() { return _followUps.pendingCount(); }

private:
    std::optional<CashLimitStatus> overLimit(const std::optional<QString> &shiftId);

    SaleRecorderStores _stores;
    SaleFollowUps _followUps;
};
