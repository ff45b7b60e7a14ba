/*
 * Keeps the steps each recorded sale still owes as rows of one table and works them off. Planning
 * writes the rows, running reads them back, applies each and deletes its row, and a retry feeds
 * the sales that still have rows through the same run. A sale must therefore be planned before it
 * is run, since a run knows only the stored rows. Failures come back as values, except when SQLite
 * has dropped a transaction the caller opened: then the exception goes through.
 */
#include "data/sales/sale_follow_ups.h"

#include "data/database/scoped_savepoint.h"
#include "data/events/event_projections.h"
#include "data/events/event_store_sqlite.h"
#include "data/sales/card_charge_settler.h"
#include "data/sql_values.h"
#include "domain/base/errors.h"
#include "domain/events/sale_recorded.h"

#include <QLoggingCategory>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

namespace {

Q_LOGGING_CATEGORY(followUpLog, "lumaro.sales")

QString messageOf(const std::exception &error)
{
    const auto *userError = dynamic_cast<const UserError *>(&error);
    return userError ? userError->userMessage() : QString::fromUtf8(error.what());
}

} // namespace

SaleFollowUps::SaleFollowUps(SQLite::Database &db, EventStoreSqlite &events,
                             const EventProjections &projections, CardChargeSettler *cards)
    : _db(db)
    , _statements(db)
    , _events(events)
    , _projections(projections)
    , _cards(cards)
{
    // The detail is part of the key so that one sale can owe the same step more than once: charges
    // A and B give two card rows, while a store's step has an empty detail. The table keeps its
    // rowid, which the other statements use for order and to address a single row.
    _db.exec("CREATE TABLE IF NOT EXISTS sale_follow_ups ("
             " event_id TEXT NOT NULL,"
             " step TEXT NOT NULL,"
             " detail TEXT NOT NULL DEFAULT '',"
             " attempts INTEGER NOT NULL DEFAULT 0,"
             " last_error TEXT,"
             " PRIMARY KEY (event_id, step, detail))");
    // The stores the steps write to are made now, with their tables: made for the first time
    // inside a step's savepoint, a failing step would roll their tables back with it.
    _projections.prepare(EventOrigin::recorded);
}

void SaleFollowUps::plan(const Event &sale, const std::vector<QString> &cardChargeIds)
{
    // The order built here is the order of the rowids, and so the order of the run: stores first,
    // then card charges.
    std::vector<std::pair<SaleFollowUpStep, QString>> steps;
    for (const QString &store : _projections.followUpsOwedBy(sale)) {
        steps.emplace_back(saleFollowUpStepOfStore(store), QString());
    }
    for (const QString &chargeId : cardChargeIds) {
        steps.emplace_back(SaleFollowUpStep::cardCharge, chargeId);
    }
    // Planning the same step again leaves the existing row alone, with its attempts and last
    // error.
    SQLite::Statement &insert = _statements.prepared(
        "INSERT OR IGNORE INTO sale_follow_ups (event_id, step, detail) VALUES (?, ?, ?)");
    ResetOnExit reset(insert);
    for (const auto &[step, detail] : steps) {
        insert.bind(1, utf8(sale.id()));
        insert.bind(2, utf8(saleFollowUpStepKey(step)));
        insert.bind(3, utf8(detail));
        insert.exec();
        insert.reset();
    }
}

std::vector<SaleFollowUpFailure> SaleFollowUps::run(const Event &sale, Steps steps)
{
    SQLite::Database &db = _db;
    std::vector<Pending> owed;
    std::optional<SQLite::Transaction> unit;
    bool callersUnit = false;
    try {
        owed = pendingOf(sale.id());
        if (steps != Steps::all) {
            std::erase_if(owed, [steps](const Pending &pending) {
                // A step with a store is a projection, one without is a card charge. For a
                // cards-only run a stock step gives true != false and is dropped, while a card
                // step gives false != false and stays.
                return saleFollowUpStore(pending.step).has_value() != (steps == Steps::projections);
            });
        }
        // One durable commit for all the steps of a sale, each in its own savepoint within it:
        // the caller's (the sale's own) when it runs them inside one.
        callersUnit = sqlite3_get_autocommit(db.getHandle()) == 0;
        // With nothing owed no transaction is opened, and inside the caller's transaction a second
        // one could not be begun.
        if (!owed.empty() && !callersUnit) {
            unit.emplace(db);
        }
    } catch (const std::exception &error) {
        qCWarning(followUpLog) << "venta" << sale.id() << "pasos pendientes ilegibles" << error.what();
        // The failure names no step, because it is not tied to one: either the rows could not be
        // read or the transaction could not be opened.
        return {{sale.id(), std::nullopt, messageOf(error)}};
    }
    std::vector<SaleFollowUpFailure> failures;
    for (const Pending &pending : owed) {
        try {
            // The step's writes to this database and the deletion of its row share this savepoint,
            // so an exception before the release undoes both and the step is still owed.
            ScopedSavepoint savepoint(_statements, "sale_follow_up");
            const std::optional<QString> refusal = apply(sale, pending);
            {
                SQLite::Statement &done = _statements.prepared("DELETE FROM sale_follow_ups WHERE rowid = ?");
                ResetOnExit reset(done);
                done.bind(1, static_cast<int64_t>(pending.row));
                done.exec();
            }
            savepoint.release();
            // A refusal is reported although its row is already deleted, so this is the only time
            // the caller hears of it.
            if (refusal) {
                failures.push_back({sale.id(), pending.step, *refusal});
            }
        } catch (const std::exception &error) {
            // A full disk or an I/O error can make SQLite give up the whole transaction: the steps
            // left would then each commit on their own, outside it. The caller's unit fails whole;
            // this one's commit fails and leaves every step owed.
            if (sqlite3_get_autocommit(db.getHandle()) != 0) {
                if (callersUnit) {
                    throw;
                }
                failures.push_back({sale.id(), pending.step, messageOf(error)});
                break;
            }
            const QString message = messageOf(error);
            qCWarning(followUpLog) << "venta" << sale.id() << saleFollowUpStepKey(pending.step) << message;
            failures.push_back({sale.id(), pending.step, message});
            // The savepoint has been unwound by now, so the raised attempt count is not undone
            // along with the failed step.
            noteFailure(pending.row, message);
        }
    }
    if (unit) {
        try {
            unit->commit();
        } catch (const std::exception &error) {
            // Nothing of this try holds: every step stays owed.
            qCWarning(followUpLog) << "venta" << sale.id() << "no se guardaron los registros" << error.what();
            // The list is rebuilt from all the owed steps, since those that had succeeded are
            // undone too, as are the attempt counts noted in this transaction. If the second of
            // three steps lost the transaction, the list held one entry and now holds three.
            failures.clear();
            for (const Pending &pending : owed) {
                failures.push_back({sale.id(), pending.step, messageOf(error)});
            }
        }
    }
    return failures;
}

std::vector<SaleFollowUpFailure> SaleFollowUps::retryPending()
{
    // The ids are gathered first and the query closed before any step runs, because the runs
    // delete from the table it reads.
    QStringList eventIds;
    {
        SQLite::Statement query(_db,
                                "SELECT event_id FROM sale_follow_ups GROUP BY event_id ORDER BY min(rowid)");
        while (query.executeStep()) {
            eventIds.push_back(textOf(query.getColumn(0)));
        }
    }
    std::vector<SaleFollowUpFailure> failures;
    for (const QString &eventId : eventIds) {
        const std::optional<Event> sale = _events.find(eventId);
        if (!sale) {
            // Purged long after the server took it: nothing left to project from.
            SQLite::Statement drop(_db, "DELETE FROM sale_follow_ups WHERE event_id = ?");
            drop.bind(1, utf8(eventId));
            drop.exec();
            continue;
        }
        for (SaleFollowUpFailure &failure : run(*sale)) {
            failures.push_back(std::move(failure));
        }
    }
    return failures;
}

int SaleFollowUps::pendingCount()
{
    // Counts steps, not sales: one sale owing two stores and one charge counts as three.
    SQLite::Statement query(_db, "SELECT count(*) FROM sale_follow_ups");
    query.executeStep();
    return query.getColumn(0).getInt();
}

std::vector<SaleFollowUps::Pending> SaleFollowUps::pendingOf(const QString &eventId)
{
    SQLite::Statement &query = _statements.prepared(
        "SELECT rowid, step, detail FROM sale_follow_ups WHERE event_id = ? ORDER BY rowid");
    ResetOnExit reset(query);
    query.bind(1, utf8(eventId));
    std::vector<Pending> pending;
    while (query.executeStep()) {
        pending.push_back({query.getColumn(0).getInt64(), saleFollowUpStepFromKey(textOf(query.getColumn(1))),
                           textOf(query.getColumn(2))});
    }
    return pending;
}

std::optional<QString> SaleFollowUps::apply(const Event &sale, const Pending &pending)
{
    // A projection either holds or throws; only a card charge can end in a refusal text.
    if (const std::optional<QString> store = saleFollowUpStore(pending.step)) {
        _projections.followUp(sale, *store);
        return std::nullopt;
    }
    return settleCard(sale, pending.detail);
}

std::optional<QString> SaleFollowUps::settleCard(const Event &sale, const QString &chargeId)
{
    // Thrown rather than returned, because a returned text counts as a finished step and its row
    // would be deleted; this way the charge stays owed until a terminal is there.
    if (!_cards) {
        throw StateError(QStringLiteral("La terminal de tarjetas no está disponible para aplicar el cobro ")
                         + chargeId + QLatin1Char('.'));
    }
    // The charge is tied to the receipt number, or to the event id when the sale has none.
    const QString reference = SaleRecorded::fromJson(sale.payload()).receiptNumber().value_or(sale.id());
    if (_cards->settle(chargeId, reference) == CardSettlement::refused) {
        // Not kept for a retry: a refused charge never becomes settleable later.
        return QStringLiteral(
                   "El cobro con tarjeta %1 no se aplicó a la venta: sólo se aplica a una venta un "
                   "cobro aprobado sin aplicar.")
            .arg(chargeId);
    }
    return std::nullopt;
}

void SaleFollowUps::noteFailure(qint64 row, const QString &message)
{
    // This is called from the run's own exception handler, so an error escaping here would abandon
    // the sale's remaining steps. Losing one attempt count is the smaller harm, as the row itself
    // stays.
    try {
        SQLite::Statement note(
            _db, "UPDATE sale_follow_ups SET attempts = attempts + 1, last_error = ? WHERE rowid = ?");
        note.bind(1, utf8(message));
        note.bind(2, static_cast<int64_t>(row));
        note.exec();
    } catch (const std::exception &error) {
        qCWarning(followUpLog) << "no se pudo anotar el intento" << error.what();
    }
}
