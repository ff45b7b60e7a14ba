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

// What the sources hand on within one gathering: the catalogue view the engine's source read, which
// the detectors after it borrow, and the network findings' pass between its parts.
struct SiSourceProducts
{
    std::optional<std::vector<SiProduct>> products;
    // The engine's own findings: the network's orders include their reorders, and its prices stay
    // away from the products whose price they already move.
    std::vector<SiInsight> engine;
    // Borrows `products`, so it is made after them and dropped before them.
    std::unique_ptr<SiNetworkPass> network;
};

SiSourceProducts &sharedOf(const SiGathering &gathering)
{
    if (!gathering.scratch) {
        gathering.scratch = std::make_shared<SiSourceProducts>();
    }
    return *static_cast<SiSourceProducts *>(gathering.scratch.get());
}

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
    // The catalogue view is read as a source of its own, which finds nothing: a gathering in slices
    // lets the interface breathe between the read and the engine's findings.
    const auto view = [&reg](const SiGathering &gathering) {
        SiSourceProducts &shared = sharedOf(gathering);
        guardedFindings("el motor", [&] {
            shared.products = reg.intelligence().products();
            return std::vector<SiInsight>();
        });
        return std::vector<SiInsight>();
    };
    const auto engine = [&reg](const SiGathering &gathering) {
        SiSourceProducts &shared = sharedOf(gathering);
        if (!shared.products) {
            return std::vector<SiInsight>();
        }
        shared.engine = guardedFindings("el motor", [&] {
            return reg.intelligence().engine().insights(
                *shared.products, siInstantOf(Timestamp::fromDateTime(gathering.now)), gathering.nameOf);
        });
        return shared.engine;
    };
    const auto operational = [&reg](const SiGathering &gathering) {
        return guardedFindings("la operación", [&] {
            // The credit findings read the customers' tables, made with their repository.
            reg.customers();
            return reg.intelligence().operationalInsights(Timestamp::fromDateTime(gathering.now));
        });
    };
    // The network's findings come in three sources, the zone's, the weather's and the price-test
    // proposals, so that a gathering in slices lets the interface breathe between them.
    const auto networkZone = [&reg](const SiGathering &gathering) {
        SiSourceProducts &shared = sharedOf(gathering);
        return guardedFindings("la red de tiendas", [&] {
            SalesIntelligenceStore &store = reg.intelligence();
            std::unique_ptr<SiNetworkPass> pass =
                store.networkPass(Timestamp::fromDateTime(gathering.now), sharedProducts(store, shared),
                                  networkInputsOf(shared.engine));
            std::vector<SiInsight> found = pass->zonePart();
            // A zone part that failed leaves no weather part behind, as the one computation does.
            shared.network = std::move(pass);
            return found;
        });
    };
    // The weather's part reads a year of sales per day and product: it comes in slices of its own.
    const auto networkWeather = [](const SiGathering &gathering) {
        SiSourceProducts &shared = sharedOf(gathering);
        return shared.network
                   ? guardedFindings("la red de tiendas",
                                     [&] {
                                         std::vector<SiInsight> found;
                                         gathering.unfinished = shared.network->weatherSlice(found);
                                         return found;
                                     })
                   : std::vector<SiInsight>();
    };
    const auto networkProposals = [](const SiGathering &gathering) {
        SiSourceProducts &shared = sharedOf(gathering);
        const std::unique_ptr<SiNetworkPass> pass = std::move(shared.network);
        return pass ? guardedFindings("la red de tiendas", [&] { return pass->proposalsPart(); })
                    : std::vector<SiInsight>();
    };
    const auto more = [&reg](const SiGathering &gathering) {
        SiSourceProducts &shared = sharedOf(gathering);
        return guardedFindings("los detectores de la tienda", [&] {
            SalesIntelligenceStore &store = reg.intelligence();
            return store.moreInsights(Timestamp::fromDateTime(gathering.now), sharedProducts(store, shared));
        });
    };
    const auto extras = [&reg](const SiGathering &gathering) {
        SiSourceProducts &shared = sharedOf(gathering);
        return guardedFindings("los extras de la red", [&] {
            SalesIntelligenceStore &store = reg.intelligence();
            return store.networkExtras(Timestamp::fromDateTime(gathering.now), sharedProducts(store, shared));
        });
    };
    return {view, engine, operational, networkZone, networkWeather, networkProposals, more, extras};
}
