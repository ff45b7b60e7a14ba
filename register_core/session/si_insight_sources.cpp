#include "session/si_insight_sources.h"

#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_sale_payload.h"
#include "domain/base/timestamp.h"
#include "session/register.h"

#include <exception>
#include <memory>
#include <optional>

namespace {

// The catalogue view is read once per gathering: the engine's source reads it, the detectors
// after it borrow it.
struct SiSourceProducts
{
    std::optional<std::vector<SiProduct>> products;
};

template <typename Find> std::vector<SiInsight> guardedFindings(const char *what, Find find)
{
    try {
        return find();
    } catch (const std::exception &error) {
        qCWarning(intelligenceLog) << "hallazgos de" << what << "fallaron:" << error.what();
    }
    return {};
}

} // namespace

std::vector<SiInsightSource> siInsightSourcesOf(Register &reg)
{
    auto shared = std::make_shared<SiSourceProducts>();
    const auto engine = [&reg, shared](const SiGathering &gathering) {
        shared->products.reset();
        return guardedFindings("el motor", [&] {
            SalesIntelligenceStore &store = reg.intelligence();
            shared->products = store.products();
            return store.engine().insights(
                *shared->products, siInstantOf(Timestamp::fromDateTime(gathering.now)), gathering.nameOf);
        });
    };
    const auto operational = [&reg](const SiGathering &gathering) {
        return guardedFindings("la operación", [&] {
            // The credit findings read the customers' tables, made with their repository.
            reg.customers();
            return reg.intelligence().operationalInsights(Timestamp::fromDateTime(gathering.now));
        });
    };
    const auto more = [&reg, shared](const SiGathering &gathering) {
        std::vector<SiInsight> found = guardedFindings("los detectores de la tienda", [&] {
            SalesIntelligenceStore &store = reg.intelligence();
            const std::vector<SiProduct> products =
                shared->products ? *std::move(shared->products) : store.products();
            return store.moreInsights(Timestamp::fromDateTime(gathering.now), products);
        });
        shared->products.reset();
        return found;
    };
    return {engine, operational, more};
}
