#include "data/intelligence/si_cash_history.h"

#include "data/intelligence/si_sale_payload.h"
#include "data/sql_values.h"
#include "domain/base/json.h"
#include "domain/base/timestamp.h"
#include "intelligence/si_calendar.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <cmath>
#include <string_view>
#include <unordered_map>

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

// The register's canonical UTC form ("2026-12-15T18:00:00.000Z", or six decimals) read by position:
// the general reader is too slow for half a year of sales. Anything else takes the general reader.
std::optional<SiInstant> storedTime(std::string_view text)
{
    const auto digits = [&](std::size_t from, std::size_t count) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return std::nullopt;
            }
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    if ((text.size() == 24 || text.size() == 27) && text[4] == '-' && text[7] == '-' && text[10] == 'T'
        && text[13] == ':' && text[16] == ':' && text[19] == '.' && text.back() == 'Z') {
        const std::size_t decimals = text.size() - 21;
        const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2), hour = digits(11, 2),
                   minute = digits(14, 2), second = digits(17, 2), fraction = digits(20, decimals);
        if (year && month && day && hour && minute && second && fraction && *month >= 1 && *month <= 12
            && *day >= 1 && *day <= 31 && *hour < 24 && *minute < 60 && *second < 60) {
            const std::int64_t micros = decimals == 3 ? std::int64_t{*fraction} * 1000 : *fraction;
            return SiInstant{std::chrono::days{daysFromCivil(*year, *month, *day)} + std::chrono::hours{*hour}
                             + std::chrono::minutes{*minute} + std::chrono::seconds{*second}
                             + std::chrono::microseconds{micros}};
        }
    }
    const std::optional<Timestamp> parsed =
        Timestamp::tryParseIso(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return parsed ? std::optional(siInstantOf(*parsed)) : std::nullopt;
}

// The cashier of a sale outside the window, read from the stored sale itself.
std::optional<std::string> cashierOfStoredSale(SQLite::Database &connection, const std::string &saleId)
{
    SQLite::Statement query(connection, "SELECT payload FROM si_history WHERE id = ?");
    query.bind(1, saleId);
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return cashFieldsOf(query.getColumn(0).getText()).cashierId;
}

} // namespace

std::int64_t SiCashEvent::shortage() const
{
    return countedCash && expectedCash && *countedCash < *expectedCash ? *expectedCash - *countedCash : 0;
}

std::vector<SiCashEvent> readCashHistory(SQLite::Database &connection, SiInstant since)
{
    // A sale's cashier is read by SQLite's own JSON reader, which builds nothing on the way: there
    // are many sales and they need one member. Voids and closes are few and read whole.
    SQLite::Statement query(connection, "SELECT id, type, occurred_at,"
                                        " CASE WHEN type = 'sale.recorded' AND json_valid(payload)"
                                        " THEN json_extract(payload, '$.cashierId') END,"
                                        " CASE WHEN type <> 'sale.recorded' THEN payload END FROM si_history"
                                        " WHERE type IN ('sale.recorded','sale.voided','shift.closed')"
                                        " AND rtrim(occurred_at, 'Z') >= rtrim(?, 'Z')");
    query.bind(1, storedTimeOf(since));
    std::vector<SiCashEvent> events;
    std::unordered_map<std::string, std::optional<std::string>> saleCashiers;
    // Voids whose sale may come later in the window, with the sale they void.
    std::vector<std::pair<std::size_t, std::string>> unresolved;
    while (query.executeStep()) {
        const SQLite::Column time = query.getColumn(2);
        const std::optional<SiInstant> at =
            storedTime(std::string_view(time.getText(), static_cast<std::size_t>(time.getBytes())));
        if (!at) {
            continue;
        }
        const std::string type = query.getColumn(1).getString();
        SiCashEvent event;
        event.type = type == "sale.recorded" ? SiCashEventType::sale
                     : type == "sale.voided" ? SiCashEventType::voided
                                             : SiCashEventType::close;
        event.at = *at;
        if (event.type == SiCashEventType::sale) {
            const SQLite::Column cashier = query.getColumn(3);
            if (cashier.isText() && cashier.getBytes() > 0) {
                event.cashier = cashier.getString();
            }
            saleCashiers.emplace(query.getColumn(0).getString(), event.cashier);
            events.push_back(std::move(event));
            continue;
        }
        CashFields fields = cashFieldsOf(query.getColumn(4).getText());
        event.cashier = std::move(fields.cashierId);
        if (event.type == SiCashEventType::sale) {
            saleCashiers.emplace(query.getColumn(0).getString(), event.cashier);
        } else if (event.type == SiCashEventType::voided && !event.cashier && fields.saleEventId) {
            unresolved.emplace_back(events.size(), std::move(*fields.saleEventId));
        } else if (event.type == SiCashEventType::close) {
            event.countedCash = fields.countedCash;
            event.expectedCash = fields.expectedCash;
        }
        events.push_back(std::move(event));
    }
    for (const auto &[index, saleId] : unresolved) {
        const auto found = saleCashiers.find(saleId);
        events[index].cashier =
            found != saleCashiers.end() ? found->second : cashierOfStoredSale(connection, saleId);
    }
    return events;
}
