#pragma once

#include "data/database/statement_cache.h"

#include <QString>

class Event;

namespace SQLite {
class Database;
}

// Writes the customer tables from the events that touch a customer's account. Every row is keyed
// by the id of the event that caused it, so an event applied twice changes nothing.
class CustomerLedgerProjection final
{
public:
    explicit CustomerLedgerProjection(SQLite::Database &db);

    // Events of other types are ignored. A customer or credit-payment event without its required
    // texts throws TypeError before anything is written.
    void apply(const Event &event);

private:
    void applySaleRecorded(const Event &event);
    void applySaleVoided(const Event &event);
    void applySaleRefunded(const Event &event);
    void applyCustomerSaved(const Event &event);
    void applyCreditPayment(const Event &event);
    void recordMovement(const Event &event, const QString &customerId, const char *kind, qint64 amount,
                        const QString &reference);
    void allocate(const QString &paymentEventId, const QString &saleEventId, qint64 amount);

    SQLite::Database &_db;
    // A customer's sale writes at every such sale.
    StatementCache _statements;
};
