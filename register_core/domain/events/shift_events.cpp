/*
 * Writes and reads the payloads of a shift's opening and closing, and fills in values that a
 * closing payload lacks. A closing is written by ShiftClosed and read by ShiftClosedReading; both
 * the opening's and the closing's reader get their exchange rates from capturedRatesIn.
 * repairLegacyShiftClosed works on the payload in place: it first requires a list of counts, then
 * looks up the shift by the time of the event, then works out the counted cash from the counts.
 */
#include "domain/events/shift_events.h"

#include "domain/base/errors.h"
#include "domain/cash/shift.h"
#include "domain/events/payload_values.h"

#include <cmath>

namespace {

const char *const legacyPrimaryCurrency = "MXN";

bool hasCounts(const Json &payload)
{
    const auto counts = payload.find("counts");
    return counts != payload.end() && counts->is_array() && !counts->empty();
}

// A shiftId that is null, a number or an empty string counts as missing, so the repair may replace
// it.
bool hasShiftId(const Json &payload)
{
    const auto shiftId = payload.find("shiftId");
    return shiftId != payload.end() && shiftId->is_string() && !shiftId->get<std::string>().empty();
}

// True means that an id was filled in. An id already there is kept without asking the lookup, so
// the event's time can't move a closing to another shift.
bool repairShiftId(Json &payload, Timestamp occurredAt, const ShiftLookup &shiftAt)
{
    if (hasShiftId(payload)) {
        return false;
    }
    const std::optional<QString> shiftId = shiftAt(occurredAt);
    if (shiftId && !shiftId->isEmpty()) {
        payload["shiftId"] = jsonValue(*shiftId);
        return true;
    }
    payload.erase("shiftId");
    return false;
}

// Needs a payload that has passed hasCounts, since reading "counts" through the brackets of a
// payload that can be changed would add the key when it is missing. Only a countedCash held as an
// integer is kept; one written as 1500.0 is worked out again. Without a usable count the payload
// stays as it is.
bool repairCountedCash(Json &payload)
{
    const auto countedCash = payload.find("countedCash");
    if (countedCash != payload.end() && countedCash->is_number_integer()) {
        return false;
    }
    const std::optional<qint64> computed = countedCashFromCounts(payload["counts"]);
    if (!computed) {
        return false;
    }
    payload["countedCash"] = *computed;
    return true;
}

// Keeps a written 0 apart from no figure: 0 gives a present 0, while a missing key or a text gives
// an absent value, where payloadInt alone would give 0 for both.
std::optional<qint64> shiftPayloadInt(const Json &payload, const char *key)
{
    const auto found = payload.find(key);
    return found != payload.end() && found->is_number() ? std::optional(payloadInt(payload, key))
                                                        : std::nullopt;
}

// The "exchangeRates" list of a shift's event; an entry that is not an object or names no currency
// is left out, and a capture time that does not read is none.
std::vector<CapturedRate> capturedRatesIn(const Json &payload)
{
    std::vector<CapturedRate> rates;
    const auto list = payload.find("exchangeRates");
    if (list == payload.end() || !list->is_array()) {
        return rates;
    }
    for (const Json &entry : *list) {
        if (const std::optional<QString> currency = payloadText(entry, "currency")) {
            const std::optional<QString> at = payloadString(entry, "capturedAt");
            rates.push_back(CapturedRate{ExchangeRate{*currency, payloadInt(entry, "rate")},
                                         at ? Timestamp::tryParseIso(*at) : std::nullopt});
        }
    }
    return rates;
}

} // namespace

// The fields are filled by position, so this order must match their declaration. Several
// neighbours are of the same type, and a swap would compile and record the wrong text.
ShiftOpened ShiftOpened::of(const Shift &shift, const QString &primaryCurrency,
                            std::vector<ExchangeRate> rates, std::optional<qint64> expectedFloat)
{
    return ShiftOpened{shift.id,          shift.openingFloat, primaryCurrency, shift.cashierId,
                       shift.cashierName, std::move(rates),   expectedFloat};
}

Json ShiftOpened::toJson() const
{
    Json payload = Json::object();
    payload["shiftId"] = shiftId.toStdString();
    payload["openingFloat"] = openingFloat;
    payload["currency"] = currency.toStdString();
    payload["cashierId"] = cashierId.toStdString();
    payload["cashierName"] = cashierName.toStdString();
    // An empty list writes no key, and fromJson reads a missing key as an empty list, so the round
    // trip holds.
    if (!exchangeRates.empty()) {
        Json list = Json::array();
        for (const ExchangeRate &rate : exchangeRates) {
            Json entry = Json::object();
            entry["currency"] = rate.currency.toStdString();
            entry["rate"] = rate.rate;
            list.push_back(std::move(entry));
        }
        payload["exchangeRates"] = std::move(list);
    }
    if (expectedFloat) {
        payload["expectedFloat"] = *expectedFloat;
    }
    return payload;
}

ShiftOpened ShiftOpened::fromJson(const Json &payload)
{
    ShiftOpened opened;
    opened.shiftId = payloadText(payload, "shiftId").value_or(QString());
    opened.openingFloat = payloadInt(payload, "openingFloat");
    opened.currency = payloadText(payload, "currency").value_or(QString());
    opened.cashierId = payloadText(payload, "cashierId").value_or(QString());
    opened.cashierName = payloadText(payload, "cashierName").value_or(QString());
    // The opening keeps only the rates; a capture time found in the list is dropped here.
    for (const CapturedRate &captured : capturedRatesIn(payload)) {
        opened.exchangeRates.push_back(captured.rate);
    }
    opened.expectedFloat = shiftPayloadInt(payload, "expectedFloat");
    return opened;
}

// toJson takes the first count as the primary currency's drawer, so a closing without counts can't
// be written.
void ShiftClosed::checkCounts(const std::vector<DrawerCount> &counts)
{
    if (counts.empty()) {
        throw ArgumentError(QStringLiteral("counts"),
                            QStringLiteral("Falta el cajón de la moneda principal"));
    }
}

Json ShiftClosed::toJson() const
{
    // Must come before the payload is built: value_or works out its argument even when the value
    // is present, so front() is called either way and needs a count to exist.
    checkCounts(counts);
    Json list = Json::array();
    for (const DrawerCount &count : counts) {
        list.push_back(count.toJson());
    }
    Json payload{{"shiftId", shiftId.toStdString()},
                 {"countedCash", countedCash.value_or(counts.front().counted())},
                 {"expectedCash", expectedCash.value_or(counts.front().expectedCash())},
                 {"counts", std::move(list)}};
    QStringList noteParts;
    if (!note.trimmed().isEmpty()) {
        noteParts << note.trimmed();
        // Holds the key's place ahead of floatLeft and the keys after it; the full text replaces
        // this empty one at the end. Without this line the note would move to the end of the
        // payload.
        payload["note"] = "";
    }
    if (floatLeft) {
        payload["floatLeft"] = *floatLeft;
    }
    if (cashierId) {
        payload["cashierId"] = cashierId->toStdString();
    }
    if (cashierName) {
        payload["cashierName"] = cashierName->toStdString();
    }
    if (!leftInDrawer.empty()) {
        Json drawers = Json::array();
        for (const auto &[currency, amount] : leftInDrawer) {
            drawers.push_back(Json{{"currency", currency.toStdString()}, {"amount", amount}});
        }
        payload["leftInDrawer"] = std::move(drawers);
    }
    if (!exchangeRates.empty()) {
        Json rates = Json::array();
        for (const CapturedRate &captured : exchangeRates) {
            Json entry = captured.rate.toJson();
            if (captured.capturedAt) {
                entry["capturedAt"] = captured.capturedAt->toIso().toStdString();
            }
            rates.push_back(std::move(entry));
        }
        payload["exchangeRates"] = std::move(rates);
    }
    // What drawerChecks holds follows the cashier's note in the same text, parted by spaces. When
    // the note is blank, the key is first added here and so comes last; when there is nothing to
    // say, it is not written.
    noteParts << drawerChecks;
    if (!noteParts.isEmpty()) {
        payload["note"] = noteParts.join(QLatin1Char(' ')).toStdString();
    }
    return payload;
}

ShiftClosedReading ShiftClosedReading::fromJson(const Json &payload)
{
    ShiftClosedReading closed;
    closed.shiftId = payloadText(payload, "shiftId");
    closed.countedCash = payloadInt(payload, "countedCash");
    closed.expectedCash = payloadInt(payload, "expectedCash");
    closed.floatLeft = shiftPayloadInt(payload, "floatLeft");
    closed.note = payloadText(payload, "note");
    closed.cashierId = payloadText(payload, "cashierId");
    closed.cashierName = payloadText(payload, "cashierName");
    if (const auto drawers = payload.find("leftInDrawer"); drawers != payload.end() && drawers->is_array()) {
        std::map<QString, qint64> left;
        for (const Json &drawer : *drawers) {
            if (const std::optional<QString> currency = payloadText(drawer, "currency")) {
                // The first entry of a currency wins, as emplace leaves an existing key alone: 500
                // and then 200 for the same currency reads as 500.
                left.emplace(*currency, payloadInt(drawer, "amount"));
            }
        }
        // Set even when no entry could be read, so a list that is present but empty differs from a
        // missing one, and drawerLeft relies on that.
        closed.leftInDrawer = std::move(left);
    }
    closed.exchangeRates = capturedRatesIn(payload);
    return closed;
}

// The list by currency goes first, even when it is empty; floatLeft serves only when the payload
// had no such list. A floatLeft of 50000 then becomes one entry of 50000 under the given primary
// currency. Absent means that the closing says nothing of what was left.
std::optional<std::map<QString, qint64>> ShiftClosedReading::drawerLeft(const QString &primaryCurrency) const
{
    if (leftInDrawer) {
        return leftInDrawer;
    }
    if (floatLeft) {
        return std::map<QString, qint64>{{primaryCurrency, *floatLeft}};
    }
    return std::nullopt;
}

bool repairLegacyShiftClosed(Json &payload, Timestamp occurredAt, const ShiftLookup &shiftAt)
{
    if (!hasCounts(payload)) {
        return false;
    }
    // Each result is stored before the two are joined: calling both within one || would skip the
    // cash repair whenever the shift had been filled in.
    const bool shiftChanged = repairShiftId(payload, occurredAt, shiftAt);
    const bool cashChanged = repairCountedCash(payload);
    return shiftChanged || cashChanged;
}

// Adds up the counts in the primary currency and passes over entries in another currency, without
// a number or that are not objects. Counts of MXN 1000, USD 20 and MXN 250.9 give 1000 + 250 =
// 1250.
std::optional<qint64> countedCashFromCounts(const Json &counts)
{
    if (!counts.is_array()) {
        return std::nullopt;
    }
    // Stays absent until a count matches, so that no primary count at all is not taken for a
    // counted 0.
    std::optional<qint64> total;
    for (const Json &count : counts) {
        if (!count.is_object()) {
            continue;
        }
        const auto currency = count.find("currency");
        const auto countedCash = count.find("countedCash");
        if (currency == count.end() || *currency != legacyPrimaryCurrency || countedCash == count.end()
            || !countedCash->is_number()) {
            continue;
        }
        // Integers are read directly because a double can't hold every large one exactly;
        // fractions are cut toward zero for each count, before adding.
        const qint64 whole = countedCash->is_number_integer()
                                 ? countedCash->get<qint64>()
                                 : static_cast<qint64>(std::trunc(countedCash->get<double>()));
        total = total.value_or(0) + whole;
    }
    return total;
}
