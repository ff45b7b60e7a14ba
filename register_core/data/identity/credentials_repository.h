#pragma once

#include "data/identity/credentials.h"

#include <optional>

namespace SQLite {
class Database;
}

// The single stored row of the register's credentials. The token is a secret: it lives only in
// the owner-only database file and is never logged.
class CredentialsRepository final
{
public:
    explicit CredentialsRepository(SQLite::Database &connection);

    std::optional<Credentials> read();
    // Inserts the row, or replaces every value of the existing one.
    void save(const Credentials &credentials);
    // Without a stored row this changes nothing.
    void updateCursor(const QString &cursor);

private:
    SQLite::Database &_connection;
};
