#pragma once

#include "data/sales/sale_recording_types.h"

#include <optional>
#include <vector>

class CardChargeSettler;
class Register;

// The projections of this register's own recorded sales: customer credit, stock (kits by their
// components), the shift's cash journal, foreign-cash deposits and card settlements. The steps a
// sale needs are written in the sale's own commit, keyed by its event id; each step then runs in
// a savepoint together with the removal of its mark, so a step holds exactly once however often
// it is tried, and a step that fails stays pending until a later try holds.
class SaleFollowUps final
{
public:
    // Creates its table when missing. The card journal may be absent (no terminal): card steps
    // then wait for one.
    SaleFollowUps(Register &reg, CardChargeSettler *cards);

    // Inside the sale's recording: notes which steps this sale needs.
    void plan(const Event &sale, bool inventoryEnabled, const std::vector<QString> &cardChargeIds);
    // Runs the pending steps of one sale, in order; a failing step does not stop the others.
    std::vector<SaleFollowUpFailure> run(const Event &sale);
    // Every pending step of every sale, oldest sale first.
    std::vector<SaleFollowUpFailure> retryPending();
    int pendingCount();

private:
    struct Pending
    {
        qint64 row = 0;
        SaleFollowUpStep step = SaleFollowUpStep::stock;
        QString detail;
    };

    std::vector<Pending> pendingOf(const QString &eventId);
    // A card charge the journal refuses gives its message: the step is over, but did not hold.
    std::optional<QString> apply(const Event &sale, const Pending &pending);
    void deductStock(const Event &sale);
    void postCash(const Event &sale);
    void depositForeignCash(const Event &sale);
    std::optional<QString> settleCard(const Event &sale, const QString &chargeId);
    void noteFailure(qint64 row, const QString &message);

    Register &_register;
    CardChargeSettler *_cards;
};
