#pragma once

#include <SQLiteCpp/Database.h>
#include <atomic>
#include <sqlite3.h>
#include <string_view>

// While it lives, the connection's integrity check is refused once its journal mode was set again:
// the last look a restore or rebuild takes after copying itself over the working database.
// `reached` tells whether the copy got that far.
class IntegrityCheckRefusal final
{
public:
    explicit IntegrityCheckRefusal(SQLite::Database &connection)
        : _connection(connection)
    {
        sqlite3_set_authorizer(_connection.getHandle(), &IntegrityCheckRefusal::authorize, &_armed);
    }
    ~IntegrityCheckRefusal() { sqlite3_set_authorizer(_connection.getHandle(), nullptr, nullptr); }
    IntegrityCheckRefusal(const IntegrityCheckRefusal &) = delete;
    IntegrityCheckRefusal &operator=(const IntegrityCheckRefusal &) = delete;

    bool reached() const { return _armed.load(); }

private:
    static int authorize(void *armed, int action, const char *first, const char *second, const char *,
                         const char *)
    {
        auto *after = static_cast<std::atomic<bool> *>(armed);
        if (action != SQLITE_PRAGMA || first == nullptr) {
            return SQLITE_OK;
        }
        if (std::string_view(first) == "journal_mode" && second != nullptr) {
            after->store(true);
        }
        return std::string_view(first) == "integrity_check" && after->load() ? SQLITE_DENY : SQLITE_OK;
    }

    SQLite::Database &_connection;
    std::atomic<bool> _armed{false};
};
