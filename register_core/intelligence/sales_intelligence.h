#pragma once

#include "intelligence/demand_model.h"
#include "intelligence/payment_predictor.h"
#include "intelligence/product_ranker.h"
#include "intelligence/si_access.h"
#include "intelligence/si_insight_assembly.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SiKnowledge;

// The one door to the sales-intelligence engine: it owns the learning models, carries the built-in
// knowledge and the server's access settings, learns and unlearns sales and hands out advisors that
// read the live models. Pure computation: everything it knows is handed to it.
class SalesIntelligence final
{
public:
    SalesIntelligence(SiInstant now, const LocalTimeZone &zone);

    // A model's error while learning reaches the caller unchanged.
    void learn(const SiSale &sale);
    void unlearn(const SiSale &sale);

    ProductRanker ranker() const { return ProductRanker(_demand, _zone); }
    // Every finding the engine makes about `products`, highest impact × certainty first; `advice`
    // brings the inventory adviser's proposals, rotation and expiry risk.
    std::vector<SiInsight> insights(const std::vector<SiProduct> &products, SiInstant now,
                                    const SiNameOf &nameOf, const SiInsightAdvice &advice) const
    {
        return SiInsightAssembly(_demand, _knowledge, _zone, _currency)
            .insights(products, now, nameOf, advice);
    }
    // The built-in bills and coins of a currency code; pesos for a code the table lacks.
    const std::vector<std::int64_t> &denominationsOf(std::string_view currencyCode) const;

    const SiKnowledge &knowledge() const { return _knowledge; }
    const SiAccess &access() const { return _access; }
    void setAccess(SiAccess access) { _access = std::move(access); }
    const std::string &currency() const { return _currency; }
    void setCurrency(std::string currency) { _currency = std::move(currency); }
    const DemandModel &demand() const { return _demand; }
    DemandModel &demand() { return _demand; }
    const PaymentPredictor &payments() const { return _payments; }

private:
    const LocalTimeZone &_zone;
    std::string _currency = "MXN";
    const SiKnowledge &_knowledge;
    SiAccess _access;
    DemandModel _demand;
    PaymentPredictor _payments;
};
