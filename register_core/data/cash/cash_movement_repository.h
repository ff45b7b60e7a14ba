#pragma once

#include "domain/cash/cash_drawer_summary.h"
#include "domain/cash/cash_limit.h"
#include "domain/cash/cash_movement.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class AppDatabase;
class BusinessSettingsRepository;
class Clock;
class ShiftRepository;
class UlidGenerator;

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

// Cash put into or taken out of the drawer other than by sales. Primary-currency movements also
// post to the shift's cash journal in the same savepoint; other currencies are balanced here. The
// repository writes rows only: the caller records the event and attaches its id afterwards.
class CashMovementRepository final
{
public:
    // The drawer's maximum is the primary currency's rule in the business settings.
    CashMovementRepository(AppDatabase &database, ShiftRepository &shifts,
                           const BusinessSettingsRepository &settings, const Clock &clock,
                           UlidGenerator &ids);

    const QString &primaryCurrency() const { return _primaryCurrency; }

    // Throws ArgumentError for an amount below one cent; nothing is written then. `at` is the time
    // of the fact it belongs to when that is not now (a sale's follow-up); the clock's otherwise.
    CashMovement record(qint64 amount, CashMovementReason reason, const QString &shiftId,
                        CashMovementType type, const std::optional<QString> &currency = std::nullopt,
                        const std::optional<QString> &counterparty = std::nullopt,
                        std::optional<Timestamp> at = std::nullopt);
    // The same under the id the movement's event gives it, so that every road that applies the event
    // (recording it, a restore, a rebuild from the server) writes the same row.
    CashMovement recordAs(const QString &id, qint64 amount, CashMovementReason reason, const QString &shiftId,
                          CashMovementType type, const std::optional<QString> &currency = std::nullopt,
                          const std::optional<QString> &counterparty = std::nullopt,
                          std::optional<Timestamp> at = std::nullopt);
    // Takes out of the primary drawer what the count found missing, so the journal then holds
    // the counted cash; nothing when the count is not short.
    std::optional<CashMovement> recordShortage(qint64 countedCash, const QString &shiftId);
    // Throws StateError for an unknown or already cancelled movement.
    CashMovement cancel(const QString &movementId);
    void attachEvent(const QString &movementId, const QString &eventId);
    void attachCancelEvent(const QString &movementId, const QString &eventId);

    std::optional<CashMovement> byId(const QString &movementId);
    // Newest first, cancelled ones included.
    std::vector<CashMovement> ofShift(const QString &shiftId);
    // The primary currency first, then every other currency the shift moved.
    QStringList currenciesOf(const QString &shiftId);
    qint64 balance(const QString &shiftId, const std::optional<QString> &currency = std::nullopt);
    CashDrawerSummary summary(const QString &shiftId, const QString &currency);

    // The primary currency's maximum in the drawer; passing it blocks cash sales until a withdrawal.
    CashLimit readLimit();
    CashLimitStatus limitStatus(const QString &shiftId);
    bool cashSalesBlocked(const QString &shiftId);

private:
    static QString readPrimaryCurrency(SQLite::Database &db);
    static CashMovement movementFrom(SQLite::Statement &row);
    qint64 sumOf(const QString &shiftId, const QString &currency, CashMovementType type);

    SQLite::Database &_db;
    ShiftRepository &_shifts;
    const BusinessSettingsRepository &_settings;
    const Clock &_clock;
    UlidGenerator &_ids;
    QString _primaryCurrency;
};
