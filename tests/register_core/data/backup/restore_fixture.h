#pragma once

#include "data/backup/restore_live_state.h"
#include "data/backup/restore_reconcile.h"
#include "data/pin/pin_hasher.h"
#include "support/test_register_database.h"

#include <QFile>

#include <string>

// A live register database with its credentials, and copies of it taken as a backup would be, so
// that what happened after the copy can be reconciled into it.
struct RestoreShop
{
    explicit RestoreShop(const char *organization = "org")
    {
        setCredentials(live.db(), organization, "live-token", "live-cursor");
    }

    static void setCredentials(SQLite::Database &db, const char *organization, const char *token,
                               const char *cursor)
    {
        SQLite::Statement row(db,
                              "INSERT OR REPLACE INTO credentials (id, token, organization_id, branch_id, "
                              "register_id, user_id, receipt_prefix, pull_cursor) "
                              "VALUES (1, ?, ?, 'branch', 'register', 'user', 'A', ?)");
        row.bind(1, token);
        row.bind(2, organization);
        row.bind(3, cursor);
        row.exec();
    }

    static void setCounter(SQLite::Database &db, const char *prefix, qint64 number)
    {
        SQLite::Statement row(db, "INSERT OR REPLACE INTO receipt_counter (prefix, sequence) VALUES (?, ?)");
        row.bind(1, prefix);
        row.bind(2, static_cast<int64_t>(number));
        row.exec();
    }

    // Records `count` events of a kind no read model takes, so that only the log holds them.
    void recordPlain(int count)
    {
        for (int index = 0; index < count; ++index) {
            live.record(EventType::invoiceRequested, Json{{"n", index}});
        }
    }

    // A consistent copy of the live database as it stands, in the same folder.
    QString copy(const QString &name)
    {
        const QString path = live.dir.filePath(name);
        QFile::remove(path);
        live.db().exec("VACUUM INTO '" + path.toStdString() + "'");
        return path;
    }

    ReplayTools tools() { return ReplayTools{live.clock, live.ids, hasher}; }

    Reconciled reconcileInto(AppDatabase &target, const LiveState &state, Timestamp createdAt)
    {
        return RestoreReconcile::reconcile(target, state, createdAt, live.clock.now(), tools());
    }

    qint64 scalarIn(SQLite::Database &db, const std::string &sql)
    {
        SQLite::Statement query(db, sql);
        return query.executeStep() ? query.getColumn(0).getInt64() : 0;
    }

    std::string textIn(SQLite::Database &db, const std::string &sql)
    {
        SQLite::Statement query(db, sql);
        return query.executeStep() && !query.getColumn(0).isNull() ? query.getColumn(0).getString()
                                                                   : "(null)";
    }

    TestRegisterDatabase live;
    PinHasher hasher{live.random, 2};
};
