/*
 * Turns marked rows into recorded events. The marked ids are gathered first, then each person is
 * read afresh, handed to the recorder, and stamped with the time and source of the resulting
 * event.
 */
#include "cashier_publisher.h"

#include "data/cashiers/cashier_payload.h"
#include "data/cashiers/cashier_rows.h"

#include <QLoggingCategory>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

Q_LOGGING_CATEGORY(cashierLog, "lumaro.cashiers")

} // namespace

CashierPublisher::CashierPublisher(SQLite::Database &database, EventRecorder record)
    : _database(database)
    , _record(std::move(record))
{
}

void CashierPublisher::publishPending()
{
    if (!_record) {
        return;
    }
    try {
        // Gathered before publishing, because publishing updates the column this query filters on.
        QStringList ids;
        SQLite::Statement query(
            _database,
            "SELECT id FROM cashiers WHERE publish_pending <> 0 ORDER BY rtrim(created_at, 'Z') ASC, id ASC");
        while (query.executeStep()) {
            ids.append(QString::fromStdString(query.getColumn(0).getString()));
        }
        // The first failure ends the loop: if the second of three throws, the first is published
        // and the other two stay marked.
        for (const QString &id : ids) {
            publish(id);
        }
    } catch (const std::exception &error) {
        // The change stays stored and marked; the next write or start-up publishes it.
        qCWarning(cashierLog) << "no se pudo publicar a una persona:" << error.what();
    }
}

void CashierPublisher::publish(const QString &id)
{
    const std::optional<CashierRow> row = findCashierRow(_database, id);
    if (!row) {
        return;
    }
    // `id` is captured by reference, so the recorder must call this before `publish` returns.
    _record(EventType::cashierSaved, cashierSavedPayload(*row), [this, &id](const Event &event) {
        SQLite::Statement stamp(
            _database, "UPDATE cashiers SET updated_at = ?, source = ?, publish_pending = 0 WHERE id = ?");
        stamp.bind(1, utf8(event.occurredAt().toIso()));
        stamp.bind(2, utf8(event.source()));
        stamp.bind(3, utf8(id));
        stamp.exec();
    });
}
