/*
 * Turns one entry of the card charge journal into JSON and back, and tells which states still
 * leave a charge open. Writing leaves out the optional values that are absent, while reading
 * insists on the id and the amount only and gives the rest a default or none. One table of names
 * serves both directions, so a state written by toJson comes back as the same state in fromJson.
 */
#include "domain/terminal/journal_entry.h"

#include "domain/base/format_error.h"
#include "domain/base/keyed_enum.h"

namespace {

// These names are what stored entries hold: after a rename, entries with the old name would be
// read as sending.
constexpr KeyedTable<JournalState, 6> journalStates{{
    {JournalState::sending, "sending"},
    {JournalState::pending, "pending"},
    {JournalState::approved, "approved"},
    {JournalState::settled, "settled"},
    {JournalState::closed, "closed"},
    {JournalState::released, "released"},
}};
static_assert(inDeclarationOrder(journalStates));

} // namespace

QString journalStateName(JournalState state)
{
    return keyIn(journalStates, state);
}

bool isUnresolved(JournalState state)
{
    return state == JournalState::sending || state == JournalState::pending
           || state == JournalState::approved;
}

Json ChargeJournalEntry::toJson() const
{
    Json json = Json::object();
    json["chargeId"] = chargeId.toStdString();
    json["amount"] = amount;
    json["provider"] = provider.toStdString();
    json["createdAt"] = createdAt.toIso().toStdString();
    json["state"] = journalStateName(state).toStdString();
    if (description) {
        json["description"] = description->toStdString();
    }
    if (charge) {
        json["charge"] = charge->toJson();
    }
    if (note) {
        json["note"] = note->toStdString();
    }
    if (saleReference) {
        json["saleReference"] = saleReference->toStdString();
    }
    return json;
}

ChargeJournalEntry ChargeJournalEntry::fromJson(const Json &json)
{
    if (!json.is_object()) {
        throw FormatError(QStringLiteral("bitácora de cobros con un elemento que no es objeto"));
    }
    // The contains tests must come first: json is const here, so indexing it cannot create a
    // missing key.
    if (!json.contains("chargeId") || !json["chargeId"].is_string() || !json.contains("amount")
        || !json["amount"].is_number()) {
        throw FormatError(QStringLiteral("bitácora de cobros con un cobro sin chargeId o sin monto"));
    }
    ChargeJournalEntry entry;
    entry.chargeId = QString::fromStdString(json["chargeId"].get<std::string>());
    entry.amount = terminalWholeNumber(json["amount"]);
    entry.provider = terminalText(json, "provider").value_or(QString());
    const std::optional<QString> created = terminalText(json, "createdAt");
    // A missing or unreadable date gives a default Timestamp and does not cost the entry.
    entry.createdAt = (created ? Timestamp::tryParseIso(*created) : std::nullopt).value_or(Timestamp());
    const std::optional<QString> state = terminalText(json, "state");
    // The fallback counts as unresolved, so an entry with an unknown state stays among the open
    // charges.
    entry.state = (state ? valueOfKey(journalStates, *state) : std::nullopt).value_or(JournalState::sending);
    entry.description = terminalText(json, "description");
    // A value that is not an object is dropped, but an object without a usable id or amount makes
    // TerminalCharge::fromJson throw, and the whole entry fails with it.
    if (json.contains("charge") && json["charge"].is_object()) {
        entry.charge = TerminalCharge::fromJson(json["charge"]);
    }
    entry.note = terminalText(json, "note");
    entry.saleReference = terminalText(json, "saleReference");
    return entry;
}
