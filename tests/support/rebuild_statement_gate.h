#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <vector>

// While it lives, the statements a cloud recovery runs on the file it rebuilds (a name holding
// "nube") are watched from the connection's opening on: the first that `holdAt` picks holds the
// rebuild's thread before it runs, until the test releases it, so that the test acts at a known moment
// of the rebuild. What runs after the release is kept for the test to read. One gate at a time.
class RebuildStatementGate final
{
public:
    // Sees each statement's text with its values in place.
    using Pick = std::function<bool(std::string_view sql)>;

    explicit RebuildStatementGate(Pick holdAt)
        : _holdAt(std::move(holdAt))
    {
        current() = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&RebuildStatementGate::watch));
    }
    ~RebuildStatementGate()
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&RebuildStatementGate::watch));
        release();
        current() = nullptr;
    }
    RebuildStatementGate(const RebuildStatementGate &) = delete;
    RebuildStatementGate &operator=(const RebuildStatementGate &) = delete;

    bool isHolding() const
    {
        const std::lock_guard lock(_mutex);
        return _holding && !_released;
    }
    void release()
    {
        {
            const std::lock_guard lock(_mutex);
            _released = true;
        }
        _changed.notify_all();
    }
    // Statements begun after the release, and those of them that gave a row.
    std::vector<std::string> begunAfter() const
    {
        const std::lock_guard lock(_mutex);
        return _begunAfter;
    }
    std::vector<std::string> answeredAfter() const
    {
        const std::lock_guard lock(_mutex);
        return _answeredAfter;
    }

private:
    static RebuildStatementGate *&current()
    {
        // SQLite calls the watch on every connection it opens, with no pointer of ours.
        // NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables)
        static RebuildStatementGate *gate = nullptr;
        return gate;
    }

    static int watch(sqlite3 *handle, char **, const void *)
    {
        const char *name = sqlite3_db_filename(handle, "main");
        if (name != nullptr && std::string_view(name).find("nube") != std::string_view::npos) {
            sqlite3_trace_v2(handle, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, &RebuildStatementGate::trace,
                             current());
        }
        return SQLITE_OK;
    }

    static int trace(unsigned type, void *self, void *statement, void *)
    {
        auto &gate = *static_cast<RebuildStatementGate *>(self);
        char *expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(statement));
        const std::string sql = expanded != nullptr ? expanded : "";
        sqlite3_free(expanded);
        std::unique_lock lock(gate._mutex);
        if (gate._released) {
            (type == SQLITE_TRACE_STMT ? gate._begunAfter : gate._answeredAfter).push_back(sql);
        } else if (type == SQLITE_TRACE_STMT && !gate._holding && gate._holdAt(sql)) {
            gate._holding = true;
            gate._changed.wait(lock, [&gate] { return gate._released; });
        }
        return 0;
    }

    Pick _holdAt;
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    bool _holding = false;
    bool _released = false;
    std::vector<std::string> _begunAfter;
    std::vector<std::string> _answeredAfter;
};
