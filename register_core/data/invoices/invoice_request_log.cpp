/*
 * Stores invoice requests in one table keyed by sale and answers which sales have asked. The
 * constructor creates the table before any statement can touch it. `add` looks for an earlier row
 * through `requestFor` before writing, while `list` and `saleIds` only read. Times are kept as ISO
 * text and parsed again on reading. The log borrows its connection, which has to outlive it.
 */
#include "data/invoices/invoice_request_log.h"

#include "data/database/app_database.h"
#include "data/sql_values.h"
#include "domain/base/errors.h"

#include <QDateTime>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

InvoiceRequestLog::InvoiceRequestLog(AppDatabase &database)
    : _connection(database.connection())
{
    // An existing table is left as it is, rows included, so this can run at each start.
    _connection.exec("CREATE TABLE IF NOT EXISTS invoice_requests ("
                     " sale_event_id TEXT PRIMARY KEY,"
                     " receipt_number TEXT NOT NULL,"
                     " tax_id TEXT NOT NULL,"
                     " name TEXT NOT NULL,"
                     " requested_at TEXT NOT NULL)");
}

// Opens no transaction of its own, so the write belongs to whatever unit the caller has open.
void InvoiceRequestLog::add(const InvoiceRequestRow &request, SecondRequest second)
{
    if (second == SecondRequest::refused) {
        if (const std::optional<InvoiceRequestRow> earlier = requestFor(request.saleEventId)) {
            // Thrown before the insert, so the earlier row stays untouched. The time is turned to
            // local time because a cashier reads the message.
            throw StateError(QStringLiteral("El ticket %1 ya tiene factura pedida con el RFC %2 (%3)")
                                 .arg(earlier->receiptNumber, earlier->taxId,
                                      earlier->requestedAt.toDateTime().toLocalTime().toString(
                                          QStringLiteral("dd/MM/yyyy HH:mm"))));
        }
    }
    // The sale's id is the primary key, so a confirmed second request overwrites the whole row,
    // its receipt number and time included, instead of adding another.
    SQLite::Statement insert(_connection, "INSERT OR REPLACE INTO invoice_requests"
                                          " (sale_event_id, receipt_number, tax_id, name, requested_at)"
                                          " VALUES (?, ?, ?, ?, ?)");
    bindText(insert, 1, request.saleEventId);
    bindText(insert, 2, request.receiptNumber);
    bindText(insert, 3, request.taxId);
    bindText(insert, 4, request.name);
    bindText(insert, 5, request.requestedAt.toIso());
    insert.exec();
}

std::vector<InvoiceRequestRow> InvoiceRequestLog::list()
{
    // Times written within one millisecond differ in their digit count; comparing them without
    // the final Z keeps the order right.
    SQLite::Statement query(_connection,
                            "SELECT sale_event_id, receipt_number, tax_id, name, requested_at"
                            " FROM invoice_requests ORDER BY rtrim(requested_at, 'Z') DESC LIMIT ?");
    query.bind(1, listLimit);
    std::vector<InvoiceRequestRow> rows;
    while (query.executeStep()) {
        // A stored time that cannot be parsed becomes a default `Timestamp`, so the request is
        // still listed rather than dropped.
        rows.push_back(
            {.saleEventId = textOf(query.getColumn(0)),
             .receiptNumber = textOf(query.getColumn(1)),
             .taxId = textOf(query.getColumn(2)),
             .name = textOf(query.getColumn(3)),
             .requestedAt = Timestamp::tryParseIso(textOf(query.getColumn(4))).value_or(Timestamp{})});
    }
    return rows;
}

std::optional<InvoiceRequestRow> InvoiceRequestLog::requestFor(const QString &saleEventId)
{
    // The primary key allows one row per sale at most, so a single step is enough and no order is
    // needed.
    SQLite::Statement query(_connection, "SELECT receipt_number, tax_id, name, requested_at"
                                         " FROM invoice_requests WHERE sale_event_id = ?");
    bindText(query, 1, saleEventId);
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return InvoiceRequestRow{.saleEventId = saleEventId,
                             .receiptNumber = textOf(query.getColumn(0)),
                             .taxId = textOf(query.getColumn(1)),
                             .name = textOf(query.getColumn(2)),
                             .requestedAt =
                                 Timestamp::tryParseIso(textOf(query.getColumn(3))).value_or(Timestamp{})};
}

QSet<QString> InvoiceRequestLog::saleIds()
{
    // Has no limit, unlike `list`, so a sale older than the newest 200 requests is still found in
    // the set.
    SQLite::Statement query(_connection, "SELECT sale_event_id FROM invoice_requests");
    QSet<QString> ids;
    while (query.executeStep()) {
        ids.insert(textOf(query.getColumn(0)));
    }
    return ids;
}
