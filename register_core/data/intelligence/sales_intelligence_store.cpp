#include "data/intelligence/sales_intelligence_store.h"

#include "data/database/app_database.h"
#include "data/sql_values.h"
#include "domain/base/json.h"
#include "domain/base/timestamp.h"
#include "domain/events/event.h"
#include "domain/events/sale_recorded.h"

#include <QDateTime>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

bool isHistoryType(EventType type)
{
    return type == EventType::saleRecorded || type == EventType::saleVoided || type == EventType::shiftClosed
           || type == EventType::supplierDelivery;
}

} // namespace

SalesIntelligenceStore::SalesIntelligenceStore(AppDatabase &database)
    : _connection(database.connection())
{
}

void SalesIntelligenceStore::apply(const Event &) {}

void SalesIntelligenceStore::applyFromBranch(const Event &event, const QString &branchId,
                                             const QString &registerId)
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

QHash<QString, QList<double>> SalesIntelligenceStore::dailySales(Timestamp now, int days) const
{
    const QDate lastDay = now.toDateTime().toLocalTime().date();
    // A day more than asked: the first local day may start before its UTC date does.
    SQLite::Statement query(_connection,
                            "SELECT occurred_at, payload FROM si_history WHERE type = 'sale.recorded'"
                            " AND rtrim(occurred_at, 'Z') >= rtrim(?, 'Z')");
    query.bind(1, utf8(now.plusDays(-(days + 1)).toIso()));
    QHash<QString, QList<double>> sales;
    while (query.executeStep()) {
        const std::optional<Timestamp> at = Timestamp::tryParseIso(textOf(query.getColumn(0)));
        if (!at) {
            continue;
        }
        const qint64 back = at->toDateTime().toLocalTime().date().daysTo(lastDay);
        if (back < 0 || back >= days) {
            continue;
        }
        try {
            const SaleRecorded sale = SaleRecorded::fromJson(parseJson(query.getColumn(1).getString()));
            for (const SaleRecordedLine &line : sale.lines()) {
                if (!line.productId) {
                    continue;
                }
                QList<double> &perDay = sales[*line.productId];
                if (perDay.isEmpty()) {
                    perDay.fill(0, days);
                }
                perDay[days - 1 - static_cast<int>(back)] += line.quantity;
            }
        } catch (const std::exception &) {
            continue;
        }
    }
    return sales;
}
