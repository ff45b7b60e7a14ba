/*
 * Lets an administrator be checked against cashier rows salvaged from a damaged database. The rows
 * are read from the file, inserted into a fresh in-memory database and listed through the ordinary
 * repository, which later answers the PIN check too. An object comes out only when that list holds
 * an owner or an administrator, so callers must handle null.
 */
#include "data/backup/broken_database_admins.h"

#include "data/cashiers/cashier_repository.h"

#include <QLoggingCategory>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(restoreLog)

BrokenDatabaseAdmins::BrokenDatabaseAdmins(AppDatabase database, const ReplayTools &tools)
    : _database(std::move(database))
    , _cashiers(std::make_unique<CashierRepository>(_database, tools.hasher, tools.clock, tools.ids))
{
}

BrokenDatabaseAdmins::~BrokenDatabaseAdmins()
{
    // The repository works on `_database`, so it goes before the database closes.
    _cashiers.reset();
    _database.close();
}

std::unique_ptr<BrokenDatabaseAdmins> BrokenDatabaseAdmins::fromRows(const std::vector<SqlRow> &rows,
                                                                     const ReplayTools &tools)
{
    if (rows.empty()) {
        return nullptr;
    }
    try {
        // The constructor is private, so `std::make_unique` could not call it.
        std::unique_ptr<BrokenDatabaseAdmins> admins(
            new BrokenDatabaseAdmins(AppDatabase::inMemory(), tools));
        for (const SqlRow &row : rows) {
            // A row that throws discards the whole copy: `admins` is destroyed on the way to the
            // catch, and the caller gets null instead of a partial list.
            RestoreRows::insertRow(admins->_database.connection(), "cashiers", row,
                                   RestoreRows::OnConflict::replace);
        }
        const std::vector<Cashier> active = admins->_cashiers->list();
        const bool anyAdmin = std::any_of(active.begin(), active.end(), [](const Cashier &cashier) {
            return cashier.role == CashierRole::owner || cashier.role == CashierRole::admin;
        });
        return anyAdmin ? std::move(admins) : nullptr;
    } catch (const std::exception &error) {
        qCWarning(restoreLog) << "Los cajeros de la base dañada no se pudieron copiar:" << error.what();
        return nullptr;
    }
}

std::unique_ptr<BrokenDatabaseAdmins> BrokenDatabaseAdmins::tryOpen(const QString &databasePath,
                                                                    const ReplayTools &tools)
{
    const std::optional<std::vector<SqlRow>> rows = readTableFromDamaged(databasePath, "cashiers");
    // An unreadable table and an empty one both end as null.
    return rows ? fromRows(*rows, tools) : nullptr;
}

bool BrokenDatabaseAdmins::askNumber()
{
    SQLite::Statement row(_database.connection(),
                          "SELECT 1 FROM cashiers WHERE active = 1 AND person_number IS NOT NULL LIMIT 1");
    return row.executeStep();
}

QCoro::Task<std::optional<Cashier>> BrokenDatabaseAdmins::authorize(std::optional<qint64> personNumber,
                                                                    QString pin)
{
    // Not a coroutine itself: it hands on the repository's task, so this object must outlive it.
    return _cashiers->authorizeAdministrator(std::move(pin), personNumber);
}
