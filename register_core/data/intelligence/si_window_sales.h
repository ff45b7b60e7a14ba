#pragma once

#include "domain/base/timestamp.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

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

// The sold lines of a span of time, read once, and the windows cut from it: measuring many decisions
// whose windows overlap reads each sale once rather than once per window. A long span is read in
// consecutive pieces of time, so a caller on the interface thread can let the event loop turn between
// two; read in pieces or at once, it holds the same sales in the same order. SQLite errors reach the
// caller, and a piece that fails leaves the span as it was before it.
class SiSalesSpan final
{
public:
    // The sales recorded from `from` up to, not including, `to`, none read yet.
    SiSalesSpan(const Timestamp &from, const Timestamp &to);
    // The same span read at once.
    SiSalesSpan(SQLite::Database &connection, const Timestamp &from, const Timestamp &to);

    // Reads on up to, not including, `until` (the span's end at most). The first read also reads the
    // voids of the whole span.
    void readUntil(SQLite::Database &connection, const Timestamp &until);
    // Reads the next piece of at most `days` days; true while some of the span is left unread.
    bool readNext(SQLite::Database &connection, int days);
    bool isRead() const;
    // Two spans are equal when they hold the same sales, lines and voids in the same order.
    bool operator==(const SiSalesSpan &) const = default;

    // The sales of a window inside the span, once it is read. A sale voided at any time after the
    // window opened counts for nothing.
    SiWindowSales window(const Timestamp &from, const Timestamp &to) const;

private:
    struct Sale
    {
        std::string id;
        std::string occurredAt;
        // Its lines are [firstLine, the next sale's firstLine).
        std::size_t firstLine = 0;

        bool operator==(const Sale &) const = default;
    };
    struct Line
    {
        // Its index in `_productIds`.
        std::size_t product = 0;
        double quantity = 0.0;
        double unitPrice = 0.0;
        double discount = 0.0;
        bool promoted = false;
        bool priced = false;
        double unitCost = 0.0;

        bool operator==(const Line &) const = default;
    };

    void readPiece(SQLite::Database &connection, const Timestamp &until);

    Timestamp _from;
    Timestamp _to;
    // Everything before it is read.
    Timestamp _readTo;
    bool _voidsRead = false;
    std::vector<Sale> _sales;
    std::vector<Line> _lines;
    std::vector<std::string> _productIds;
    std::unordered_map<std::string, std::size_t> _productIndex;
    // Each voided sale's latest void, its time without the trailing 'Z' as the void reads compare it.
    std::unordered_map<std::string, std::string> _lastVoid;
};
