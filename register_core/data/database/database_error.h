#pragma once

#include "domain/base/user_error.h"

// The local database could not be opened, migrated or written. The cashier reads the Spanish
// message; `detail()` keeps SQLite's own text for the log and for support.
class DatabaseError final : public UserError
{
public:
    DatabaseError(const QString &userMessage, QString detail, int sqliteCode)
        : UserError(userMessage)
        , _detail(std::move(detail))
        , _sqliteCode(sqliteCode)
    {
    }

    const QString &detail() const { return _detail; }
    // SQLite's extended result code (SQLITE_NOTADB, SQLITE_CORRUPT, ...), 0 when none applies.
    int sqliteCode() const { return _sqliteCode; }

private:
    QString _detail;
    int _sqliteCode;
};
