#pragma once

#include "domain/base/timestamp.h"
#include "domain/base/user_error.h"
#include "domain/business/cashier.h"

#include <optional>

enum class SignInStatus {
    ok,
    wrong,
    locked,
    notInBranch,
};

struct SignInResult
{
    SignInStatus status = SignInStatus::wrong;
    std::optional<Cashier> cashier;       // ok and notInBranch
    std::optional<int> remainingAttempts; // wrong
    std::optional<Timestamp> lockedUntil; // locked
};

// Whom a PIN typed alone names: one person, nobody, or several (who must then say their number).
struct PinLookup
{
    std::optional<Cashier> cashier;
    bool shared = false;
};

// What a new person starts with besides names and PIN.
struct NewCashier
{
    CashierRole role = CashierRole::cashier;
    CashierPermissionSet permissions;
    std::optional<QString> locale;
};

// An administrator's edit of one person, stored whole or not at all. The role and permissions are
// left out for the owner, whose are fixed.
struct CashierEdit
{
    QString givenNames;
    QString surnames;
    std::optional<QString> pin; // absent keeps the current PIN
    std::optional<CashierRole> role;
    std::optional<CashierPermissionSet> permissions;
    std::optional<QString> locale;
};

enum class IncludeInactive {
    no,
    yes,
};

// Too many wrong PINs in a row: every PIN check of that kind is refused until the lock ends, even
// with the right PIN, so that nobody can try the 10,000 PINs one after another.
class PinLockedError final : public UserError
{
public:
    explicit PinLockedError(Timestamp lockedUntil);

    Timestamp lockedUntil() const { return _lockedUntil; }

private:
    Timestamp _lockedUntil;
};

// While a PIN alone identifies a person, two active people may not share one.
class PinInUseError final : public UserError
{
public:
    enum class Action {
        settingPin,
        reactivating,
    };

    explicit PinInUseError(Action action = Action::settingPin);
};
