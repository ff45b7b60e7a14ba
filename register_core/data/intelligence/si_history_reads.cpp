#include "data/intelligence/si_history_reads.h"

#include "data/intelligence/si_sold_sale_reader.h"
#include "data/intelligence/si_voided_sales.h"
#include "data/sql_values.h"
#include "domain/base/timestamp.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <numeric>

std::vector<SiSoldSale> soldSalesSince(SQLite::Database &connection, const Timestamp &since)
{
    const std::unordered_set<std::string> voided = voidedSalesSince(connection, since);
    // Read in the index's order and put in time order here: SQLite's own sort would carry every
    // payload through its sorter.
    SQLite::Statement query(connection,
                            "SELECT id, occurred_at, payload FROM si_history"
                            " WHERE type = 'sale.recorded' AND rtrim(occurred_at, 'Z') >= rtrim(?, 'Z')");
    query.bind(1, utf8(since.toIso()));
    std::vector<SiSoldSale> sales;
    // Each sale's stored time without its trailing 'Z's, the text the order compares, kept end to
    // end in one buffer.
    std::string keys;
    std::vector<std::size_t> keyEnds;
    while (query.executeStep()) {
        if (!voided.empty() && voided.contains(query.getColumn(0).getString())) {
            continue;
        }
        const SQLite::Column time = query.getColumn(1);
        std::string_view timeText(time.getText(), static_cast<std::size_t>(time.getBytes()));
        const std::optional<SiInstant> at = siInstantOfStored(timeText);
        if (!at) {
            continue;
        }
        const SQLite::Column payload = query.getColumn(2);
        sales.push_back(soldSaleOfText(
            *at, std::string_view(payload.getText(), static_cast<std::size_t>(payload.getBytes()))));
        while (!timeText.empty() && timeText.back() == 'Z') {
            timeText.remove_suffix(1);
        }
        keys.append(timeText);
        keyEnds.push_back(keys.size());
    }
    const auto keyOf = [&](std::size_t index) {
        const std::size_t from = index == 0 ? 0 : keyEnds[index - 1];
        return std::string_view(keys).substr(from, keyEnds[index] - from);
    };
    std::vector<std::size_t> order(sales.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto earlier = [&](std::size_t left, std::size_t right) { return keyOf(left) < keyOf(right); };
    if (std::is_sorted(order.begin(), order.end(), earlier)) {
        return sales;
    }
    std::stable_sort(order.begin(), order.end(), earlier);
    std::vector<SiSoldSale> sorted;
    sorted.reserve(sales.size());
    for (const std::size_t index : order) {
        sorted.push_back(std::move(sales[index]));
    }
    return sorted;
}
