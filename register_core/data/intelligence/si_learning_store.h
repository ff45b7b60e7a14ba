#pragma once

#include "data/intelligence/si_window_sales.h"
#include "domain/base/json.h"
#include "domain/base/timestamp.h"
#include "intelligence/si_product.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class SalesIntelligenceStore;
struct SiMeasured;

namespace SQLite {
class Database;
}

// An approved markdown or reorder as the measuring reads it.
struct SiApprovedDecision
{
    std::string key;
    std::string kind;
    std::string productId;
    std::optional<std::string> reference;
    std::string decidedAt;
};

// The catalogue's stock view by product id.
using SiCatalogueIndex = std::map<std::string, const SiProduct *, std::less<>>;

// One measuring of the due decisions, carried out a slice at a time by `SiLearningStore::measureNext`.
// It holds what it read, never the database, so it may be dropped between two slices. Moved, never
// copied: `catalogue` points into `products`.
struct SiMeasuring
{
    SiMeasuring() = default;
    SiMeasuring(SiMeasuring &&) = default;
    SiMeasuring &operator=(SiMeasuring &&) = default;
    SiMeasuring(const SiMeasuring &) = delete;
    SiMeasuring &operator=(const SiMeasuring &) = delete;
    ~SiMeasuring() = default;

    struct Due
    {
        std::size_t decision = 0;
        Timestamp at;
        Timestamp end;
        // Its place in `products`; none for a product that left the catalogue.
        std::optional<std::size_t> product;
        // Its place in `spanOf`.
        std::size_t window = 0;
    };

    Timestamp now;
    std::vector<SiApprovedDecision> decisions;
    // The decisions not measured yet, by their place in `decisions`.
    std::vector<std::size_t> waiting;
    // Every product an approved decision names.
    std::set<std::string, std::less<>> decided;
    // Read by the first slice once something waits: the catalogue's stock view, unless it was handed
    // in, and the due decisions.
    bool prepared = false;
    std::optional<std::vector<SiProduct>> products;
    SiCatalogueIndex catalogue;
    std::vector<Due> due;
    std::vector<std::size_t> spanOf;
    std::vector<Timestamp> spanFrom;
    std::vector<Timestamp> spanTo;
    std::map<std::size_t, SiSalesSpan> spans;
    std::size_t next = 0;
};

// What approved markdowns and reorders turned out to be worth: each one is measured once its
// window has passed, against the units the product would have sold without it, and kept in
// `si_measurements` for good. Holds no state of its own; cheap to make.
class SiLearningStore final
{
public:
    SiLearningStore(SQLite::Database &connection, const SalesIntelligenceStore &store);

    // Measures every approved markdown or reorder whose window ended by `now` and that has no
    // measurement yet, one row each; the number due in this call. A decision whose time does not
    // read is logged and left for later; other database errors reach the caller, rows saved before
    // them stay saved.
    int measureDecisions(const Timestamp &now);
    // The same in slices, for a caller on the interface thread that lets the event loop turn between
    // two: `measureNext` reads the catalogue, reads a few days of one span of sales or measures one
    // decision, and answers whether anything is left; the number due is `due.size()` at the end. Errors are
    // `measureDecisions`'s, each from the slice that met it.
    // A stock view already read in the same pass (`SalesIntelligenceStore::stockView`) may be handed in.
    SiMeasuring beginMeasuring(const Timestamp &now,
                               std::optional<std::vector<SiProduct>> stockView = std::nullopt) const;
    bool measureNext(SiMeasuring &measuring);
    // The 500 newest measurements, newest first: "key", "value" and "status" ("measured" or
    // "inconclusive").
    std::vector<Json> measuredForPanel() const;

    using Catalogue = SiCatalogueIndex;

private:
    using Decision = SiApprovedDecision;

    std::vector<Decision> approved() const;
    void prepare(SiMeasuring &measuring) const;
    // The effect of one due decision on a product still in the catalogue, and the witness it used.
    std::pair<SiMeasured, std::optional<std::string>>
    measure(const Decision &decision, const Timestamp &at, const Timestamp &end, const SiProduct &view,
            const SiSalesSpan &sales, const Catalogue &catalogue,
            const std::set<std::string, std::less<>> &decided) const;
    std::optional<Timestamp> promotionEnd(const std::optional<std::string> &reference) const;
    bool isPerishable(const std::string &productId) const;
    void save(const Decision &decision, const SiMeasured &measured, const std::optional<std::string> &witness,
              const Timestamp &now);

    SQLite::Database &_connection;
    const SalesIntelligenceStore &_store;
};
