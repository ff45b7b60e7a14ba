#pragma once

#include "data/database/statement_cache.h"
#include "data/sales/sale_recording_types.h"

#include <optional>
#include <vector>

class CardChargeSettler;
class EventProjections;
class EventStoreSqlite;

namespace SQLite {
class Database;
}

// The follow-ups this register's own recorded sales owe: the follow-up routes of the projection
// table (customer credit, stock, the shift's cash journal, foreign-cash deposits) and the card
// settlements. The steps a sale owes are written in the sale's own commit, keyed by its event id;
// each step then runs in a savepoint together with the removal of its mark, so a step holds
// exactly once however often it is tried, and a step that fails stays pending until a later try
// from the log holds.
class SaleFollowUps final
{
public:
    // Creates its table when missing, and makes the stores the routes write to. The card journal
    // may be absent (no terminal): card steps then wait for one.
    SaleFollowUps(SQLite::Database &db, EventStoreSqlite &events, const EventProjections &projections,
                  CardChargeSettler *cards);

    // Inside the sale's recording: notes which steps this sale owes.
    void plan(const Event &sale, const std::vector<QString> &cardChargeIds);
    // Which of a sale's steps a run takes: the projections write only to this database, so they
    // may share the sale's own commit; a card's settlement is written in the terminal's journal,
    // so it waits until the sale has committed.
    enum class Steps { all, projections, cardCharges };
    // Runs the pending steps of one sale, in order; a failing step does not stop the others.
    std::vector<SaleFollowUpFailure> run(const Event &sale, Steps steps = Steps::all);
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
    std::optional<QString> settleCard(const Event &sale, const QString &chargeId);
    void noteFailure(qint64 row, const QString &message);

    SQLite::Database &_db;
    // What every sale runs: noting its steps, reading them back, striking each one done.
    StatementCache _statements;
    EventStoreSqlite &_events;
    const EventProjections &_projections;
    CardChargeSettler *_cards;
};
