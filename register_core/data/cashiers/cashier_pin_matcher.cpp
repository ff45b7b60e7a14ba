/*
 * Finds the active cashiers a typed PIN belongs to. An index computed from the PIN narrows the
 * rows, and a stored verifier or old hash then confirms them. Rows whose index is missing or was
 * made under another key are checked one by one and indexed once they match. A correct PIN also
 * replaces an old hash with a verifier, and that change is published. Hashing suspends these
 * coroutines, so later writes are conditional, accepted people are read again, and _lifetime shows
 * whether the matcher still exists.
 */
#include "cashier_pin_matcher.h"

#include "data/cashiers/cashier_publisher.h"
#include "data/cashiers/cashier_rows.h"
#include "data/cashiers/pin_index_key.h"
#include "data/cashiers/pin_index_table.h"
#include "data/database/app_database.h"
#include "data/pin/pin_hasher.h"
#include "domain/base/clock.h"
#include "domain/base/errors.h"

#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

std::vector<CashierRow> rowsWhere(SQLite::Database &database, const char *condition, const QString &value)
{
    // The condition must hold exactly one placeholder. Rows are read out in full here, so callers
    // can wait between them without keeping a statement open.
    SQLite::Statement query(database, selectCashiers(condition));
    query.bind(1, utf8(value));
    return readCashierRows(query);
}

// Changes the row only while it still holds the verifier the PIN was checked against, so a PIN
// changed elsewhere during the check is never given this PIN's index.
void updateWhileVerifierIs(SQLite::Database &database, const char *assignments, const QString &value,
                           const QString &id, const QString &verifier)
{
    SQLite::Statement update(database, std::string("UPDATE cashiers SET ") + assignments
                                           + " WHERE id = ? AND pin_verifier = ?");
    int index = 1;
    // A null value means the assignments have no placeholder, so the id moves from position 2 to 1
    // and the verifier from 3 to 2.
    if (!value.isNull()) {
        update.bind(index++, utf8(value));
    }
    update.bind(index++, utf8(id));
    update.bind(index, utf8(verifier));
    update.exec();
}

const QString closedMessage = QStringLiteral("La caja se cerró antes de terminar de revisar el PIN.");

// Checked first after every wait: until it passes, the matcher may already be gone.
void stopUnlessAlive(const std::weak_ptr<int> &alive)
{
    if (alive.expired()) {
        throw StateError(closedMessage);
    }
}

} // namespace

CashierPinMatcher::CashierPinMatcher(AppDatabase &database, const PinHasher &hasher, PinIndexKey &key,
                                     CashierPublisher &publisher, const Clock &clock)
    : _database(database)
    , _hasher(hasher)
    , _key(key)
    , _publisher(publisher)
    , _clock(clock)
{
}

CashierPinMatcher::~CashierPinMatcher() = default;

void CashierPinMatcher::requireOpenDatabase() const
{
    if (!_database.isOpen()) {
        throw StateError(closedMessage);
    }
}

QCoro::Task<bool> CashierPinMatcher::checkVerifier(QString pin, QString verifier)
{
    // Copied into the coroutine before the wait, so it can be tested afterwards without touching a
    // member of a matcher that may be gone.
    const std::weak_ptr<int> alive = _lifetime;
    const bool right = co_await _hasher.verify(pin, verifier);
    stopUnlessAlive(alive);
    requireOpenDatabase();
    co_return right;
}

QCoro::Task<QString> CashierPinMatcher::newVerifier(QString pin)
{
    const std::weak_ptr<int> alive = _lifetime;
    QString verifier = co_await _hasher.create(pin);
    stopUnlessAlive(alive);
    requireOpenDatabase();
    co_return verifier;
}

// Returns the verifier that proved the PIN, not just a yes, so the caller can make its own update
// depend on it. A wrong or malformed PIN gives nothing.
QCoro::Task<std::optional<QString>> CashierPinMatcher::verifyRow(CashierRow row, QString pin)
{
    if (!isFourDigitPin(pin)) {
        co_return std::nullopt;
    }
    const QString id = row.cashier.id;
    if (row.pinVerifier) {
        if (!co_await checkVerifier(pin, *row.pinVerifier)) {
            co_return std::nullopt;
        }
        // Once a verifier has confirmed the PIN, a leftover old hash has no further use and is
        // emptied.
        if (!row.pinHash.isEmpty()) {
            updateWhileVerifierIs(_database.connection(), "pin_hash = ''", QString(), id, *row.pinVerifier);
        }
        co_return row.pinVerifier;
    }
    if (row.pinHash.isEmpty() || row.pinHash != legacyPinHash(id, pin)) {
        co_return std::nullopt;
    }
    const QString verifier = co_await newVerifier(pin);
    // The conditions repeat the state read before the wait, so of two upgrades running at once
    // only the first changes the row. The :now value bound below belongs to the markChanged
    // fragment.
    SQLite::Statement upgrade(_database.connection(),
                              std::string("UPDATE cashiers SET pin_verifier = :verifier, pin_hash = '', ")
                                  + CashierPublisher::markChanged
                                  + " WHERE id = :id AND pin_hash = :legacy AND pin_verifier IS NULL");
    upgrade.bind(":verifier", utf8(verifier));
    upgrade.bind(":now", utf8(_clock.now().toIso()));
    upgrade.bind(":id", utf8(id));
    upgrade.bind(":legacy", utf8(row.pinHash));
    if (upgrade.exec() == 0) {
        // The PIN was replaced while the verifier was being made: the old hash proves nothing now.
        co_return std::nullopt;
    }
    // Comes after the update, which is what marks the row as changed.
    _publisher.publishPending();
    co_return verifier;
}

QCoro::Task<std::vector<Cashier>> CashierPinMatcher::matchesForPin(QString pin)
{
    if (!isFourDigitPin(pin)) {
        co_return std::vector<Cashier>{};
    }
    // Has to run before the index query below, which can then find the people it has just indexed.
    co_await indexIncomingPins();
    const QString index = _key.indexOf(pin);

    QStringList accepted;
    for (const CashierRow &row :
         rowsWhere(_database.connection(),
                   "WHERE active = 1 AND pin_index = ? ORDER BY rtrim(created_at, 'Z') ASC, id ASC", index)) {
        // With neither a verifier nor an old hash in the row, the matching index is the only
        // evidence there is, and it is accepted.
        const bool indexAlone = !row.pinVerifier && row.pinHash.isEmpty();
        if (indexAlone || co_await verifyRow(row, pin)) {
            accepted.append(row.cashier.id);
        }
    }
    // An index starts with a nine-character key tag; one under a different tag cannot be compared
    // with this PIN's index, so each such row is verified. A match stores the current index, and
    // the next lookup finds that person in the first loop.
    for (const CashierRow &row :
         rowsWhere(_database.connection(),
                   "WHERE active = 1 AND (pin_index IS NULL OR substr(pin_index, 1, 9) <> ?) "
                   "ORDER BY rtrim(created_at, 'Z') ASC, id ASC",
                   _key.tag())) {
        const std::optional<QString> verifier = co_await verifyRow(row, pin);
        if (verifier) {
            updateWhileVerifierIs(_database.connection(), "pin_index = ?", index, row.cashier.id, *verifier);
            accepted.append(row.cashier.id);
        }
    }

    // Rows may have changed during the waits, so each accepted id is read again, and anyone
    // removed or deactivated meanwhile drops out.
    std::vector<Cashier> people;
    for (const QString &id : accepted) {
        const std::optional<CashierRow> current = findCashierRow(_database.connection(), id);
        if (current && current->cashier.active) {
            people.push_back(current->cashier);
        }
    }
    co_return people;
}

QCoro::Task<> CashierPinMatcher::indexIncomingPins()
{
    // These rows have a verifier but are still waiting for an index. Their PIN cannot be read from
    // the verifier, so the PINs already indexed here are tried against it.
    SQLite::Statement pendingQuery(_database.connection(),
                                   selectCashiers("WHERE pin_pending = 1 AND pin_verifier IS NOT NULL ORDER "
                                                  "BY rtrim(created_at, 'Z') ASC, id ASC"));
    const std::vector<CashierRow> pending = readCashierRows(pendingQuery);
    if (pending.empty()) {
        co_return;
    }

    QStringList known;
    SQLite::Statement knownQuery(
        _database.connection(),
        "SELECT pin_index FROM cashiers WHERE NOT (pin_index IS NULL OR substr(pin_index, 1, 9) <> ?) "
        "ORDER BY rtrim(created_at, 'Z') ASC, id ASC");
    knownQuery.bind(1, utf8(_key.tag()));
    while (knownQuery.executeStep()) {
        known.append(QString::fromStdString(knownQuery.getColumn(0).getString()));
    }

    QHash<QString, QString> pinsByIndex;
    // The table that turns an index back into its PIN is built on a worker thread, and only when
    // there are known indexes to look up.
    if (!known.isEmpty()) {
        const std::weak_ptr<int> alive = _lifetime;
        pinsByIndex = co_await QtConcurrent::run(buildPinIndexTable, _key.key(), _key.tag());
        stopUnlessAlive(alive);
        requireOpenDatabase();
    }

    for (const CashierRow &person : pending) {
        QSet<QString> tried;
        for (const QString &value : known) {
            const QString pin = pinsByIndex.value(value);
            // An index the table lacks yields an empty text. Cashiers may share a PIN, so each one
            // is tried only once per person.
            if (pin.isEmpty() || tried.contains(pin)) {
                continue;
            }
            tried.insert(pin);
            if (co_await checkVerifier(pin, *person.pinVerifier)) {
                updateWhileVerifierIs(_database.connection(), "pin_index = ?", _key.indexOf(pin),
                                      person.cashier.id, *person.pinVerifier);
                break;
            }
        }
        // Clears the flag whether or not a PIN fitted, so the search is not repeated on every
        // lookup. If the verifier changed meanwhile, the flag stays and the next call tries the
        // new one.
        updateWhileVerifierIs(_database.connection(), "pin_pending = 0", QString(), person.cashier.id,
                              *person.pinVerifier);
    }
}
