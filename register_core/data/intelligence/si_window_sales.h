#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

class Timestamp;

namespace SQLite {
class Database;
}

// What the branch sold in one window of time, product by product, voided sales left out.
struct SiWindowSales
{
    std::map<std::string, double, std::less<>> units;
    // Each line's price × quantity − discount, rounded per line, in centavos.
    std::map<std::string, std::int64_t, std::less<>> revenue;
    // Products sold at least once on a line a promotion priced.
    std::set<std::string, std::less<>> promo;
    // The median regular unit price and the median positive unit cost of the product's lines.
    std::map<std::string, std::int64_t, std::less<>> price;
    std::map<std::string, std::int64_t, std::less<>> cost;

    double unitsOf(const std::string &productId) const;
    double unitsOfAllBut(const std::string &productId) const;
};

// The sales recorded from `from` up to, not including, `to`. A sale voided at any time after the
// window opened counts for nothing. SQLite errors reach the caller.
SiWindowSales readWindowSales(SQLite::Database &connection, const Timestamp &from, const Timestamp &to);
