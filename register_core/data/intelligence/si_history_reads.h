#pragma once

#include "data/intelligence/si_sale_payload.h"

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
