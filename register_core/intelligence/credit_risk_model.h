#pragma once

#include "intelligence/si_insight.h"

#include <cstdint>
#include <optional>
#include <vector>

// A customer's credit position at one date as five numbers: ln(1 + days since the last payment),
// balance over limit (capped at 2; 1 without a limit), paid over charged (capped at 1; 0 when
// nothing was charged), ln(balance in hundreds + 1) and ln(recent charges + 1). Days below 0 count
// as 0; days run from the last payment, or the first charge when there was none.
std::vector<double> creditFeatures(std::int64_t balance, std::int64_t recentCharges, std::int64_t creditLimit,
                                   std::int64_t charged, std::int64_t paid, double daysSincePayment);

// The probability that a customer with an open balance pays nothing in the next 60 days, learnt as
// a regularised logistic regression from the shop's own credit history. A model exists only when it
// predicted later cases better than the shop's base rate.
class CreditRiskModel final
{
public:
    // Nothing when the evidence is thin (under 60 samples, under 10 of either outcome, a holdout
    // under 15) or the model does not beat the base rate at about 95 % one-sided confidence, with
    // customers as the unit of evidence.
    static std::optional<CreditRiskModel> fit(std::vector<CreditSample> samples);

    // In (0, 1).
    double probability(const std::vector<double> &features) const;

    const std::vector<double> &weights() const { return _weights; }
    double intercept() const { return _intercept; }
    const std::vector<double> &means() const { return _means; }
    const std::vector<double> &deviations() const { return _deviations; }

private:
    CreditRiskModel() = default;
    static CreditRiskModel train(const std::vector<CreditSample> &samples, std::size_t count);

    std::vector<double> _weights;
    double _intercept = 0.0;
    std::vector<double> _means;
    std::vector<double> _deviations;
};
