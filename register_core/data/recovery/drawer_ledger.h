#pragma once

#include "data/database/statement_cache.h"
#include "data/recovery/logged_event_reader.h"

#include <QHashFunctions>
#include <QString>

#include <optional>
#include <unordered_map>

namespace SQLite {
class Database;
}

// The shifts and drawer cash of a rebuilt log, derived event by event in the log's order: shift rows
// as they opened and closed, drawer movements and their cancellations, and the primary-currency
// cash each shift took in, which a close without its own figure falls back on.
class DrawerLedger final
{
public:
    DrawerLedger(SQLite::Database &connection, QString primaryCurrency);

    void opened(const LoggedEvent &event, const Json &payload);
    void closed(const LoggedEvent &event, const Json &payload);
    void cashMovement(const LoggedEvent &event, const Json &payload);
    // Cash into the shift's drawer, out of it when negative; none without a shift.
    void addCash(const std::optional<QString> &shiftId, qint64 amount);
    // The shift open at this point of the log: voids, refunds and payments move its drawer.
    const std::optional<QString> &openShift() const { return _open; }
    // Every shift left open but the last was closed by the next one's opening; all of them are
    // marked as rebuilt.
    void closeLeftovers();

private:
    qint64 cashOf(const QString &shiftId) const;

    StatementCache _statements;
    QString _primary;
    std::unordered_map<QString, qint64> _cash;
    std::optional<QString> _open;
};
