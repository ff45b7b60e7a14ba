#pragma once

#include "data/intelligence/si_sale_payload.h"
#include "data/intelligence/si_sold_sale_reader.h"

#include <string>
#include <string_view>
#include <vector>

class Timestamp;

namespace SQLite {
class Database;
}

// Every sale of the history recorded at or after `since` and not voided since, oldest first, with its
// sold lines read once from the stored text (a payload that does not parse gives a sale without
// lines); rows whose time does not read are passed over. SQLite errors reach the caller.
std::vector<SiSoldSale> soldSalesSince(SQLite::Database &connection, const Timestamp &since);

// The same sales with only the lines of the products `places` knows, each product looked up once
// as it is read. The lines come from their summary kept beside the history (`sale_line_terms`);
// the sales it cannot vouch for are read from their stored text.
struct SiKnownSales
{
    struct Sale
    {
        SiInstant at;
        // Its lines are lines[firstLine, endLine).
        std::size_t firstLine = 0;
        std::size_t endLine = 0;
    };
    // Oldest first, as `soldSalesSince` orders them; a sale without such lines is kept.
    std::vector<Sale> sales;
    std::vector<SiKnownSoldLine> lines;
};
SiKnownSales knownSalesSince(SQLite::Database &connection, const Timestamp &since,
                             const SiProductPlaces &places);

// The time order of history rows read in another order: by their stored times as the history's
// queries compare them (the text without its trailing 'Z's); rows of equal times keep the order
// they were added in. Sorting here spares SQLite's sorter carrying every payload.
class SiStoredTimeOrder final
{
public:
    void add(std::string_view storedTime);
    // The indexes of the rows added, oldest first.
    std::vector<std::size_t> order() const;

private:
    // The keys end to end.
    std::string _keys;
    std::vector<std::size_t> _ends;
};
