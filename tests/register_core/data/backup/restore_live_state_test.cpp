#include "data/backup/restore_live_state.h"

#include <QFile>
#include <QTemporaryDir>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <string>

namespace {

void addEvent(SQLite::Database &db, const char *id, const char *source, const char *organization,
              const std::string &payload = "{}")
{
    SQLite::Statement insert(db, "INSERT INTO events (id, source, organization_id, register_id, payload) "
                                 "VALUES (?, ?, ?, ?, ?)");
    insert.bind(1, id);
    insert.bind(2, source);
    insert.bind(3, organization);
    insert.bind(4, std::string("caja-") + organization);
    insert.bind(5, payload);
    insert.exec();
}

} // namespace

// Without the credentials' row the identity is the first event this register recorded: events
// pulled from the server before it say nothing of who this register is.
TEST(LiveState, theIdentityIsTheCredentialsElseTheFirstOwnEvent)
{
    struct Row
    {
        const char *name;
        bool credentials;
        std::vector<std::pair<const char *, const char *>> events;
        std::optional<QString> organization;
    };
    const Row rows[] = {
        {"the credentials win", true, {{"register", "propia"}}, QStringLiteral("cred")},
        {"pulled events are passed over",
         false,
         {{"server", "ajena"}, {"register", "propia"}, {"register", "otra"}},
         QStringLiteral("propia")},
        {"only pulled events", false, {{"server", "ajena"}}, std::nullopt},
        {"nothing at all", false, {}, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SQLite::Database db(":memory:", SQLite::OPEN_READWRITE);
        db.exec("CREATE TABLE events (id TEXT, source TEXT, organization_id TEXT, register_id TEXT, payload "
                "TEXT)");
        db.exec("CREATE TABLE credentials (id INTEGER PRIMARY KEY, organization_id TEXT, register_id TEXT)");
        if (row.credentials) {
            db.exec("INSERT INTO credentials VALUES (1, 'cred', 'caja-cred')");
        }
        int n = 0;
        for (const auto &[source, organization] : row.events) {
            addEvent(db, std::to_string(++n).c_str(), source, organization);
        }

        const LiveState state = LiveState::read(db);

        EXPECT_EQ(state.organizationId(), row.organization);
        EXPECT_EQ(state.registerId(), row.organization
                                          ? std::optional(QStringLiteral("caja-") + *row.organization)
                                          : std::nullopt);
    }
}

// A file whose first pages read but whose later events do not is refused whole when it is read,
// not half way through the restore that carries its events.
TEST(LiveState, aFileThatFailsHalfWayFailsWhenItIsRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rota.db"));
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec("PRAGMA page_size = 4096");
        db.exec("CREATE TABLE events (id TEXT, source TEXT, organization_id TEXT, register_id TEXT, payload "
                "TEXT)");
        for (int n = 0; n < 200; ++n) {
            addEvent(db, std::to_string(n).c_str(), "register", "org", std::string(1500, 'x'));
        }
    }
    EXPECT_NO_THROW(LiveState::readFile(path)) << "whole, the file reads";

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The last page is a leaf of the events, far from the first one.
    ASSERT_TRUE(file.seek(file.size() - 4096));
    file.write(QByteArray(4096, '\xff'));
    file.close();
    {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        EXPECT_EQ(LiveState::read(db).organizationId(), QStringLiteral("org"))
            << "its first event still reads";
    }
    EXPECT_ANY_THROW(LiveState::readFile(path));
}
