#include "receipt_counter_sqlite.h"

#include "data/database/statement_cache.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

ReceiptCounterSqlite::ReceiptCounterSqlite(SQLite::Database &connection, ReceiptCounter counter)
    : _connection(connection)
    , _counter(std::move(counter))
    , _statements(std::make_unique<StatementCache>(connection))
{
}

ReceiptCounterSqlite::ReceiptCounterSqlite(ReceiptCounterSqlite &&) noexcept = default;
ReceiptCounterSqlite::~ReceiptCounterSqlite() = default;

ReceiptCounterSqlite ReceiptCounterSqlite::open(SQLite::Database &connection, const QString &receiptPrefix)
{
    const std::string prefix = receiptPrefix.toStdString();
    SQLite::Statement insert(connection,
                             "INSERT OR IGNORE INTO receipt_counter (prefix, sequence) VALUES (?, 0)");
    insert.bind(1, prefix);
    insert.exec();
    SQLite::Statement query(connection, "SELECT sequence FROM receipt_counter WHERE prefix = ?");
    query.bind(1, prefix);
    query.executeStep();
    return ReceiptCounterSqlite(connection, ReceiptCounter(receiptPrefix, query.getColumn(0).getInt64()));
}

QString ReceiptCounterSqlite::next()
{
    // Advanced first in memory, so that neither a failed write nor a rolled-back unit of work lets
    // this run repeat a number; the row wins when it is ahead, so the number always follows the
    // last one stored.
    QString number = _counter.next();
    SQLite::Statement &advance = _statements->prepared(R"sql(
        INSERT INTO receipt_counter (prefix, sequence) VALUES (?, ?)
        ON CONFLICT (prefix) DO UPDATE SET sequence = max(sequence + 1, excluded.sequence)
        RETURNING sequence)sql");
    ResetOnExit reset(advance);
    advance.bind(1, _counter.receiptPrefix().toStdString());
    advance.bind(2, static_cast<int64_t>(_counter.sequence()));
    advance.executeStep();
    const qint64 stored = advance.getColumn(0).getInt64();
    // Outside a transaction the statement commits (durably: the connection syncs every commit) when
    // it runs to its end, and a failing commit must fail this call.
    while (advance.executeStep()) {
    }
    if (stored > _counter.sequence()) {
        _counter.ensureAtLeast(stored - 1);
        number = _counter.next();
    }
    return number;
}

void ReceiptCounterSqlite::ensureAtLeast(qint64 sequence)
{
    if (_counter.sequence() >= sequence) {
        return;
    }
    _counter.ensureAtLeast(sequence);
    SQLite::Statement raise(_connection, R"sql(
        INSERT INTO receipt_counter (prefix, sequence) VALUES (?, ?)
        ON CONFLICT (prefix) DO UPDATE SET sequence = max(sequence, excluded.sequence))sql");
    raise.bind(1, _counter.receiptPrefix().toStdString());
    raise.bind(2, static_cast<int64_t>(sequence));
    raise.exec();
}
