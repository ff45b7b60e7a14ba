#pragma once

#include "intelligence/si_expiry.h"
#include "intelligence/si_insight.h"
#include "intelligence/si_product.h"
#include "intelligence/si_rotation.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class DemandModel;
class LocalTimeZone;
struct SiKnowledge;

// The name a finding's text shows for a product id.
using SiNameOf = std::function<std::string(const std::string &productId)>;

// What the inventory adviser and the signal detector bring to the engine's findings. This is where
// they plug in: markdowns, bundles, reorders and signals arrive as findings through `proposals`;
// the rotation and the expiry risk feed the engine's own price, stock and calendar findings.
class SiInsightAdvice
{
public:
    virtual ~SiInsightAdvice() = default;
    // Markdowns and bundles, then reorders, then signals, each with its own texts.
    virtual std::vector<SiInsight> proposals(const std::vector<SiProduct> &products, SiInstant now,
                                             const SiNameOf &nameOf) const = 0;
    // One record per product given, in that order.
    virtual std::vector<SiRotation> rotation(const std::vector<SiProduct> &products, SiInstant now) const = 0;
    virtual std::optional<SiExpiryRisk> expiryRisk(const SiProduct &product, SiInstant now) const = 0;
};

// Stands in while no adviser is wired: no proposals, no rotation, no expiry risk.
class SiNoAdvice final : public SiInsightAdvice
{
public:
    std::vector<SiInsight> proposals(const std::vector<SiProduct> &, SiInstant,
                                     const SiNameOf &) const override
    {
        return {};
    }
    std::vector<SiRotation> rotation(const std::vector<SiProduct> &, SiInstant) const override { return {}; }
    std::optional<SiExpiryRisk> expiryRisk(const SiProduct &, SiInstant) const override
    {
        return std::nullopt;
    }
};

// Every finding the engine makes about its products: the adviser's proposals, selling below cost,
// cost increases, overstock, products to drop and the calendar's rush, each with its certainty,
// ordered by impact × certainty, highest first.
class SiInsightAssembly final
{
public:
    SiInsightAssembly(const DemandModel &demand, const SiKnowledge &knowledge, const LocalTimeZone &zone,
                      std::string currency);

    std::vector<SiInsight> insights(const std::vector<SiProduct> &products, SiInstant now,
                                    const SiNameOf &nameOf, const SiInsightAdvice &advice) const;

    // The certainty a finding keeps: its own unless it is the 0.8 default, then its kind's.
    static double certaintyOf(const SiInsight &insight);

private:
    struct Call;
    void addBelowCost(Call &call) const;
    void addStockFindings(Call &call) const;
    void addCalendar(Call &call, const std::vector<SiRotation> &rotation) const;

    const DemandModel &_demand;
    const SiKnowledge &_knowledge;
    const LocalTimeZone &_zone;
    std::string _currency;
};
