/*
 * Builds the headers that describe this register to the server, with the outbox counts taken from
 * the database. The version is cut once, when the closure is made, while the counts are queried
 * again at each call.
 */
#include "sync_extra_headers.h"

#include <QRegularExpression>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

std::optional<QString> leadingVersion(const QString &version)
{
    static const QRegularExpression leading(QStringLiteral("^(\\d+\\.\\d+\\.\\d+)"));
    const QRegularExpressionMatch match = leading.match(version.trimmed());
    // "0.6.1-beta" gives "0.6.1"; "0.6" has no third number and gives none.
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1);
}

SyncHeaders syncExtraHeaders(SQLite::Database &connection, const std::optional<QString> &version)
{
    SQLite::Statement counts(connection,
                             "SELECT SUM(CASE WHEN failed = 0 THEN 1 ELSE 0 END) AS p, "
                             "SUM(CASE WHEN failed = 1 THEN 1 ELSE 0 END) AS f FROM events WHERE sent = 0");
    // A sum without grouping yields one row even when no event is unsent, so the columns can be
    // read without testing the step.
    counts.executeStep();
    SyncHeaders headers;
    if (version) {
        headers.emplace_back("X-Lumaro-Version", version->toUtf8());
    }
    headers.emplace_back("X-Lumaro-Platform", "windows");
    headers.emplace_back("X-Lumaro-Pending", QByteArray::number(counts.getColumn(0).getInt64()));
    headers.emplace_back("X-Lumaro-Failed", QByteArray::number(counts.getColumn(1).getInt64()));
    return headers;
}

SyncExtraHeaders syncExtraHeadersFor(SQLite::Database &connection, const QString &applicationVersion)
{
    // The connection is held by reference and must outlive the returned function; the version is
    // copied into it.
    return [&connection, version = leadingVersion(applicationVersion)] {
        return syncExtraHeaders(connection, version);
    };
}
