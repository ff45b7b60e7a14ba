#pragma once

#include "domain/business/cashier.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class AppDatabase;
class CashierPublisher;
class Clock;
class PinHasher;
class PinIndexKey;
struct CashierRow;

// Decides whose PIN a typed PIN is. The slow verifier runs only where the keyed index points, or
// for people not indexed yet, who are indexed by their first successful match. It counts no
// attempts and locks nothing: the cashier store does that around it.
class CashierPinMatcher final
{
public:
    CashierPinMatcher(AppDatabase &database, const PinHasher &hasher, PinIndexKey &key,
                      CashierPublisher &publisher, const Clock &clock);
    ~CashierPinMatcher();

    // The verifier the PIN matched on the row, absent when it is not the row's PIN. A legacy fast
    // hash that matches is replaced by a new verifier (published); one beside a verifier is dropped.
    QCoro::Task<std::optional<QString>> verifyRow(CashierRow row, QString pin);
    // The active people whose PIN it is: indexed ones first, each group oldest first.
    QCoro::Task<std::vector<Cashier>> matchesForPin(QString pin);
    // Indexes people whose PIN changed elsewhere when it is one of the PINs indexed here.
    QCoro::Task<> indexIncomingPins();
    // A verifier for a PIN being set here.
    QCoro::Task<QString> newVerifier(QString pin);

private:
    QCoro::Task<bool> checkVerifier(QString pin, QString verifier);
    void requireOpenDatabase() const;

    AppDatabase &_database;
    const PinHasher &_hasher;
    PinIndexKey &_key;
    CashierPublisher &_publisher;
    const Clock &_clock;
    // Work on a worker thread may finish after the register closed; it then stops here.
    std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
};
