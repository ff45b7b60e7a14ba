/*
 * Takes stored credentials through their life in an in-memory database: nothing stored, saved,
 * cursor moved, replaced.
 */
#include "data/identity/credentials_repository.h"

#include "data/database/app_database.h"

#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

namespace {

// The token holds a non-ASCII letter, so a text encoding slip on the way in or out would break the
// equality.
Credentials sample()
{
    return Credentials{QStringLiteral("tok-ñ-123"),
                       Identity{QStringLiteral("org"), QStringLiteral("suc"), QStringLiteral("caja-2"),
                                QStringLiteral("usr"), QStringLiteral("C2")},
                       QStringLiteral("0")};
}

} // namespace

TEST(CredentialsRepository, storesReplacesAndMovesTheCursor)
{
    AppDatabase database = AppDatabase::inMemory();
    CredentialsRepository repository(database.connection());
    EXPECT_FALSE(repository.read());
    // Moving the cursor with nothing saved must not create a row, or read would return credentials
    // without a token.
    repository.updateCursor(QStringLiteral("17"));
    EXPECT_FALSE(repository.read());

    repository.save(sample());
    EXPECT_EQ(repository.read(), sample());

    repository.updateCursor(QStringLiteral("4512"));
    Credentials moved = sample();
    moved.pullCursor = QStringLiteral("4512");
    EXPECT_EQ(repository.read(), moved);

    Credentials replaced = sample();
    replaced.token = QStringLiteral("nuevo");
    replaced.identity.receiptPrefix = QStringLiteral("D9");
    replaced.pullCursor = QStringLiteral("4512");
    repository.save(replaced);
    EXPECT_EQ(repository.read(), replaced);
    // The second save replaced the first; there is a single row, not one per save.
    EXPECT_EQ(database.connection().execAndGet("SELECT COUNT(*) FROM credentials").getInt(), 1);
}
