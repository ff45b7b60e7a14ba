#pragma once

#include "intelligence/demand_model.h"
#include "intelligence/inventory_intelligence.h"
#include "intelligence/payment_predictor.h"
#include "intelligence/product_ranker.h"
#include "intelligence/promo_bandit.h"
#include "intelligence/si_access.h"
#include "intelligence/si_expiry.h"
#include "intelligence/si_forecast.h"
#include "intelligence/si_insight_assembly.h"
#include "intelligence/signal_detector.h"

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
    // Marks the local day of `at` as a day the product was sold out.
    void markStockout(const std::string &productId, SiInstant at);

    ProductRanker ranker() const { return ProductRanker(_demand, _zone); }
    // Every finding the engine makes about `products`, highest impact × certainty first; `advice`
    // brings the inventory adviser's proposals, rotation and expiry risk.
    std::vector<SiInsight> insights(const std::vector<SiProduct> &products, SiInstant now,
                                    const SiNameOf &nameOf, const SiInsightAdvice &advice) const
    {
        return SiInsightAssembly(_demand, _knowledge, _zone, _currency)
            .insights(products, now, nameOf, advice);
    }
    // The same with the engine's own inventory adviser and signal detector as the advice.
    std::vector<SiInsight> insights(const std::vector<SiProduct> &products, SiInstant now,
                                    const SiNameOf &nameOf);
    // A new adviser on every call, over the live models; its expiry warnings carry the waste
    // calibration in force when it was built.
    InventoryIntelligence inventory();
    // The same without the waste calibration: the predictions the calibration itself learns from.
    InventoryIntelligence uncalibratedInventory();
    // Named so because Qt reserves `signals` as a keyword macro in every file that includes it.
    SignalDetector signalDetector();
    // The built-in bills and coins of a currency code; pesos for a code the table lacks.
    const std::vector<std::int64_t> &denominationsOf(std::string_view currencyCode) const;
    // The smallest of them: what a count can tell apart at all.
    std::int64_t smallestCoinOf(std::string_view currencyCode) const;

    const SiKnowledge &knowledge() const { return _knowledge; }
    const SiAccess &access() const { return _access; }
    void setAccess(SiAccess access) { _access = std::move(access); }
    const std::string &currency() const { return _currency; }
    void setCurrency(std::string currency) { _currency = std::move(currency); }
    const DemandModel &demand() const { return _demand; }
    DemandModel &demand() { return _demand; }
    const PaymentPredictor &payments() const { return _payments; }
    SiForecaster &forecaster() { return _forecaster; }
    PromoBandit &bandit() { return _bandit; }
    const PromoBandit &bandit() const { return _bandit; }
    void setBandit(PromoBandit bandit) { _bandit = std::move(bandit); }
    const ExpiryCalibrator &expiry() const { return _expiry; }
    void setExpiry(ExpiryCalibrator expiry) { _expiry = std::move(expiry); }

private:
    const LocalTimeZone &_zone;
    std::string _currency = "MXN";
    ExpiryCalibrator _expiry;
    const SiKnowledge &_knowledge;
    SiAccess _access;
    DemandModel _demand;
    PaymentPredictor _payments;
    SiForecaster _forecaster;
    PromoBandit _bandit;
};
