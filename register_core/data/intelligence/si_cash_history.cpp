#include "data/intelligence/si_cash_history.h"

#include "data/database/summary_catch_up.h"
#include "data/intelligence/si_cash_fields.h"
#include "data/intelligence/si_sale_payload.h"
#include "data/sql_values.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <iterator>
#include <set>
#include <string_view>

namespace {

// The cashier of a sale of the window is read as the window's sales are, from the sale's summary;
// `sinceText` bound first, the sale's id second.
const char *const windowSaleCashierQuery =
    "SELECT sort_time >= rtrim(?1, 'Z'), occurred_at, cashier_id FROM sale_summaries"
    " WHERE id = ?2 AND source = 'si_history'";

// Any stored row of that id: a sale of the window without a summary, read by SQLite's reader, or
// any other row, read by the payload's own top-level member.
const char *const storedSaleCashierQuery =
    "SELECT type = 'sale.recorded' AND rtrim(occurred_at, 'Z') >= rtrim(?1, 'Z'), occurred_at,"
    " CASE WHEN json_valid(payload) THEN json_extract(payload, '$.cashierId') END, payload"
    " FROM si_history WHERE id = ?2";

bool ofTheWindow(SQLite::Statement &query)
{
    return query.getColumn(0).getInt() != 0 && siInstantOfStored(columnView(query.getColumn(1)));
}

// A cashier is a text, and an empty one names nobody. The type is asked before the text, which
// would turn a number into one.
std::optional<std::string> nonEmptyText(const SQLite::Column &column)
{
    if (!column.isText()) {
        return std::nullopt;
    }
    const std::string_view text = columnView(column);
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// The cashier of the sale a void names, found by the sale's id.
class VoidedSaleCashiers final
{
public:
    VoidedSaleCashiers(SQLite::Database &connection, const std::string &sinceText)
        : _summary(connection, windowSaleCashierQuery)
        , _stored(connection, storedSaleCashierQuery)
    {
        _summary.bind(1, sinceText);
        _stored.bind(1, sinceText);
    }

    std::optional<std::string> of(const std::string &saleId)
    {
        _summary.reset();
        _summary.bind(2, saleId);
        if (_summary.executeStep() && ofTheWindow(_summary)) {
            return nonEmptyText(_summary.getColumn(2));
        }
        _stored.reset();
        _stored.bind(2, saleId);
        if (!_stored.executeStep()) {
            return std::nullopt;
        }
        if (!ofTheWindow(_stored)) {
            return siCashFieldsOf(_stored.getColumn(3).getText()).cashierId;
        }
        return nonEmptyText(_stored.getColumn(2));
    }

private:
    SQLite::Statement _summary;
    SQLite::Statement _stored;
};

} // namespace

std::int64_t SiCashEvent::shortage() const
{
    return countedCash && expectedCash && *countedCash < *expectedCash ? *expectedCash - *countedCash : 0;
}

namespace {

// A sale of the window, read from its summary or from the history row itself.
void addWindowSale(std::vector<SiCashEvent> &events, const SQLite::Column &time,
                   const SQLite::Column &cashier)
{
    const std::optional<SiInstant> at = siInstantOfStored(columnView(time));
    if (!at) {
        return;
    }
    SiCashEvent &event = events.emplace_back();
    event.type = SiCashEventType::sale;
    event.at = *at;
    event.cashier = nonEmptyText(cashier);
}

// Every sale whose stored time is at or after `since` without its 'Z's, and perhaps a few more: the
// count runs over the time index alone.
std::int64_t saleCountFrom(SQLite::Database &connection, const std::string &since)
{
    SQLite::Statement count(connection, "SELECT count(*) FROM si_history"
                                        " WHERE type = 'sale.recorded' AND occurred_at >= rtrim(?, 'Z')");
    count.bind(1, since);
    return count.executeStep() ? count.getColumn(0).getInt64() : -1;
}

std::string sortTimeOf(std::string text)
{
    while (!text.empty() && text.back() == 'Z') {
        text.pop_back();
    }
    return text;
}

// The window's sales, with room for `more` events after them. Their summaries hold each sale's
// cashier already, read out of the payload when the sale was stored: half a year of sales is not
// parsed again at every computation. A sale without a summary (a payload that is not a map) is
// read from the history row, as the summary would have read it.
void addWindowSales(SQLite::Database &connection, const std::string &since, std::size_t more,
                    std::vector<SiCashEvent> &events)
{
    // When the summaries are as many as the history's sales, none is missing.
    const std::int64_t sales = saleCountFrom(connection, since);
    events.reserve(events.size() + static_cast<std::size_t>(std::max<std::int64_t>(sales, 0)) + more);
    SQLite::Statement summaries(connection, "SELECT occurred_at, cashier_id FROM sale_summaries"
                                            " WHERE source = 'si_history' AND sort_time >= rtrim(?, 'Z')");
    summaries.bind(1, since);
    std::int64_t summarised = 0;
    while (summaries.executeStep()) {
        ++summarised;
        addWindowSale(events, summaries.getColumn(0), summaries.getColumn(1));
    }
    if (sales == summarised) {
        return;
    }
    SQLite::Statement unsummarised(
        connection,
        "SELECT h.occurred_at, CASE WHEN json_valid(h.payload) THEN json_extract(h.payload, '$.cashierId')"
        " END FROM si_history AS h WHERE h.type = 'sale.recorded'"
        " AND rtrim(h.occurred_at, 'Z') >= rtrim(?, 'Z') AND NOT EXISTS (SELECT 1 FROM sale_summaries"
        " AS s WHERE s.id = h.id AND s.source = 'si_history')");
    unsummarised.bind(1, since);
    while (unsummarised.executeStep()) {
        addWindowSale(events, unsummarised.getColumn(0), unsummarised.getColumn(1));
    }
}

// A void that names no cashier, by its place among the voids and closes, with the sale it voids.
struct UnresolvedVoid
{
    std::size_t index = 0;
    std::string saleId;
};

// The voids and shift closes of the window, few and read whole. The time index's range holds every
// row whose time without its 'Z's is at or after `since`'s.
std::vector<SiCashEvent> readVoidsAndCloses(SQLite::Database &connection, const std::string &since,
                                            std::vector<UnresolvedVoid> &unresolved)
{
    SQLite::Statement query(connection, "SELECT type, occurred_at, payload FROM si_history"
                                        " WHERE type IN ('sale.voided','shift.closed')"
                                        " AND occurred_at >= rtrim(?1, 'Z')"
                                        " AND rtrim(occurred_at, 'Z') >= rtrim(?1, 'Z')");
    query.bind(1, since);
    std::vector<SiCashEvent> events;
    while (query.executeStep()) {
        const std::optional<SiInstant> at = siInstantOfStored(columnView(query.getColumn(1)));
        if (!at) {
            continue;
        }
        SiCashEvent event;
        event.type = columnView(query.getColumn(0)) == "sale.voided" ? SiCashEventType::voided
                                                                     : SiCashEventType::close;
        event.at = *at;
        SiCashFields fields = siCashFieldsOf(query.getColumn(2).getText());
        event.cashier = std::move(fields.cashierId);
        if (event.type == SiCashEventType::voided && !event.cashier && fields.saleEventId) {
            unresolved.push_back(UnresolvedVoid{events.size(), std::move(*fields.saleEventId)});
        } else if (event.type == SiCashEventType::close) {
            event.countedCash = fields.countedCash;
            event.expectedCash = fields.expectedCash;
        }
        events.push_back(std::move(event));
    }
    return events;
}

// The summaries of the history's sales whose sort time is in [`from`, `to`), or from `from` on when
// `to` is empty, listed as events; how many rows were read.
std::int64_t listSales(SQLite::Database &connection, const std::string &from, const std::string &to,
                       std::vector<SiCashEvent> &events)
{
    SQLite::Statement query(connection, to.empty() ? "SELECT occurred_at, cashier_id FROM sale_summaries"
                                                     " WHERE source = 'si_history' AND sort_time >= ?1"
                                                   : "SELECT occurred_at, cashier_id FROM sale_summaries"
                                                     " WHERE source = 'si_history' AND sort_time >= ?1"
                                                     " AND sort_time < ?2");
    query.bind(1, from);
    if (!to.empty()) {
        query.bind(2, to);
    }
    std::int64_t read = 0;
    while (query.executeStep()) {
        ++read;
        addWindowSale(events, query.getColumn(0), query.getColumn(1));
    }
    return read;
}

// The UTC hour starting at `hour` as the hourly counts name it ('YYYY-MM-DDTHH'); empty when the
// register's stored form cannot write it.
std::string hourKeyOf(SiInstant hour)
{
    const std::string text = storedTimeOf(hour);
    return text.size() == 24 && text[13] == ':' ? text.substr(0, 13) : std::string();
}

// The history's sales from `since` on, the whole hours between the first and the one that holds
// `now - window` counted by hour save those that hold `now` less two windows or more; false when the
// counts and the listed sales together are not every sale the history holds from `since` on.
bool addSalesByHour(SQLite::Database &connection, SiInstant since, SiInstant now, std::chrono::days window,
                    std::size_t more, SiCashHistory &history)
{
    using std::chrono::hours;
    const SiInstant firstHour = std::chrono::floor<hours>(since);
    const SiInstant listedFrom = std::chrono::floor<hours>(now - window);
    const std::string firstKey = hourKeyOf(firstHour);
    const std::string listedKey = hourKeyOf(listedFrom);
    if (listedFrom <= firstHour || firstKey.empty() || listedKey.empty()) {
        return false;
    }
    std::set<std::string, std::less<>> listedHours;
    for (SiInstant boundary = now - 2 * window; std::chrono::floor<hours>(boundary) > firstHour;
         boundary -= window) {
        const std::string key = hourKeyOf(std::chrono::floor<hours>(boundary));
        if (key.empty()) {
            return false;
        }
        if (key < listedKey) {
            listedHours.insert(key);
        }
    }
    const std::string sinceText = storedTimeOf(since);
    const std::int64_t sales = saleCountFrom(connection, sinceText);
    history.events.reserve(static_cast<std::size_t>(std::max<std::int64_t>(sales, 0)) + more);
    // A key and ';' (the character after ':') bound every time of that hour, in any form.
    std::int64_t read = listSales(connection, sortTimeOf(sinceText), firstKey + ";", history.events);
    for (const std::string &key : listedHours) {
        read += listSales(connection, key, key + ";", history.events);
    }
    read += listSales(connection, listedKey, {}, history.events);
    SQLite::Statement counts(connection, "SELECT hour, cashier_id, sales FROM sale_cashier_hours"
                                         " WHERE hour > ? AND hour < ? AND sales <> 0");
    counts.bind(1, firstKey);
    counts.bind(2, listedKey);
    while (counts.executeStep()) {
        const std::string_view key = columnView(counts.getColumn(0));
        if (listedHours.contains(key)) {
            continue;
        }
        const std::optional<SiInstant> hour = siInstantOfStored(std::string(key) + ":00:00.000Z");
        if (!hour) {
            return false;
        }
        const std::int64_t counted = counts.getColumn(2).getInt64();
        const std::string_view cashier = columnView(counts.getColumn(1));
        history.countedHours.push_back(SiCashSalesHour{
            *hour, cashier.empty() ? std::nullopt : std::optional<std::string>(cashier), counted});
        read += counted;
    }
    return read == sales;
}

} // namespace

namespace {

// The voids and closes after the sales, each void without a cashier charged to its sale's.
void addVoidsAndCloses(SQLite::Database &connection, const std::string &sinceText,
                       std::vector<SiCashEvent> &events, std::vector<SiCashEvent> others,
                       const std::vector<UnresolvedVoid> &unresolved)
{
    const std::size_t firstOther = events.size();
    events.insert(events.end(), std::make_move_iterator(others.begin()),
                  std::make_move_iterator(others.end()));
    if (unresolved.empty()) {
        return;
    }
    VoidedSaleCashiers cashiers(connection, sinceText);
    for (const UnresolvedVoid &voided : unresolved) {
        events[firstOther + voided.index].cashier = cashiers.of(voided.saleId);
    }
}

} // namespace

std::vector<SiCashEvent> readCashHistory(SQLite::Database &connection, SiInstant since)
{
    catchUpSummaries(connection);
    const std::string sinceText = storedTimeOf(since);
    // Voids without a cashier of their own: they are few, and their sales are looked up once the
    // window is read.
    std::vector<UnresolvedVoid> unresolved;
    std::vector<SiCashEvent> others = readVoidsAndCloses(connection, sinceText, unresolved);
    std::vector<SiCashEvent> events;
    addWindowSales(connection, sinceText, others.size(), events);
    addVoidsAndCloses(connection, sinceText, events, std::move(others), unresolved);
    return events;
}

SiCashHistory readCashHistoryByHour(SQLite::Database &connection, SiInstant since, SiInstant now,
                                    std::chrono::days window)
{
    catchUpSummaries(connection);
    const std::string sinceText = storedTimeOf(since);
    std::vector<UnresolvedVoid> unresolved;
    std::vector<SiCashEvent> others = readVoidsAndCloses(connection, sinceText, unresolved);
    SiCashHistory history;
    if (!addSalesByHour(connection, since, now, window, others.size(), history)) {
        history = {};
        addWindowSales(connection, sinceText, others.size(), history.events);
    }
    addVoidsAndCloses(connection, sinceText, history.events, std::move(others), unresolved);
    return history;
}
