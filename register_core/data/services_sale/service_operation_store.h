#pragma once

#include "data/services_sale/service_types.h"

#include <QString>

#include <optional>
#include <vector>

class Clock;

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

// The services journal: a row is written before its operation leaves for the server and is kept
// for ever, so a lost answer can always be asked about under the same id.
class ServiceOperationStore final
{
public:
    // Creates the table when missing.
    ServiceOperationStore(SQLite::Database &connection, const Clock &clock);

    void create(const QString &id, const ServiceProduct &product, const QString &reference,
                std::optional<qint64> amount, std::optional<qint64> customerFee);
    std::optional<StoredOperation> byId(const QString &id);
    // The operation's status, its JSON and the time of the answer.
    void saveResponse(const ServiceOperation &operation);
    void attachCashMovement(const QString &id, const QString &movementId, const QString &eventId);
    void attachSaleEvent(const QString &id, const QString &eventId);
    // Neither approved nor declined, oldest first.
    std::vector<StoredOperation> unresolved();
    // Approved, but whose recording stopped before the sale event.
    std::vector<StoredOperation> approvedWithoutSale();

private:
    std::vector<StoredOperation> select(const char *where);

    SQLite::Database &_connection;
    const Clock &_clock;
};
