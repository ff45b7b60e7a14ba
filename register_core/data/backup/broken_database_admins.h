#pragma once

#include "data/backup/restore_reconcile.h"
#include "data/backup/restore_rows.h"
#include "data/database/app_database.h"
#include "domain/business/cashier.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class CashierRepository;

// The cashiers of a database that cannot be opened normally, copied into memory so that the
// usual administrator check can run on them while no register is open. Lives for one
// authorisation.
class BrokenDatabaseAdmins final
{
public:
    ~BrokenDatabaseAdmins();
    BrokenDatabaseAdmins(const BrokenDatabaseAdmins &) = delete;
    BrokenDatabaseAdmins &operator=(const BrokenDatabaseAdmins &) = delete;

    // None without rows or without an active owner or administrator among them; columns of another
    // layout are dropped and missing ones take their defaults. Never throws.
    static std::unique_ptr<BrokenDatabaseAdmins> fromRows(const std::vector<SqlRow> &rows,
                                                          const ReplayTools &tools);
    static std::unique_ptr<BrokenDatabaseAdmins> tryOpen(const QString &databasePath,
                                                         const ReplayTools &tools);

    // Person numbers are in use: the prompt asks for one.
    bool askNumber();
    // The first active owner or administrator with that PIN (and number), or none.
    QCoro::Task<std::optional<Cashier>> authorize(std::optional<qint64> personNumber, QString pin);

private:
    BrokenDatabaseAdmins(AppDatabase database, const ReplayTools &tools);

    AppDatabase _database;
    std::unique_ptr<CashierRepository> _cashiers;
};
