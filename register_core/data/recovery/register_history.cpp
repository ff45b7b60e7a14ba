/*
 * Downloads the business's log from the server, keeps this register's events and writes them into
 * a local file that has none. bringInto checks the file, downloads everything, checks again,
 * raises the receipt and sequence counters, and only then inserts the events in one transaction.
 * That order matters: an interrupted download leaves the file untouched, and a failure while
 * inserting leaves no events, so needsHistory still asks for them next time.
 */
#include "data/recovery/register_history.h"

#include "data/database/app_database.h"
#include "data/events/event_store_sqlite.h"
#include "data/identity/receipt_counter_sqlite.h"
#include "data/sql_values.h"
#include "data/sync/pull_client.h"
#include "data/sync/server_progress.h"
#include "domain/base/clock.h"
#include "domain/base/errors.h"
#include "domain/events/event.h"
#include "domain/events/sale_recorded.h"

#include <QFile>
#include <QLoggingCategory>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(historyLog, "lumaro.history")

const QString otherBusiness =
    QStringLiteral("El servidor entregó datos de otro negocio. No se recupera nada.");

// Adds the events of this register among a page of the business's log, in the log's order. An
// event this build cannot read is left out, as a pull would leave it.
void keepOwnEvents(const std::vector<Json> &page, const Identity &identity, std::vector<Event> &own)
{
    for (const Json &json : page) {
        std::optional<Event> event;
        try {
            event = Event::fromJson(json);
        } catch (const std::exception &error) {
            qCInfo(historyLog) << "evento ilegible omitido:" << error.what();
            continue;
        }
        // Tested before the register filter, so an event of another business stops the whole
        // recovery even when it comes from another register.
        if (event->organizationId() != identity.organizationId) {
            throw StateError(otherBusiness);
        }
        if (event->registerId() == identity.registerId) {
            own.push_back(std::move(*event));
        }
    }
}

// The highest receipt number of this register's own sales under its prefix ("A1-000042" → 42).
qint64 lastOwnReceipt(const std::vector<Event> &own, const QString &prefix)
{
    // Stays 0 when no sale carries a usable number under this prefix.
    qint64 last = 0;
    for (const Event &event : own) {
        if (event.type() != EventType::saleRecorded || !event.payload().is_object()) {
            continue;
        }
        const QString text = SaleRecorded::fromJson(event.payload()).receiptNumber().value_or(QString());
        // The dash is part of the comparison, so prefix "A1" does not match "A10-000007". A sale
        // without a number became an empty text above and fails here too.
        if (text.startsWith(prefix + QLatin1Char('-'))) {
            bool ok = false;
            const qint64 sequence = text.mid(prefix.size() + 1).toLongLong(&ok);
            // A tail that is not a whole number, as in "A1-42x", leaves the highest value as it
            // was.
            last = ok ? std::max(last, sequence) : last;
        }
    }
    return last;
}

// Writes sent as 1, because these events came from the server and need no upload. OR IGNORE passes
// over a row whose id is already in the table instead of failing the batch.
void insertAcknowledged(SQLite::Database &connection, const std::vector<Event> &own, const QString &sentAt)
{
    SQLite::Statement insert(
        connection,
        "INSERT OR IGNORE INTO events (id, type, organization_id, branch_id, register_id, user_id,"
        " source, sequence, occurred_at, payload, sent, sent_at)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?)");
    for (const Event &event : own) {
        EventStoreSqlite::bindColumns(insert, event);
        // The sent column is a literal in the SQL, so sent_at is the eleventh placeholder, after
        // the ten columns of the event itself.
        insert.bind(11, utf8(sentAt));
        insert.exec();
        // The statement must be reset before it can be bound and run for the next event.
        insert.reset();
    }
}

} // namespace

RegisterHistory::RegisterHistory(PullClient &client, const Clock &clock)
    : _client(client)
    , _clock(clock)
{
}

bool RegisterHistory::needsHistory(const QString &databasePath)
{
    if (!QFile::exists(databasePath)) {
        return true;
    }
    try {
        // Opened read-only so that the check itself can neither create nor change the file.
        SQLite::Database file(databasePath.toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement tables(file,
                                 "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'events'");
        if (!tables.executeStep()) {
            return true;
        }
        SQLite::Statement any(file, "SELECT 1 FROM events LIMIT 1");
        return !any.executeStep();
    } catch (const SQLite::Exception &error) {
        // A damaged file is for the error screen and its recovery, not for a silent rewrite.
        qCWarning(historyLog) << "archivo ilegible, sin historial:" << error.what();
        return false;
    }
}

// The identity is taken by value because the coroutine suspends at each page, and a reference
// could outlive the caller's object.
QCoro::Task<RegisterHistory::Log> RegisterHistory::downloadLog(Identity identity)
{
    Log log;
    QString cursor = QStringLiteral("0");
    bool hasMore = true;
    while (hasMore) {
        PullResult page = co_await _client.pull(cursor);
        // More pages with an unmoved cursor would make the loop ask for the same page for ever.
        if (page.hasMore && page.cursor == cursor) {
            throw StateError(QStringLiteral("El servidor repite la misma página del historial."));
        }
        keepOwnEvents(page.events, identity, log.own);
        // A page without progress keeps the one seen earlier, and a later page that has it
        // replaces it.
        if (page.registerProgress) {
            log.progress = std::move(page.registerProgress);
        }
        cursor = page.cursor;
        hasMore = page.hasMore;
    }
    co_return log;
}

QCoro::Task<int> RegisterHistory::bringInto(QString databasePath, Identity identity)
{
    if (!needsHistory(databasePath)) {
        co_return 0;
    }
    const Log log = co_await downloadLog(identity);
    const std::optional<Json> &progress = log.progress;
    const std::vector<Event> &own = log.own;
    // With neither events nor progress the database is not even opened. Progress alone still goes
    // on, to set the counters, and the result is then 0.
    if (own.empty() && !progress) {
        co_return 0;
    }
    // Opened only after the download: the file is held for no longer than the writing.
    AppDatabase database = AppDatabase::open(databasePath);
    SQLite::Database &connection = database.connection();
    // Checked a second time because the file may have received events while the download was
    // suspended.
    if (SQLite::Statement(connection, "SELECT 1 FROM events LIMIT 1").executeStep()) {
        co_return 0;
    }
    // Numbers first, outside any transaction, as the receipt counter requires: a failure after
    // them leaves higher counters and no events, and the next enrolment tries again.
    ReceiptCounterSqlite receipts = ReceiptCounterSqlite::open(connection, identity.receiptPrefix);
    qint64 lastSequence = 0;
    for (const Event &event : own) {
        lastSequence = std::max(lastSequence, event.sequence());
    }
    // The first figures come from the downloaded events themselves: sequences 3, 9 and 7 give a
    // lastSequence of 9. They serve alone when the server sent no progress of its own.
    applyServerProgress(Json{{"receiptPrefix", identity.receiptPrefix.toStdString()},
                             {"lastReceiptSequence", lastOwnReceipt(own, identity.receiptPrefix)},
                             {"lastSequence", lastSequence}},
                        receipts, connection);
    if (progress) {
        applyServerProgress(*progress, receipts, connection);
    }
    // The events go in together or not at all. A partial insert would make needsHistory answer
    // false and the rest would not be fetched again.
    SQLite::Transaction transaction(connection);
    insertAcknowledged(connection, own, _clock.now().toIso());
    transaction.commit();
    qCInfo(historyLog) << "historial traído:" << own.size() << "eventos propios";
    co_return static_cast<int>(own.size());
}
