#pragma once

#include <QHash>
#include <QList>
#include <QString>

class AppDatabase;
class Event;
class Timestamp;

namespace SQLite {
class Database;
}

// The branch sales history the sales-intelligence engine learns from. This register's own sales,
// voids, shift closes and deliveries reach `si_history` through the database; the branch's other
// registers' arrive here from the pull. Nothing learns event by event yet, so `apply` only marks
// the place where recorded and pulled events reach the store; the history itself is complete.
class SalesIntelligenceStore final
{
public:
    explicit SalesIntelligenceStore(AppDatabase &database);

    // The projection of one event recorded here.
    void apply(const Event &event);
    // Stores a sale, void, shift close or delivery of `branchId` recorded by a register other than
    // `registerId`, once; the same event delivered again changes nothing.
    void applyFromBranch(const Event &event, const QString &branchId, const QString &registerId);

    // Units sold per product on each of the `days` local calendar days that end with the day of
    // `now`, oldest first. A sale whose payload cannot be read counts for nothing.
    QHash<QString, QList<double>> dailySales(Timestamp now, int days = 14) const;

private:
    SQLite::Database &_connection;
};
