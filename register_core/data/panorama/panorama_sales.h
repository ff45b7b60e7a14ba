#pragma once

#include "data/panorama/panorama_types.h"

#include <memory>
#include <string>

namespace SQLite {
class Database;
}

class PanoramaSharedTexts;

// The branch's sales of the last 100 days as this register knows them: its own recorded sales
// and those of the branch's other registers that reached its sales history, oldest first. A sale
// present in both tables counts once, as its own event has it; a sale voided on any register of
// the branch counts nowhere.
std::vector<PanoramaSale> localPanoramaSales(SQLite::Database &connection, Timestamp now);

// Changes whenever a sale, a void or another register's history arrives.
qint64 panoramaSalesVersion(SQLite::Database &connection);

// The same sales kept between drawings. They are read again only when the database's sales
// change (`version`) or a window reaches further back than the kept read; a later window only
// drops the sales it leaves behind, compared as the query compares them. The sales from
// `detailsFrom` on (all when it is absent) come one by one with their lines and payments, read
// from the summary of their parts rather than their payloads; the sales before it come summed per
// cashier and quarter hour, and details wanted from further back replace only the sums of the days
// between.
class PanoramaKeptSales final
{
public:
    // The recorded times, as the window compares them, of the first and last sale an entry holds.
    struct Span
    {
        std::string first;
        std::string last;
    };

    PanoramaKeptSales();
    ~PanoramaKeptSales();

    const std::vector<PanoramaSale> &at(SQLite::Database &connection, Timestamp now, qint64 version,
                                        std::optional<Timestamp> detailsFrom = std::nullopt);

private:
    void keepFrom(const std::string &cutOff);
    void detailFrom(SQLite::Database &connection, const std::string &details);

    std::unique_ptr<PanoramaSharedTexts> _products;
    std::optional<qint64> _version;
    std::string _cutOff;
    std::string _detailsFrom;
    std::vector<PanoramaSale> _sales;
    std::vector<Span> _spans;
};

// Another branch's sales as the server lists them. Throws TypeError on an entry that is not a
// sale (an id that is not text, a time that is not ISO-8601 text, a payload that is not a map).
std::vector<PanoramaSale> panoramaSalesFromServer(const std::vector<Json> &entries);
