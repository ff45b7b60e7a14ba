#include "data/intelligence/sales_intelligence_store.h"

#include "data/database/app_database.h"
#include "data/sql_values.h"
#include "domain/event.h"
#include "domain/json.h"
#include "domain/timestamp.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

bool isHistoryType(EventType type)
{
    return type == EventType::saleRecorded || type == EventType::saleVoided || type == EventType::shiftClosed ||
           type == EventType::supplierDelivery;
}

} // namespace

SalesIntelligenceStore::SalesIntelligenceStore(AppDatabase &database)
    : _connection(database.connection())
{
}

void SalesIntelligenceStore::apply(const Event &)
{
}

void SalesIntelligenceStore::applyFromBranch(const Event &event, const QString &branchId, const QString &registerId)
{
    if (event.branchId() != branchId || event.registerId() == registerId || !isHistoryType(event.type())) {
        return;
    }
    SQLite::Statement insert(_connection, "INSERT OR IGNORE INTO si_history (id, type, register_id, user_id, "
                                          "occurred_at, payload) VALUES (?, ?, ?, ?, ?, ?)");
    insert.bind(1, utf8(event.id()));
    insert.bind(2, utf8(eventTypeKey(event.type())));
    insert.bind(3, utf8(event.registerId()));
    insert.bind(4, utf8(event.userId()));
    insert.bind(5, utf8(event.occurredAt().toIso()));
    insert.bind(6, dumpJson(event.payload()));
    if (insert.exec() > 0) {
        apply(event);
    }
}
