/*
 * Turns rows of the cashiers table into CashierRow values and keeps the one-owner rule.
 * selectCashiers supplies the fixed column list and rowFrom reads the result by column name, so
 * readCashierRows and findCashierRow rely on queries built with it. The two PIN helpers only
 * compute from their arguments; normalizeOwners is the one function here that writes.
 */
#include "cashier_rows.h"

#include "data/pin/sha256.h"
#include "domain/base/json.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

// rowFrom looks values up by these names, so their order is free, but a name it reads and this
// list lacks makes getColumn throw.
constexpr const char *columns =
    "id, name, pin_hash, created_at, active, role, permissions, locale, pin_verifier, "
    "must_change_pin, updated_at, source, pin_index, pin_pending, person_number, "
    "branch_ids, register_ids, given_names, surnames";

std::optional<QString> optionalColumnText(SQLite::Statement &query, const char *column)
{
    return optionalText(query.getColumn(column));
}

// An id list that does not read as a JSON list of texts restricts the person to nowhere rather
// than opening every branch.
std::optional<QStringList> idList(SQLite::Statement &query, const char *column)
{
    const std::optional<QString> stored = optionalColumnText(query, column);
    // NULL stays absent, which is distinct from an empty list.
    if (!stored) {
        return std::nullopt;
    }
    QStringList ids;
    try {
        const Json list = parseJson(stored->toStdString());
        if (list.is_array()) {
            for (const Json &item : list) {
                // Entries that are not text are skipped: ["a", 3] gives just "a", and an object
                // such as {"a": 1} gives an empty list.
                if (item.is_string()) {
                    ids.append(QString::fromStdString(item.get<std::string>()));
                }
            }
        }
    } catch (const std::exception &) {
        ids.clear();
    }
    return ids;
}

CashierRow rowFrom(SQLite::Statement &query)
{
    CashierRow row;
    Cashier &cashier = row.cashier;
    cashier.id = columnText(query, "id");
    cashier.name = columnText(query, "name");
    cashier.role = cashierRoleFromKey(columnText(query, "role"));
    cashier.permissions = decodeCashierPermissions(columnText(query, "permissions"));
    cashier.active = query.getColumn("active").getInt() == 1;
    cashier.locale = optionalColumnText(query, "locale");
    // For an owner the stored flag is ignored, so a row with must_change_pin = 1 still reads as
    // false.
    cashier.mustChangePin =
        cashier.role != CashierRole::owner && query.getColumn("must_change_pin").getInt() == 1;
    // SQLite reads NULL as integer 0, so without this check a person with no number would appear
    // to have number 0.
    if (!query.getColumn("person_number").isNull()) {
        cashier.personNumber = query.getColumn("person_number").getInt64();
    }
    cashier.givenNames = optionalColumnText(query, "given_names");
    cashier.surnames = optionalColumnText(query, "surnames");
    cashier.branchIds = idList(query, "branch_ids");
    cashier.registerIds = idList(query, "register_ids");

    row.pinHash = columnText(query, "pin_hash");
    row.pinVerifier = optionalColumnText(query, "pin_verifier");
    row.pinIndex = optionalColumnText(query, "pin_index");
    row.pinPending = query.getColumn("pin_pending").getInt() == 1;
    row.createdAt = columnText(query, "created_at");
    row.updatedAt = optionalColumnText(query, "updated_at");
    row.source = columnText(query, "source");
    return row;
}

} // namespace

std::string selectCashiers(const char *rest)
{
    return std::string("SELECT ") + columns + " FROM cashiers " + rest;
}

std::vector<CashierRow> readCashierRows(SQLite::Statement &query)
{
    std::vector<CashierRow> rows;
    while (query.executeStep()) {
        rows.push_back(rowFrom(query));
    }
    return rows;
}

std::optional<CashierRow> findCashierRow(SQLite::Database &database, const QString &id)
{
    SQLite::Statement query(database, selectCashiers("WHERE id = ?"));
    query.bind(1, utf8(id));
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return rowFrom(query);
}

QString legacyPinHash(const QString &id, const QString &pin)
{
    // The id is part of the hashed text, so two people with the same PIN get different hashes.
    // Changing the prefix or separator would stop stored hashes from matching.
    return sha256HexSync(QStringLiteral("clerk-token:") + id + QLatin1Char(':') + pin);
}

bool isFourDigitPin(const QString &pin)
{
    // The explicit range rejects digits of other scripts, which QChar::isDigit would accept.
    // "0042" passes; "42" does not.
    return pin.size() == 4 && std::all_of(pin.begin(), pin.end(), [](QChar character) {
               return character >= QLatin1Char('0') && character <= QLatin1Char('9');
           });
}

void normalizeOwners(SQLite::Database &database)
{
    std::vector<std::string> owners;
    // The trailing Z is stripped because the stamps compare as text: '.' sorts before 'Z', so
    // 10:00:00.5Z would come ahead of 10:00:00Z. The id settles ties, so the same owner is chosen
    // each time.
    SQLite::Statement query(
        database, "SELECT id FROM cashiers WHERE role = 'owner' ORDER BY rtrim(created_at, 'Z') ASC, id ASC");
    while (query.executeStep()) {
        owners.push_back(query.getColumn(0).getString());
    }
    if (owners.empty()) {
        // On an empty table the subquery yields NULL and no row is updated.
        database.exec("UPDATE cashiers SET role = 'owner' WHERE id = "
                      "(SELECT id FROM cashiers ORDER BY rtrim(created_at, 'Z') ASC, id ASC LIMIT 1)");
    }
    // Starts at 1 because owners[0], the oldest, keeps the role.
    for (std::size_t index = 1; index < owners.size(); ++index) {
        SQLite::Statement demote(database, "UPDATE cashiers SET role = 'admin' WHERE id = ?");
        demote.bind(1, owners[index]);
        demote.exec();
    }
    database.exec("UPDATE cashiers SET active = 1 WHERE role = 'owner' AND active <> 1");
}
