#pragma once

#include "domain/base/json.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class SalesIntelligenceStore;
class SiSalesSpan;
class Timestamp;
struct SiMeasured;
struct SiProduct;

namespace SQLite {
class Database;
}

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
    // The 500 newest measurements, newest first: "key", "value" and "status" ("measured" or
    // "inconclusive").
    std::vector<Json> measuredForPanel() const;

    using Catalogue = std::map<std::string, const SiProduct *, std::less<>>;

private:
    struct Decision
    {
        std::string key;
        std::string kind;
        std::string productId;
        std::optional<std::string> reference;
        std::string decidedAt;
    };

    std::vector<Decision> approved() const;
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
