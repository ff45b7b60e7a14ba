/*
 * Keeps the register's credentials in one database row, always the one with id 1. Reading gives
 * nothing until a first save has made that row, saving writes all its values at once, and the
 * cursor can be moved on alone as pulling advances. The repository holds only a reference to the
 * connection, which must outlive it.
 */
#include "credentials_repository.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

// Looks the column up by name, so a read does not depend on the column order that SELECT * gives.
QString text(SQLite::Statement &row, const char *column)
{
    return QString::fromStdString(row.getColumn(column).getString());
}

} // namespace

CredentialsRepository::CredentialsRepository(SQLite::Database &connection)
    : _connection(connection)
{
}

std::optional<Credentials> CredentialsRepository::read()
{
    SQLite::Statement query(_connection, "SELECT * FROM credentials WHERE id = 1");
    if (!query.executeStep()) {
        return std::nullopt;
    }
    Credentials credentials;
    credentials.token = text(query, "token");
    credentials.identity.organizationId = text(query, "organization_id");
    credentials.identity.branchId = text(query, "branch_id");
    credentials.identity.registerId = text(query, "register_id");
    credentials.identity.userId = text(query, "user_id");
    credentials.identity.receiptPrefix = text(query, "receipt_prefix");
    credentials.pullCursor = text(query, "pull_cursor");
    return credentials;
}

void CredentialsRepository::save(const Credentials &credentials)
{
    // The fixed id makes a second save hit the conflict clause, so there is never a second row
    // from here.
    SQLite::Statement upsert(_connection, R"sql(
        INSERT INTO credentials (id, token, organization_id, branch_id, register_id, user_id, receipt_prefix,
                                 pull_cursor)
        VALUES (1, ?, ?, ?, ?, ?, ?, ?)
        ON CONFLICT (id) DO UPDATE SET token = excluded.token, organization_id = excluded.organization_id,
            branch_id = excluded.branch_id, register_id = excluded.register_id, user_id = excluded.user_id,
            receipt_prefix = excluded.receipt_prefix, pull_cursor = excluded.pull_cursor)sql");
    const Identity &identity = credentials.identity;
    // Bind positions follow the column list of the INSERT; a new column must be added to the list,
    // the placeholders, the update clause and here, and also to read().
    upsert.bind(1, credentials.token.toStdString());
    upsert.bind(2, identity.organizationId.toStdString());
    upsert.bind(3, identity.branchId.toStdString());
    upsert.bind(4, identity.registerId.toStdString());
    upsert.bind(5, identity.userId.toStdString());
    upsert.bind(6, identity.receiptPrefix.toStdString());
    upsert.bind(7, credentials.pullCursor.toStdString());
    upsert.exec();
}

void CredentialsRepository::updateCursor(const QString &cursor)
{
    // Touches the cursor alone, so the token and identity stay as last saved.
    SQLite::Statement update(_connection, "UPDATE credentials SET pull_cursor = ? WHERE id = 1");
    update.bind(1, cursor.toStdString());
    update.exec();
}
