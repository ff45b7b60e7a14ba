#pragma once

#include "data/cashiers/cashier_pin_matcher.h"
#include "data/cashiers/cashier_publisher.h"
#include "data/cashiers/cashier_types.h"
#include "data/cashiers/pin_attempt_limiter.h"
#include "data/cashiers/pin_index_key.h"
#include "domain/business/cashier_rule.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class AppDatabase;
class Clock;
class PinHasher;
class UlidGenerator;

namespace SQLite {
class Statement;
}

// The register's staff: people, their roles and permissions, sign-in by person number and PIN,
// the person who authorises a privileged action, and the `cashier.saved` events that carry every
// local change out and bring the changes of other registers in. Every PIN check counts wrong
// PINs and locks for five minutes after five in a row; a PIN shared by two active people
// identifies nobody.
class CashierRepository final
{
public:
    // Without `record` (a database being rebuilt or read) changes are kept but never published.
    CashierRepository(AppDatabase &database, const PinHasher &hasher, const Clock &clock, UlidGenerator &ids,
                      EventRecorder record = {});

    std::vector<Cashier> list(IncludeInactive include = IncludeInactive::no) const;
    std::optional<Cashier> findById(const QString &id) const;
    bool usesPersonNumbers() const;
    // Active people who work in the branch and at the register, by name.
    std::vector<Cashier> signInCandidates(const QString &branchId, const QString &registerId) const;

    QCoro::Task<SignInResult> signIn(QString branchId, qint64 personNumber, QString pin, QString registerId);
    // These return absent for a wrong PIN and throw PinLockedError while their key is locked, and
    // StateError while another check of the same key is still under way.
    QCoro::Task<std::optional<Cashier>> verifyNumberAndPin(qint64 personNumber, QString pin);
    QCoro::Task<std::optional<Cashier>> verifyPinOf(QString id, QString pin);
    QCoro::Task<std::optional<Cashier>> findByPin(QString pin);
    // As findByPin, telling a PIN that several active people share from one nobody has.
    QCoro::Task<PinLookup> lookUpPin(QString pin);
    QCoro::Task<std::optional<Cashier>> administratorByPin(QString pin);
    // Who may close a shift of `shiftCashierId` with this PIN: an active owner or administrator
    // whose PIN it is, else the shift's own cashier. A wrong PIN counts against that cashier; an
    // administrator's never does. While the cashier is locked out an administrator still closes,
    // found at the PIN-only prompt under its own count; the cashier's PIN throws PinLockedError.
    QCoro::Task<std::optional<Cashier>> shiftCloser(QString shiftCashierId, QString pin);
    QCoro::Task<std::optional<Cashier>> authorize(QString pin, CashierPermission permission,
                                                  std::optional<qint64> personNumber = std::nullopt);
    QCoro::Task<std::optional<Cashier>>
    authorizeAdministrator(QString pin, std::optional<qint64> personNumber = std::nullopt);

    // The first person ever becomes the owner whatever role is asked for.
    QCoro::Task<Cashier> create(QString givenNames, QString pin, QString surnames, NewCashier details = {});
    QCoro::Task<> changePin(QString id, QString pin);
    void rename(const QString &id, const QString &givenNames, const QString &surnames);
    void updateRole(const QString &id, CashierRole role);
    void updatePermissions(const QString &id, const CashierPermissionSet &permissions);
    void setLocale(const QString &id, const std::optional<QString> &locale);
    // Every rule is checked (and the new PIN made) before anything is written, then names, PIN,
    // role, permissions and language go in one statement: a refused PIN leaves the person as they
    // were. Answers the person as stored.
    QCoro::Task<Cashier> saveEdit(QString id, CashierEdit edit);
    // One permission set per person, all in one transaction: a refusal changes nobody.
    void updatePermissionsOfAll(const std::vector<std::pair<QString, CashierPermissionSet>> &sets);
    void deactivate(const QString &id);
    void reactivate(const QString &id);

    std::optional<Json> payloadFor(const QString &id) const;
    // Projects a `cashier.saved` of another register or the server; other types are ignored.
    void applyEvent(const Event &event);
    QCoro::Task<> indexIncomingPins();
    // Publishes local changes whose event could not be recorded before. Start-up calls it after
    // each full pull; every local change calls it too.
    void publishPending();

private:
    struct NumberCheck
    {
        std::optional<Cashier> cashier;
        int remainingAttempts = 0;
        std::optional<Timestamp> lockedUntil;
    };

    QCoro::Task<NumberCheck> checkNumberAndPin(qint64 personNumber, QString pin);
    QCoro::Task<std::vector<Cashier>> pinOnlyMatches(QString pin);
    QCoro::Task<> requirePinFree(QString pin, QString exceptId);
    // A person coming back may not bring a PIN that an active person has meanwhile taken.
    void requireIndexFreeOnReturn(const QString &id);
    bool hasAnyone() const;
    void requireNotOwner(const QString &id, CashierRule rule) const;
    void change(const QString &id, const char *assignments,
                const std::function<void(SQLite::Statement &)> &bindValues = {});
    // Writes without publishing: the caller publishes once its whole unit is stored.
    void write(const QString &id, const QString &assignments,
               const std::function<void(SQLite::Statement &)> &bindValues);

    AppDatabase &_database;
    const Clock &_clock;
    UlidGenerator &_ids;
    PinIndexKey _key;
    CashierPublisher _publisher;
    CashierPinMatcher _matcher;
    PinAttemptLimiter _limiter;
};
