/*
 * Merges one saved-person event into the `cashiers` table. The event is weighed against the stored
 * row by time and source; a loser is dropped before anything is written. A winner goes through a
 * single upsert whose flags tell "keep what is stored" from "replace it", and then the owner rule
 * and the onboarding flag are brought up to date in the same savepoint.
 */
#include "cashier_projection.h"

#include "data/cashiers/cashier_rows.h"
#include "data/database/scoped_savepoint.h"
#include "domain/events/cashier_events.h"
#include "domain/events/event.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

// A list stored as its JSON text; an absent list is NULL.
std::optional<std::string> idListJson(const CashierIdList &list)
{
    // No ids gives NULL, while an empty list gives the text of an empty array, so the two stay
    // distinct in the column.
    if (!list.ids) {
        return std::nullopt;
    }
    Json texts = Json::array();
    for (const QString &id : *list.ids) {
        texts.push_back(id.toStdString());
    }
    return dumpJson(texts);
}

// A row without a readable `updated_at` cannot defend itself, so the event wins. Otherwise the
// later time wins, and on a tie only an event from "cloud" does: with both at 10:00:00, one from
// "register" is dropped.
bool eventWins(const std::optional<CashierRow> &row, const Event &event)
{
    if (!row || !row->updatedAt) {
        return true;
    }
    std::optional<Timestamp> stored;
    try {
        stored = Timestamp::parseIso(*row->updatedAt);
    } catch (const std::exception &) {
        return true;
    }
    return *stored < event.occurredAt()
           || (*stored == event.occurredAt() && event.source() == QStringLiteral("cloud"));
}

void bindOptionalUtf8(SQLite::Statement &statement, const char *name, const std::optional<std::string> &text)
{
    if (text) {
        statement.bind(name, *text);
    } else {
        statement.bind(name);
    }
}

void bindOptionalQText(SQLite::Statement &statement, const char *name, const std::optional<QString> &text)
{
    bindOptionalUtf8(statement, name, text ? std::optional<std::string>(utf8(*text)) : std::nullopt);
}

// Bare column names in the update part mean the stored row. COALESCE keeps a stored value when the
// event brings none; the id lists need their own flags because NULL is a real value there.
// `created_at` is not updated, and clearing `publish_pending` drops the mark of a local change
// that the event has just overruled.
constexpr const char *upsert = R"sql(
INSERT INTO cashiers (id, name, pin_hash, created_at, active, role, permissions, locale, pin_verifier,
    must_change_pin, updated_at, source, pin_pending, pin_index, person_number, branch_ids, register_ids,
    given_names, surnames, publish_pending)
VALUES (:id, :name, '', :createdAt, :active, :role, :permissions, :locale, :verifier, :mustChange, :updatedAt,
    :source, :pinChanged, NULL, :personNumber, :branchIds, :registerIds, :givenNames, :surnames, 0)
ON CONFLICT (id) DO UPDATE SET
    name = excluded.name,
    pin_hash = CASE WHEN :pinChanged THEN '' ELSE pin_hash END,
    active = excluded.active,
    role = excluded.role,
    permissions = excluded.permissions,
    locale = excluded.locale,
    pin_verifier = COALESCE(excluded.pin_verifier, pin_verifier),
    must_change_pin = excluded.must_change_pin,
    updated_at = excluded.updated_at,
    source = excluded.source,
    pin_pending = CASE WHEN :pinChanged THEN 1 ELSE pin_pending END,
    pin_index = CASE WHEN :pinChanged THEN NULL ELSE pin_index END,
    person_number = COALESCE(excluded.person_number, person_number),
    branch_ids = CASE WHEN :hasBranchIds THEN excluded.branch_ids ELSE branch_ids END,
    register_ids = CASE WHEN :hasRegisterIds THEN excluded.register_ids ELSE register_ids END,
    given_names = COALESCE(excluded.given_names, given_names),
    surnames = COALESCE(excluded.surnames, surnames),
    publish_pending = 0
)sql";

// The first run is complete once the business is described and someone active can sign in.
constexpr const char *completeOnboarding = R"sql(
UPDATE business_settings SET onboarding_done = 1
WHERE id = 1 AND modules_confirmed = 1 AND business_type IS NOT NULL
    AND trim(COALESCE(business_name, ''), ' ' || char(9) || char(10) || char(13)) <> ''
)sql";

} // namespace

bool projectCashierSaved(SQLite::Database &database, const Event &event)
{
    if (event.type() != EventType::cashierSaved) {
        return false;
    }
    const CashierSaved incoming = CashierSaved::fromJson(event.payload());
    const std::optional<CashierRow> row = findCashierRow(database, incoming.cashierId);
    if (!eventWins(row, event)) {
        return false;
    }

    // An event cannot demote or deactivate the stored owner: one saying inactive and another role
    // still stores an active owner, though its name and other fields are taken.
    const bool keepsOwner = row && row->cashier.role == CashierRole::owner;
    const CashierRole role = keepsOwner ? CashierRole::owner : incoming.role;
    const bool active = keepsOwner || incoming.active;
    // An event without a verifier leaves the PIN alone, and one repeating the stored verifier
    // keeps the index already earned by a match.
    const bool pinChanged = incoming.pinVerifier && (!row || row->pinVerifier != incoming.pinVerifier);

    // Released only after the upsert, the owner rule and the onboarding update have all run, so a
    // throw in between does not leave half of them.
    ScopedSavepoint savepoint(database, "cashier_saved");
    SQLite::Statement statement(database, upsert);
    statement.bind(":id", utf8(incoming.cashierId));
    statement.bind(":name", utf8(incoming.name));
    statement.bind(":createdAt", utf8(incoming.createdAt.toIso()));
    statement.bind(":active", active ? 1 : 0);
    statement.bind(":role", utf8(cashierRoleKey(role)));
    statement.bind(":permissions", utf8(encodeCashierPermissions(incoming.permissions)));
    bindOptionalQText(statement, ":locale", incoming.locale);
    bindOptionalQText(statement, ":verifier", incoming.pinVerifier);
    statement.bind(":mustChange", incoming.mustChangePin ? 1 : 0);
    statement.bind(":updatedAt", utf8(event.occurredAt().toIso()));
    statement.bind(":source", utf8(event.source()));
    statement.bind(":pinChanged", pinChanged ? 1 : 0);
    if (incoming.personNumber) {
        statement.bind(":personNumber", static_cast<int64_t>(*incoming.personNumber));
    } else {
        statement.bind(":personNumber");
    }
    bindOptionalUtf8(statement, ":branchIds", idListJson(incoming.branchIds));
    bindOptionalUtf8(statement, ":registerIds", idListJson(incoming.registerIds));
    // A list missing from the event keeps the stored one; a list present without ids overwrites it
    // with NULL.
    statement.bind(":hasBranchIds", incoming.branchIds.present ? 1 : 0);
    statement.bind(":hasRegisterIds", incoming.registerIds.present ? 1 : 0);
    bindOptionalQText(statement, ":givenNames", incoming.givenNames);
    bindOptionalQText(statement, ":surnames", incoming.surnames);
    statement.exec();

    normalizeOwners(database);
    // Read again because `normalizeOwners` has run since the upsert, which also guarantees that
    // the row exists.
    if (findCashierRow(database, incoming.cashierId)->cashier.active) {
        database.exec(completeOnboarding);
    }
    savepoint.release();
    return true;
}
