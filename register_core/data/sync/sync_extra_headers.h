#pragma once

#include "data/sync/sync_server_requests.h"

#include <optional>

namespace SQLite {
class Database;
}

// The leading major.minor.patch digits of a version text ("0.6.1.0" gives "0.6.1"); none when it
// does not start that way.
std::optional<QString> leadingVersion(const QString &version);

// The headers every push and pull carries, read now: the version (when known, already cut to its
// three numbers), the platform and the outbox counts of `events` (a null sum counts as 0).
SyncHeaders syncExtraHeaders(SQLite::Database &connection, const std::optional<QString> &version);

// The headers every push and pull carries: the application's version (when known), the platform
// and the outbox counts read from `events` at the moment of each request.
SyncExtraHeaders syncExtraHeadersFor(SQLite::Database &connection, const QString &applicationVersion);
