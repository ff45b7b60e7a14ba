#pragma once

#include "data/drawer/drawer_types.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

class AppDatabase;
class Clock;

namespace SQLite {
class Database;
}

// Register-local drawer state, never synchronised: the cash left at the last close per currency,
// the drawer checks made after pauses, and the pause of the register itself.
class DrawerRepository final
{
public:
    // Creates its tables.
    DrawerRepository(AppDatabase &database, const Clock &clock);

    // Cents per currency code; absent on a register that never closed a shift.
    std::optional<std::map<QString, qint64>> knownBalance() const;
    // Replaces the whole balance at once; a negative amount is stored as 0.
    void setBalance(const std::map<QString, qint64> &amounts, const QString &closedBy);

    void recordCheck(const QString &countedBy, qint64 counted, qint64 expected, const QString &shiftId);
    std::vector<DrawerCheck> checks(const QString &shiftId) const;

    void pause(const QString &cashierId, const QString &cashierName, const std::optional<QString> &shiftId);
    std::optional<RegisterPause> readPause() const;
    void resume();

    // Other cashiers' sales on the shift since the pause, per cashier in the order first met.
    std::vector<ChargeByOther> chargesByOthers(const QString &cashierId, const QString &shiftId,
                                               Timestamp since) const;

private:
    SQLite::Database &_connection;
    const Clock &_clock;
};
