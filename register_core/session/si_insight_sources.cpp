#include "session/si_insight_sources.h"

#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_network_insights.h"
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
    // The engine's own findings: the network's orders include their reorders, and its prices stay
    // away from the products whose price they already move.
    std::vector<SiInsight> engine;
};

// The view the engine's source read, or read now when it could not.
const std::vector<SiProduct> &sharedProducts(SalesIntelligenceStore &store, SiSourceProducts &shared)
{
    if (!shared.products) {
        shared.products = store.products();
    }
    return *shared.products;
}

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
        shared->engine = guardedFindings("el motor", [&] {
            SalesIntelligenceStore &store = reg.intelligence();
            shared->products = store.products();
            return store.engine().insights(
                *shared->products, siInstantOf(Timestamp::fromDateTime(gathering.now)), gathering.nameOf);
        });
        return shared->engine;
    };
    const auto operational = [&reg](const SiGathering &gathering) {
        return guardedFindings("la operación", [&] {
            // The credit findings read the customers' tables, made with their repository.
            reg.customers();
            return reg.intelligence().operationalInsights(Timestamp::fromDateTime(gathering.now));
        });
    };
    const auto network = [&reg, shared](const SiGathering &gathering) {
        return guardedFindings("la red de tiendas", [&] {
            SalesIntelligenceStore &store = reg.intelligence();
            const SiNetworkInputs inputs = networkInputsOf(shared->engine);
            return store.networkInsights(Timestamp::fromDateTime(gathering.now),
                                         sharedProducts(store, *shared), inputs.reorders, inputs.excluded);
        });
    };
    const auto more = [&reg, shared](const SiGathering &gathering) {
        return guardedFindings("los detectores de la tienda", [&] {
            SalesIntelligenceStore &store = reg.intelligence();
            return store.moreInsights(Timestamp::fromDateTime(gathering.now), sharedProducts(store, *shared));
        });
    };
    const auto extras = [&reg, shared](const SiGathering &gathering) {
        std::vector<SiInsight> found = guardedFindings("los extras de la red", [&] {
            SalesIntelligenceStore &store = reg.intelligence();
            const std::vector<SiProduct> products =
                shared->products ? *std::move(shared->products) : store.products();
            return store.networkExtras(Timestamp::fromDateTime(gathering.now), products);
        });
        shared->products.reset();
        shared->engine.clear();
        return found;
    };
    return {engine, operational, network, more, extras};
}
