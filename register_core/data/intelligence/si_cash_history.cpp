#include "data/intelligence/si_cash_history.h"

#include "data/intelligence/si_sale_payload.h"
#include "domain/base/json.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// The top-level members a cash finding reads, taken from a payload without building the whole
// document: half a year of sales is read at every computation.
struct CashFields
{
    std::optional<std::string> cashierId;
    std::optional<std::string> saleEventId;
    std::optional<std::int64_t> countedCash;
    std::optional<std::int64_t> expectedCash;
};

class CashFieldsReader final : public nlohmann::json_sax<Json>
{
public:
    explicit CashFieldsReader(CashFields &fields)
        : _fields(fields)
    {
    }
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t value) override { return amount(static_cast<double>(value)); }
    bool number_unsigned(number_unsigned_t value) override { return amount(static_cast<double>(value)); }
    bool number_float(number_float_t value, const string_t &) override { return amount(value); }
    bool string(string_t &value) override
    {
        if (_depth == 1 && !value.empty()) {
            if (_key == "cashierId") {
                _fields.cashierId = value;
            } else if (_key == "saleEventId") {
                _fields.saleEventId = value;
            }
        }
        return true;
    }
    bool binary(binary_t &) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool key(string_t &value) override
    {
        if (_depth == 1) {
            _key = value;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        return false;
    }

private:
    bool enter()
    {
        ++_depth;
        _key.clear();
        return true;
    }
    bool leave()
    {
        --_depth;
        _key.clear();
        return true;
    }
    bool amount(double value)
    {
        if (_depth == 1 && std::isfinite(value)) {
            if (_key == "countedCash") {
                _fields.countedCash = std::llround(value);
            } else if (_key == "expectedCash") {
                _fields.expectedCash = std::llround(value);
            }
        }
        return true;
    }

    CashFields &_fields;
    int _depth = 0;
    std::string _key;
};

// Nothing of a payload that does not read, or is not an object.
CashFields cashFieldsOf(const char *payload)
{
    CashFields fields;
    const std::string_view text(payload);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || text[first] != '{') {
        return {};
    }
    CashFieldsReader reader(fields);
    if (!Json::sax_parse(text, &reader)) {
        return {};
    }
    return fields;
}

// The cashier of the sale a void names. A sale of the window is read as the window's sales are,
// by SQLite's reader; any other stored row by the payload's own top-level member.
std::optional<std::string> cashierOfVoidedSale(SQLite::Statement &query, const std::string &saleId)
{
    query.reset();
    query.bind(2, saleId);
    if (!query.executeStep()) {
        return std::nullopt;
    }
    const SQLite::Column time = query.getColumn(1);
    const bool ofTheWindow =
        query.getColumn(0).getInt() != 0
        && siInstantOfStored(std::string_view(time.getText(), static_cast<std::size_t>(time.getBytes())));
    if (!ofTheWindow) {
        return cashFieldsOf(query.getColumn(3).getText()).cashierId;
    }
    const SQLite::Column cashier = query.getColumn(2);
    return cashier.isText() && cashier.getBytes() > 0 ? std::optional(cashier.getString()) : std::nullopt;
}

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
    const std::optional<SiInstant> at =
        siInstantOfStored(std::string_view(time.getText(), static_cast<std::size_t>(time.getBytes())));
    if (!at) {
        return;
    }
    SiCashEvent event;
    event.type = SiCashEventType::sale;
    event.at = *at;
    if (cashier.isText() && cashier.getBytes() > 0) {
        event.cashier = cashier.getString();
    }
    events.push_back(std::move(event));
}

// The window's sales. Their summaries hold each sale's cashier already, read out of the payload
// when the sale was stored: half a year of sales is not parsed again at every computation. A sale
// without a summary (a payload that is not a map) is read from the history row, as the summary
// would have read it.
void addWindowSales(SQLite::Database &connection, const std::string &since, std::vector<SiCashEvent> &events)
{
    // Every sale whose stored time is at or after `since` without its 'Z's, and perhaps a few more:
    // the count runs over the time index alone. When the summaries are as many, none is missing.
    SQLite::Statement count(connection, "SELECT count(*) FROM si_history"
                                        " WHERE type = 'sale.recorded' AND occurred_at >= rtrim(?, 'Z')");
    count.bind(1, since);
    const std::int64_t sales = count.executeStep() ? count.getColumn(0).getInt64() : -1;
    events.reserve(events.size() + static_cast<std::size_t>(std::max<std::int64_t>(sales, 0)));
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

} // namespace

std::vector<SiCashEvent> readCashHistory(SQLite::Database &connection, SiInstant since)
{
    const std::string sinceText = storedTimeOf(since);
    std::vector<SiCashEvent> events;
    addWindowSales(connection, sinceText, events);
    // Voids and closes are few and read whole.
    SQLite::Statement query(connection, "SELECT type, occurred_at, payload FROM si_history"
                                        " WHERE type IN ('sale.voided','shift.closed')"
                                        " AND rtrim(occurred_at, 'Z') >= rtrim(?, 'Z')");
    query.bind(1, sinceText);
    // Voids that name no cashier, with the sale they void: they are few, and their sales are looked
    // up once the window is read.
    std::vector<std::pair<std::size_t, std::string>> unresolved;
    while (query.executeStep()) {
        const SQLite::Column time = query.getColumn(1);
        const std::optional<SiInstant> at =
            siInstantOfStored(std::string_view(time.getText(), static_cast<std::size_t>(time.getBytes())));
        if (!at) {
            continue;
        }
        const SQLite::Column type = query.getColumn(0);
        SiCashEvent event;
        event.type =
            std::string_view(type.getText(), static_cast<std::size_t>(type.getBytes())) == "sale.voided"
                ? SiCashEventType::voided
                : SiCashEventType::close;
        event.at = *at;
        CashFields fields = cashFieldsOf(query.getColumn(2).getText());
        event.cashier = std::move(fields.cashierId);
        if (event.type == SiCashEventType::voided && !event.cashier && fields.saleEventId) {
            unresolved.emplace_back(events.size(), std::move(*fields.saleEventId));
        } else if (event.type == SiCashEventType::close) {
            event.countedCash = fields.countedCash;
            event.expectedCash = fields.expectedCash;
        }
        events.push_back(std::move(event));
    }
    if (unresolved.empty()) {
        return events;
    }
    SQLite::Statement sale(connection,
                           "SELECT type = 'sale.recorded' AND rtrim(occurred_at, 'Z') >= rtrim(?, 'Z'),"
                           " occurred_at, CASE WHEN json_valid(payload)"
                           " THEN json_extract(payload, '$.cashierId') END, payload"
                           " FROM si_history WHERE id = ?");
    sale.bind(1, sinceText);
    for (const auto &[index, saleId] : unresolved) {
        events[index].cashier = cashierOfVoidedSale(sale, saleId);
    }
    return events;
}
