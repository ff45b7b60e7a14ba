#include "data/intelligence/si_history_reads.h"

#include "data/database/summary_catch_up.h"
#include "data/intelligence/si_sold_line_terms.h"
#include "data/intelligence/si_sold_sale_reader.h"
#include "data/intelligence/si_voided_sales.h"
#include "data/sql_values.h"
#include "domain/base/timestamp.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <numeric>
#include <optional>

void SiStoredTimeOrder::add(std::string_view storedTime)
{
    while (!storedTime.empty() && storedTime.back() == 'Z') {
        storedTime.remove_suffix(1);
    }
    _keys.append(storedTime);
    _ends.push_back(_keys.size());
}

std::vector<std::size_t> SiStoredTimeOrder::order() const
{
    const auto keyOf = [this](std::size_t index) {
        const std::size_t from = index == 0 ? 0 : _ends[index - 1];
        return std::string_view(_keys).substr(from, _ends[index] - from);
    };
    std::vector<std::size_t> order(_ends.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto earlier = [&](std::size_t left, std::size_t right) { return keyOf(left) < keyOf(right); };
    // Rows read through the time index mostly come in order already.
    if (!std::is_sorted(order.begin(), order.end(), earlier)) {
        std::stable_sort(order.begin(), order.end(), earlier);
    }
    return order;
}

namespace {

// Calls `read(at, payload)` for every sale of the history recorded at or after `since` and not
// voided since, in the order the rows come, and gives the time order of the sales read.
template <typename Read>
std::vector<std::size_t> readSalesSince(SQLite::Database &connection, const Timestamp &since, Read read)
{
    catchUpSummaries(connection);
    const std::unordered_set<std::string> voided = voidedSalesSince(connection, since);
    // Looked up by the row's own text: one void in the window must not cost a copy of every id.
    const std::unordered_set<std::string_view> voidedIds(voided.begin(), voided.end());
    // A stored time whose text without its 'Z's is at or after `since` is itself at or after it: the
    // second bound lets the time index skip the older sales.
    SQLite::Statement query(connection,
                            "SELECT id, occurred_at, payload FROM si_history"
                            " WHERE type = 'sale.recorded' AND rtrim(occurred_at, 'Z') >= rtrim(?1, 'Z')"
                            " AND occurred_at >= rtrim(?1, 'Z')");
    query.bind(1, utf8(since.toIso()));
    SiStoredTimeOrder times;
    while (query.executeStep()) {
        if (!voidedIds.empty()) {
            const SQLite::Column id = query.getColumn(0);
            if (voidedIds.contains(std::string_view(id.getText(), static_cast<std::size_t>(id.getBytes())))) {
                continue;
            }
        }
        const SQLite::Column time = query.getColumn(1);
        const std::string_view timeText(time.getText(), static_cast<std::size_t>(time.getBytes()));
        const std::optional<SiInstant> at = siInstantOfStored(timeText);
        if (!at) {
            continue;
        }
        const SQLite::Column payload = query.getColumn(2);
        read(*at, std::string_view(payload.getText(), static_cast<std::size_t>(payload.getBytes())));
        times.add(timeText);
    }
    return times.order();
}

// `items` in `order`.
template <typename Item>
std::vector<Item> inOrder(std::vector<Item> items, const std::vector<std::size_t> &order)
{
    if (std::is_sorted(order.begin(), order.end())) {
        return items;
    }
    std::vector<Item> sorted;
    sorted.reserve(items.size());
    for (const std::size_t index : order) {
        sorted.push_back(std::move(items[index]));
    }
    return sorted;
}

} // namespace

std::vector<SiSoldSale> soldSalesSince(SQLite::Database &connection, const Timestamp &since)
{
    std::vector<SiSoldSale> sales;
    const std::vector<std::size_t> order =
        readSalesSince(connection, since, [&](SiInstant at, std::string_view payload) {
            sales.push_back(soldSaleOfText(at, payload));
        });
    return inOrder(std::move(sales), order);
}

namespace {

// The sales' own texts, for the few sales their summary cannot vouch for.
class SalePayloads final
{
public:
    explicit SalePayloads(SQLite::Database &connection)
        : _connection(connection)
    {
    }

    void appendKnownLines(std::string_view id, const SiProductPlaces &places,
                          std::vector<SiKnownSoldLine> &lines)
    {
        if (!_query) {
            _query.emplace(_connection,
                           "SELECT payload FROM si_history WHERE id = ? AND type = 'sale.recorded'");
        }
        _query->reset();
        _query->bind(1, std::string(id));
        if (_query->executeStep()) {
            const SQLite::Column payload = _query->getColumn(0);
            appendKnownSoldLines(
                std::string_view(payload.getText(), static_cast<std::size_t>(payload.getBytes())), places,
                lines);
        }
    }

private:
    SQLite::Database &_connection;
    std::optional<SQLite::Statement> _query;
};

} // namespace

SiKnownSales knownSalesSince(SQLite::Database &connection, const Timestamp &since,
                             const SiProductPlaces &places)
{
    catchUpSummaries(connection);
    const std::unordered_set<std::string> voided = voidedSalesSince(connection, since);
    const std::unordered_set<std::string_view> voidedIds(voided.begin(), voided.end());
    // The summary holds every recorded sale, in the order `soldSalesSince` gives them, with its
    // lines read ahead.
    SQLite::Statement query(connection, "SELECT occurred_at, id, lines FROM sale_line_terms"
                                        " WHERE sort_time >= rtrim(?, 'Z')"
                                        " ORDER BY sort_time, occurred_at, history_row");
    query.bind(1, utf8(since.toIso()));
    SalePayloads payloads(connection);
    SiKnownSales known;
    while (query.executeStep()) {
        const SQLite::Column id = query.getColumn(1);
        const std::string_view idText(id.getText(), static_cast<std::size_t>(id.getBytes()));
        if (!voidedIds.empty() && voidedIds.contains(idText)) {
            continue;
        }
        const SQLite::Column time = query.getColumn(0);
        const std::optional<SiInstant> at =
            siInstantOfStored(std::string_view(time.getText(), static_cast<std::size_t>(time.getBytes())));
        if (!at) {
            continue;
        }
        const std::size_t first = known.lines.size();
        const SQLite::Column lines = query.getColumn(2);
        if (!lines.isText()
            || !appendSummarisedSoldLines(
                std::string_view(lines.getText(), static_cast<std::size_t>(lines.getBytes())), places,
                known.lines)) {
            payloads.appendKnownLines(idText, places, known.lines);
        }
        known.sales.push_back({*at, first, known.lines.size()});
    }
    return known;
}
