/*
 * Keeps the people of the register and decides who a typed PIN or person number belongs to. PIN
 * checks follow one path: refuse while the key is locked, claim the attempt, ask the matcher, then
 * record the outcome under that key. Local edits validate first, write the row together with its
 * change mark, and then publish. Anything checked before a `co_await` may be stale after it, so
 * several methods read the row or the rules again before acting.
 */
#include "cashier_repository.h"

#include "data/cashiers/cashier_payload.h"
#include "data/cashiers/cashier_projection.h"
#include "data/cashiers/cashier_rows.h"
#include "data/cashiers/cashier_schema.h"
#include "data/database/app_database.h"
#include "data/database/scoped_savepoint.h"
#include "domain/base/clock.h"
#include "domain/base/errors.h"
#include "domain/base/ulid.h"
#include "domain/business/cashier_rule.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

// One count shared by all prompts where only a PIN is typed, since a wrong PIN there points to no
// person.
const QString pinOnlyKey = QStringLiteral("pin-only");

// Counts by the typed number, for instance "number:12", even when nobody has that number.
QString numberKey(qint64 personNumber)
{
    return QStringLiteral("number:%1").arg(personNumber);
}

// The prefix keeps attempts counted by id apart from those counted by person number.
QString personKey(const QString &id)
{
    return QStringLiteral("person:") + id;
}

bool isAdministrator(const Cashier &cashier)
{
    return cashier.role == CashierRole::owner || cashier.role == CashierRole::admin;
}

// A PIN that more than one active person has names no one.
std::optional<Cashier> onlyMatch(const std::vector<Cashier> &matches)
{
    return matches.size() == 1 ? std::optional<Cashier>(matches.front()) : std::nullopt;
}

std::vector<Cashier> cashiersOf(const std::vector<CashierRow> &rows)
{
    std::vector<Cashier> people;
    people.reserve(rows.size());
    for (const CashierRow &row : rows) {
        people.push_back(row.cashier);
    }
    return people;
}

} // namespace

CashierRepository::CashierRepository(AppDatabase &database, const PinHasher &hasher, const Clock &clock,
                                     UlidGenerator &ids, EventRecorder record)
    : _database(database)
    , _clock(clock)
    , _ids(ids)
    , _key(database.connection())
    , _publisher(database.connection(), std::move(record))
    , _matcher(database, hasher, _key, _publisher, clock)
    , _limiter(database.connection(), clock)
{
    // The order matters: publishing reads columns of `cashiers`, so the schema is migrated first,
    // and the owner rule is applied before any row is sent out.
    migrateCashierSchema(_database.connection(), hasher);
    normalizeOwners(_database.connection());
    // Changes whose event could not be recorded while the register was last open go out now.
    _publisher.publishPending();
}

std::vector<Cashier> CashierRepository::list(IncludeInactive include) const
{
    SQLite::Statement query(
        _database.connection(),
        selectCashiers(include == IncludeInactive::yes
                           ? "ORDER BY rtrim(created_at, 'Z') ASC, id ASC"
                           : "WHERE active = 1 ORDER BY rtrim(created_at, 'Z') ASC, id ASC"));
    return cashiersOf(readCashierRows(query));
}

std::optional<Cashier> CashierRepository::findById(const QString &id) const
{
    const std::optional<CashierRow> row = findCashierRow(_database.connection(), id);
    return row ? std::optional<Cashier>(row->cashier) : std::nullopt;
}

// One active person with a number is enough to switch the whole register to numbers: PINs alone
// then no longer authorise, and two people may share a PIN. Inactive people do not count.
bool CashierRepository::usesPersonNumbers() const
{
    SQLite::Statement query(_database.connection(),
                            "SELECT 1 FROM cashiers WHERE active = 1 AND person_number IS NOT NULL LIMIT 1");
    return query.executeStep();
}

std::vector<Cashier> CashierRepository::signInCandidates(const QString &branchId,
                                                         const QString &registerId) const
{
    std::vector<Cashier> candidates;
    for (const Cashier &cashier : list()) {
        if (cashier.worksIn(branchId) && cashier.worksAt(registerId)) {
            candidates.push_back(cashier);
        }
    }
    // Equal names keep the order `list` gave them, oldest first. The comparison goes by character
    // code, so "Zoe" comes before "ana".
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Cashier &left, const Cashier &right) { return left.name < right.name; });
    return candidates;
}

// Shared by `signIn` and `verifyNumberAndPin`, which differ only in how they report a lock. A
// result holds a cashier, or the attempts left, or the end of a lock; a failure that causes the
// lock carries its end at once.
QCoro::Task<CashierRepository::NumberCheck> CashierRepository::checkNumberAndPin(qint64 personNumber,
                                                                                 QString pin)
{
    const QString key = numberKey(personNumber);
    if (const std::optional<Timestamp> end = _limiter.lockedUntil(key)) {
        co_return NumberCheck{std::nullopt, 0, end};
    }
    // Lives in the coroutine until it ends, so the attempt stays claimed while the verifier runs
    // and until its outcome is recorded.
    const PinAttemptLimiter::Claim claim = _limiter.claim(key);
    SQLite::Statement query(
        _database.connection(),
        selectCashiers("WHERE active = 1 AND person_number = ? ORDER BY rtrim(created_at, 'Z') ASC, id ASC "
                       "LIMIT 1"));
    query.bind(1, static_cast<int64_t>(personNumber));
    const std::vector<CashierRow> rows = readCashierRows(query);
    // An unknown number skips the matcher and is counted like a wrong PIN. Should several active
    // people have the number, only the oldest is tried.
    if (!rows.empty() && co_await _matcher.verifyRow(rows.front(), pin)) {
        // The person may have been changed or deactivated while the PIN was being checked, so the
        // fresh row decides and is returned. A right PIN of someone deactivated meanwhile counts
        // as a failure.
        const std::optional<CashierRow> current =
            findCashierRow(_database.connection(), rows.front().cashier.id);
        if (current && current->cashier.active) {
            _limiter.recordSuccess(key);
            co_return NumberCheck{current->cashier, 0, std::nullopt};
        }
    }
    const FailedAttempt failure = _limiter.recordFailure(key, FailureMemory::untilSuccess);
    co_return NumberCheck{std::nullopt, failure.remainingAttempts, failure.lockedUntil};
}

QCoro::Task<SignInResult> CashierRepository::signIn(QString branchId, qint64 personNumber, QString pin,
                                                    QString registerId)
{
    const NumberCheck check = co_await checkNumberAndPin(personNumber, pin);
    // Checked before the missing cashier, because a lock also comes without one and would
    // otherwise be reported as a wrong PIN.
    if (check.lockedUntil) {
        co_return SignInResult{SignInStatus::locked, std::nullopt, std::nullopt, check.lockedUntil};
    }
    if (!check.cashier) {
        co_return SignInResult{SignInStatus::wrong, std::nullopt, check.remainingAttempts, std::nullopt};
    }
    // The PIN was right at this point and its success is already recorded; working elsewhere is
    // reported with the person and costs no attempt.
    const bool works = check.cashier->worksIn(branchId) && check.cashier->worksAt(registerId);
    co_return SignInResult{works ? SignInStatus::ok : SignInStatus::notInBranch, check.cashier, std::nullopt,
                           std::nullopt};
}

// Throws when the number was already locked and also when this very attempt locks it; an empty
// result means wrong with attempts left.
QCoro::Task<std::optional<Cashier>> CashierRepository::verifyNumberAndPin(qint64 personNumber, QString pin)
{
    const NumberCheck check = co_await checkNumberAndPin(personNumber, pin);
    if (check.lockedUntil) {
        throw PinLockedError(*check.lockedUntil);
    }
    co_return check.cashier;
}

// Parameters are taken by value, here as in the other coroutines, because a reference could
// outlive its object while the coroutine is suspended.
QCoro::Task<std::optional<Cashier>> CashierRepository::verifyPinOf(QString id, QString pin)
{
    const QString key = personKey(id);
    if (const std::optional<Timestamp> end = _limiter.lockedUntil(key)) {
        throw PinLockedError(*end);
    }
    const PinAttemptLimiter::Claim claim = _limiter.claim(key);
    const std::optional<CashierRow> row = findCashierRow(_database.connection(), id);
    // A missing or inactive person never reaches the matcher, but the attempt still counts under
    // the given id.
    if (row && row->cashier.active && co_await _matcher.verifyRow(*row, pin)) {
        const std::optional<CashierRow> current = findCashierRow(_database.connection(), id);
        if (current && current->cashier.active) {
            _limiter.recordSuccess(key);
            co_return current->cashier;
        }
    }
    const FailedAttempt failure = _limiter.recordFailure(key, FailureMemory::untilSuccess);
    if (failure.lockedUntil) {
        throw PinLockedError(*failure.lockedUntil);
    }
    co_return std::nullopt;
}

QCoro::Task<std::vector<Cashier>> CashierRepository::pinOnlyMatches(QString pin)
{
    if (const std::optional<Timestamp> end = _limiter.lockedUntil(pinOnlyKey)) {
        throw PinLockedError(*end);
    }
    const PinAttemptLimiter::Claim claim = _limiter.claim(pinOnlyKey);
    std::vector<Cashier> matches = co_await _matcher.matchesForPin(pin);
    // Only a PIN that nobody holds is a failure. One held by two people returns both and records
    // nothing, leaving it to the caller to treat that as no one.
    if (matches.empty()) {
        const FailedAttempt failure = _limiter.recordFailure(pinOnlyKey, FailureMemory::quietPeriod);
        if (failure.lockedUntil) {
            throw PinLockedError(*failure.lockedUntil);
        }
    }
    co_return matches;
}

QCoro::Task<std::optional<Cashier>> CashierRepository::findByPin(QString pin)
{
    co_return onlyMatch(co_await pinOnlyMatches(pin));
}

// Tells apart the two reasons for finding no one: no match gives no person and false, one match
// the person and false, two matches no person and true.
QCoro::Task<PinLookup> CashierRepository::lookUpPin(QString pin)
{
    const std::vector<Cashier> matches = co_await pinOnlyMatches(pin);
    co_return PinLookup{onlyMatch(matches), matches.size() > 1};
}

QCoro::Task<std::optional<Cashier>> CashierRepository::administratorByPin(QString pin)
{
    const std::optional<Cashier> match = onlyMatch(co_await pinOnlyMatches(pin));
    co_return match &&isAdministrator(*match) ? match : std::nullopt;
}

// Either the cashier of the shift or an administrator may close it. The administrator is tried
// first, so their PIN does not count as the cashier's wrong one.
QCoro::Task<std::optional<Cashier>> CashierRepository::shiftCloser(QString shiftCashierId, QString pin)
{
    // A locked cashier must not keep an administrator from closing the shift. That lookup runs
    // under the PIN-only count and can throw for its own lock; if it finds no administrator, the
    // cashier's lock is reported.
    if (const std::optional<Timestamp> end = _limiter.lockedUntil(personKey(shiftCashierId))) {
        const std::optional<Cashier> administrator = co_await administratorByPin(pin);
        if (!administrator) {
            throw PinLockedError(*end);
        }
        co_return administrator;
    }
    // Not counted here: a PIN nobody holds is counted once, as the cashier's wrong PIN, below.
    const std::optional<Cashier> match = onlyMatch(co_await _matcher.matchesForPin(pin));
    if (match && isAdministrator(*match)) {
        co_return match;
    }
    // Also reached when the PIN is shared: if the cashier and an administrator have the same one,
    // `onlyMatch` names nobody and the cashier is accepted here.
    co_return co_await verifyPinOf(shiftCashierId, pin);
}

// With a number, the pair is checked; without one, the PIN alone serves only while no active
// person has a number. Otherwise the answer is empty at once and no attempt is counted.
QCoro::Task<std::optional<Cashier>> CashierRepository::authorize(QString pin, CashierPermission permission,
                                                                 std::optional<qint64> personNumber)
{
    std::optional<Cashier> authoriser;
    if (personNumber) {
        authoriser = co_await verifyNumberAndPin(*personNumber, pin);
    } else if (!usesPersonNumbers()) {
        authoriser = onlyMatch(co_await pinOnlyMatches(pin));
    }
    co_return authoriser && authoriser->can(permission) ? authoriser : std::nullopt;
}

// Takes the same paths as `authorize`, but asks for the role of owner or administrator instead of
// a single permission.
QCoro::Task<std::optional<Cashier>>
CashierRepository::authorizeAdministrator(QString pin, std::optional<qint64> personNumber)
{
    std::optional<Cashier> authoriser;
    if (personNumber) {
        authoriser = co_await verifyNumberAndPin(*personNumber, pin);
    } else if (!usesPersonNumbers()) {
        authoriser = onlyMatch(co_await pinOnlyMatches(pin));
    }
    co_return authoriser &&isAdministrator(*authoriser) ? authoriser : std::nullopt;
}

// Inactive people count too, so the rules for the first person apply only to an empty table.
bool CashierRepository::hasAnyone() const
{
    SQLite::Statement query(_database.connection(), "SELECT 1 FROM cashiers LIMIT 1");
    return query.executeStep();
}

QCoro::Task<> CashierRepository::requirePinFree(QString pin, QString exceptId)
{
    // With person numbers in use, the number tells people apart and a PIN may repeat.
    if (usesPersonNumbers()) {
        co_return;
    }
    // A refusal tells that somebody has this PIN just as a match at the PIN-only prompt would, so
    // choosing PINs over and over is bounded by the same count: otherwise a cashier could find the
    // owner's PIN by changing their own.
    if (const std::optional<Timestamp> end = _limiter.lockedUntil(pinOnlyKey)) {
        throw PinLockedError(*end);
    }
    const PinAttemptLimiter::Claim claim = _limiter.claim(pinOnlyKey);
    for (const Cashier &match : co_await _matcher.matchesForPin(pin)) {
        // Choosing one's own present PIN again is allowed. A new person has no id yet and passes
        // an empty one, so any match refuses the PIN.
        if (match.id != exceptId) {
            const FailedAttempt failure = _limiter.recordFailure(pinOnlyKey, FailureMemory::quietPeriod);
            if (failure.lockedUntil) {
                throw PinLockedError(*failure.lockedUntil);
            }
            throw PinInUseError();
        }
    }
}

// Keeps a returning person from sharing a PIN with someone who took it meanwhile. The PIN itself
// is not known here, so the stored indexes are compared instead.
void CashierRepository::requireIndexFreeOnReturn(const QString &id)
{
    const std::optional<CashierRow> row = findCashierRow(_database.connection(), id);
    // Nothing to compare for someone already active, for a person without an index, or for an
    // index that lacks the current key's tag. A returning person with a number is let through as
    // well: once active, they put the register on numbers.
    if (!row || row->cashier.active || row->cashier.personNumber || usesPersonNumbers() || !row->pinIndex
        || !row->pinIndex->startsWith(_key.tag())) {
        return;
    }
    SQLite::Statement taken(_database.connection(),
                            "SELECT 1 FROM cashiers WHERE active = 1 AND id <> ? AND pin_index = ? LIMIT 1");
    taken.bind(1, utf8(id));
    taken.bind(2, utf8(*row->pinIndex));
    if (taken.executeStep()) {
        throw PinInUseError(PinInUseError::Action::reactivating);
    }
}

QCoro::Task<Cashier> CashierRepository::create(QString givenNames, QString pin, QString surnames,
                                               NewCashier details)
{
    const QString given = givenNames.trimmed();
    const QString family = surnames.trimmed();
    // Surnames alone are not enough: a blank given name leaves the name empty and is refused
    // below.
    const QString name = given.isEmpty() ? QString() : Cashier::displayNameOf(given, family);
    if (name.isEmpty()) {
        throw CashierRuleError(CashierRule::nameRequired);
    }
    if (!isFourDigitPin(pin)) {
        throw CashierRuleError(CashierRule::pinMustBeFourDigits);
    }
    // Refuses early, before the slow verifier is made; the same rule is checked again afterwards.
    if (details.role == CashierRole::owner && hasAnyone()) {
        throw CashierRuleError(CashierRule::ownerIsUnique);
    }
    co_await requirePinFree(pin, QString());
    const QString verifier = co_await _matcher.newVerifier(pin);

    // Someone may have been added while the verifier was being made.
    const bool first = !hasAnyone();
    if (details.role == CashierRole::owner && !first) {
        throw CashierRuleError(CashierRule::ownerIsUnique);
    }
    const QString index = _key.indexOf(pin);
    // Two people could be given the same PIN while both verifiers were being made, each having
    // passed `requirePinFree`. No `co_await` lies between this check and the insert, so nothing
    // else on this thread can slip in.
    if (!usesPersonNumbers()) {
        SQLite::Statement taken(_database.connection(),
                                "SELECT 1 FROM cashiers WHERE active = 1 AND pin_index = ?");
        taken.bind(1, utf8(index));
        if (taken.executeStep()) {
            throw PinInUseError();
        }
    }

    const QString id = _ids.next();
    const QString now = _clock.now().toIso();
    // The row starts without a legacy hash and already marked for publishing, so a failed
    // recording does not lose the new person.
    SQLite::Statement insert(_database.connection(), R"sql(
INSERT INTO cashiers (id, name, pin_hash, created_at, active, role, permissions, locale, pin_verifier,
    pin_index, must_change_pin, updated_at, source, given_names, surnames, publish_pending)
VALUES (?, ?, '', ?, 1, ?, ?, ?, ?, ?, 0, ?, 'register', ?, ?, 1))sql");
    insert.bind(1, utf8(id));
    insert.bind(2, utf8(name));
    insert.bind(3, utf8(now));
    // The first person becomes the owner whatever role was asked for: a cashier created in an
    // empty table is stored as owner.
    insert.bind(4, utf8(cashierRoleKey(first ? CashierRole::owner : details.role)));
    insert.bind(5, utf8(encodeCashierPermissions(details.permissions)));
    bindOptional(insert, 6, details.locale);
    insert.bind(7, utf8(verifier));
    insert.bind(8, utf8(index));
    insert.bind(9, utf8(now));
    insert.bind(10, utf8(given));
    insert.bind(11, utf8(family));
    insert.exec();

    _publisher.publishPending();
    co_return *findById(id);
}

QCoro::Task<> CashierRepository::changePin(QString id, QString pin)
{
    if (!isFourDigitPin(pin)) {
        throw CashierRuleError(CashierRule::pinMustBeFourDigits);
    }
    // Passing the id lets the person keep the PIN they have.
    co_await requirePinFree(pin, id);
    const QString verifier = co_await _matcher.newVerifier(pin);
    const QString index = _key.indexOf(pin);
    // Verifier, index and legacy hash change in one UPDATE, so they never describe different PINs.
    // The person also stops waiting to be matched or having to change the PIN.
    change(
        id,
        "pin_hash = '', pin_verifier = :verifier, pin_index = :index, pin_pending = 0, must_change_pin = 0",
        [&](SQLite::Statement &update) {
            update.bind(":verifier", utf8(verifier));
            update.bind(":index", utf8(index));
        });
}

void CashierRepository::rename(const QString &id, const QString &givenNames, const QString &surnames)
{
    const QString given = givenNames.trimmed();
    const QString family = surnames.trimmed();
    const QString name = given.isEmpty() ? QString() : Cashier::displayNameOf(given, family);
    if (name.isEmpty()) {
        throw CashierRuleError(CashierRule::nameRequired);
    }
    change(id, "name = :name, given_names = :given, surnames = :family", [&](SQLite::Statement &update) {
        update.bind(":name", utf8(name));
        update.bind(":given", utf8(given));
        update.bind(":family", utf8(family));
    });
}

void CashierRepository::updateRole(const QString &id, CashierRole role)
{
    // The role of owner can neither be given here nor taken from the person who has it.
    if (role == CashierRole::owner) {
        throw CashierRuleError(CashierRule::ownerIsUnique);
    }
    requireNotOwner(id, CashierRule::ownerIsFixed);
    change(id, "role = :role",
           [&](SQLite::Statement &update) { update.bind(":role", utf8(cashierRoleKey(role))); });
}

void CashierRepository::updatePermissions(const QString &id, const CashierPermissionSet &permissions)
{
    requireNotOwner(id, CashierRule::ownerIsFixed);
    change(id, "permissions = :permissions", [&](SQLite::Statement &update) {
        update.bind(":permissions", utf8(encodeCashierPermissions(permissions)));
    });
}

// No locale is stored as NULL, which clears an earlier choice.
void CashierRepository::setLocale(const QString &id, const std::optional<QString> &locale)
{
    change(id, "locale = :locale", [&](SQLite::Statement &update) {
        if (locale) {
            update.bind(":locale", utf8(*locale));
        } else {
            update.bind(":locale");
        }
    });
}

// The row stays with its PIN index, which `reactivate` later compares with those of the active
// people.
void CashierRepository::deactivate(const QString &id)
{
    requireNotOwner(id, CashierRule::ownerCannotBeDeactivated);
    change(id, "active = 0");
}

void CashierRepository::reactivate(const QString &id)
{
    requireIndexFreeOnReturn(id);
    change(id, "active = 1");
}

// An unknown id passes, and the UPDATE that follows then touches no row.
void CashierRepository::requireNotOwner(const QString &id, CashierRule rule) const
{
    const std::optional<Cashier> cashier = findById(id);
    if (cashier && cashier->role == CashierRole::owner) {
        throw CashierRuleError(rule);
    }
}

void CashierRepository::change(const QString &id, const char *assignments,
                               const std::function<void(SQLite::Statement &)> &bindValues)
{
    write(id, QString::fromLatin1(assignments), bindValues);
    _publisher.publishPending();
}

// `assignments` goes into the SQL as text, so it must hold only fixed column names and
// placeholders, with values going through `bindValues`. The names `:now` and `:id` are bound here
// and must not be reused by callers. An id without a row changes nothing and raises no error.
void CashierRepository::write(const QString &id, const QString &assignments,
                              const std::function<void(SQLite::Statement &)> &bindValues)
{
    SQLite::Statement update(_database.connection(), "UPDATE cashiers SET " + assignments.toStdString() + ", "
                                                         + CashierPublisher::markChanged + " WHERE id = :id");
    if (bindValues) {
        bindValues(update);
    }
    update.bind(":now", utf8(_clock.now().toIso()));
    update.bind(":id", utf8(id));
    update.exec();
}

// Applies the whole form in one UPDATE, so a refused PIN or role leaves the name unchanged too,
// and the person goes out in one event. The cheap checks run before the PIN work.
QCoro::Task<Cashier> CashierRepository::saveEdit(QString id, CashierEdit edit)
{
    const QString given = edit.givenNames.trimmed();
    const QString family = edit.surnames.trimmed();
    if (given.isEmpty()) {
        throw CashierRuleError(CashierRule::nameRequired);
    }
    if (edit.pin && !isFourDigitPin(*edit.pin)) {
        throw CashierRuleError(CashierRule::pinMustBeFourDigits);
    }
    if (edit.role == CashierRole::owner) {
        throw CashierRuleError(CashierRule::ownerIsUnique);
    }
    // The owner may still change their own name, locale and PIN through here; only touching role
    // or permissions is refused.
    const bool touchesRole = edit.role || edit.permissions;
    if (touchesRole) {
        requireNotOwner(id, CashierRule::ownerIsFixed);
    }
    std::optional<QString> verifier;
    if (edit.pin) {
        co_await requirePinFree(*edit.pin, id);
        verifier = co_await _matcher.newVerifier(*edit.pin);
    }
    // The person may have become the owner through a pulled event while the PIN was being made.
    if (touchesRole) {
        requireNotOwner(id, CashierRule::ownerIsFixed);
    }

    // The locale is written each time, so an edit without one clears it, whereas an absent PIN,
    // role or permission set leaves the stored value.
    QString assignments =
        QStringLiteral("name = :name, given_names = :given, surnames = :family, locale = :locale");
    if (verifier) {
        assignments += QStringLiteral(", pin_hash = '', pin_verifier = :verifier, pin_index = :index, "
                                      "pin_pending = 0, must_change_pin = 0");
    }
    if (edit.role) {
        assignments += QStringLiteral(", role = :role");
    }
    if (edit.permissions) {
        assignments += QStringLiteral(", permissions = :permissions");
    }
    // These conditions must mirror those that built `assignments`: SQLiteCpp throws for a name the
    // statement lacks, and a placeholder left unbound would store NULL.
    write(id, assignments, [&](SQLite::Statement &update) {
        update.bind(":name", utf8(Cashier::displayNameOf(given, family)));
        update.bind(":given", utf8(given));
        update.bind(":family", utf8(family));
        if (edit.locale) {
            update.bind(":locale", utf8(*edit.locale));
        } else {
            update.bind(":locale");
        }
        if (verifier) {
            update.bind(":verifier", utf8(*verifier));
            update.bind(":index", utf8(_key.indexOf(*edit.pin)));
        }
        if (edit.role) {
            update.bind(":role", utf8(cashierRoleKey(*edit.role)));
        }
        if (edit.permissions) {
            update.bind(":permissions", utf8(encodeCashierPermissions(*edit.permissions)));
        }
    });
    _publisher.publishPending();
    const std::optional<Cashier> stored = findById(id);
    // The UPDATE gives no sign when the id has no row, so a missing person is noticed only here.
    if (!stored) {
        throw StateError(QStringLiteral("Esa persona ya no existe en esta caja."));
    }
    co_return *stored;
}

void CashierRepository::updatePermissionsOfAll(
    const std::vector<std::pair<QString, CashierPermissionSet>> &sets)
{
    {
        // All or nothing: if the third of three people is the owner, the throw comes before
        // `release` and the first two writes do not stay.
        ScopedSavepoint savepoint(_database.connection(), "cashier_permissions_of_all");
        // Named references, not a structured binding: the lambda below captures them.
        for (const auto &entry : sets) {
            const QString &id = entry.first;
            const CashierPermissionSet &permissions = entry.second;
            requireNotOwner(id, CashierRule::ownerIsFixed);
            write(id, QStringLiteral("permissions = :permissions"), [&](SQLite::Statement &update) {
                update.bind(":permissions", utf8(encodeCashierPermissions(permissions)));
            });
        }
        savepoint.release();
    }
    // Publishing waits until the savepoint is closed, so no event goes out for a set that is then
    // refused.
    _publisher.publishPending();
}

// Builds the same payload that publishing would record, but records nothing and leaves the mark as
// it is.
std::optional<Json> CashierRepository::payloadFor(const QString &id) const
{
    const std::optional<CashierRow> row = findCashierRow(_database.connection(), id);
    return row ? std::optional<Json>(cashierSavedPayload(*row)) : std::nullopt;
}

// Whether the event won is not reported: an older one, or one of another type, simply changes
// nothing.
void CashierRepository::applyEvent(const Event &event)
{
    projectCashierSaved(_database.connection(), event);
}

QCoro::Task<> CashierRepository::indexIncomingPins()
{
    return _matcher.indexIncomingPins();
}

void CashierRepository::publishPending()
{
    _publisher.publishPending();
}
