#pragma once

#include "intelligence/inventory_intelligence.h"
#include "intelligence/si_insight_assembly.h"
#include "intelligence/signal_detector.h"

class DemandModel;

// The inventory adviser's and the signal detector's findings, written for the owner: markdowns and
// bundles, then the orders due today or tomorrow, then phantom stock and demand spikes.
class SiEngineAdvice final : public SiInsightAdvice
{
public:
    SiEngineAdvice(InventoryIntelligence inventory, SignalDetector detector, const DemandModel &demand);

    std::vector<SiInsight> proposals(const std::vector<SiProduct> &products, SiInstant now,
                                     const SiNameOf &nameOf) const override;
    std::vector<SiRotation> rotation(const std::vector<SiProduct> &products, SiInstant now) const override;
    std::optional<SiExpiryRisk> expiryRisk(const SiProduct &product, SiInstant now) const override;

private:
    void addPromotions(std::vector<SiInsight> &found, const std::vector<SiProduct> &products, SiInstant now,
                       const SiNameOf &nameOf) const;
    void addReorders(std::vector<SiInsight> &found, const std::vector<SiProduct> &products, SiInstant now,
                     const SiNameOf &nameOf) const;
    void addSignals(std::vector<SiInsight> &found, const std::vector<SiProduct> &products, SiInstant now,
                    const SiNameOf &nameOf) const;

    InventoryIntelligence _inventory;
    SignalDetector _signals;
    const DemandModel &_demand;
};
