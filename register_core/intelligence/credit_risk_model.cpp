/*
 * Learns from past credit samples how likely a customer is to default, and gives a model only if
 * it proves itself on later samples. The samples are sorted by date, a candidate is trained on the
 * earlier part, and its squared error on the rest is compared with that of the plain base rate. If
 * the gain is large enough against its spread between customers, a new model is trained on all
 * samples. Each model carries the means and deviations of its own training, which probability
 * applies to raw features.
 */
#include "intelligence/credit_risk_model.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace {

// Sixty samples split at three quarters leave 15, exactly minHoldout, provided no shared date
// moves the split.
constexpr std::size_t minSamples = 60;
constexpr std::size_t minEachOutcome = 10;
constexpr std::size_t minHoldout = 15;
constexpr int iterations = 600;
constexpr double learningRate = 0.3;
constexpr double penalty = 0.01;
constexpr double minZ = 1.64;

double logistic(double s)
{
    return 1.0 / (1.0 + std::exp(-s));
}

double outcomeOf(const CreditSample &sample)
{
    return sample.defaulted ? 1.0 : 0.0;
}

} // namespace

// The order of the five numbers is part of the contract: weights, means and deviations are matched
// to them by position, so training and prediction must build them in the same order.
std::vector<double> creditFeatures(std::int64_t balance, std::int64_t recentCharges, std::int64_t creditLimit,
                                   std::int64_t charged, std::int64_t paid, double daysSincePayment)
{
    const auto real = [](std::int64_t value) { return static_cast<double>(value); };
    const double days = std::max(daysSincePayment, 0.0);
    // A balance of 5000 on a limit of 10000 gives 0.5, and 30000 on the same limit is cut from 3
    // to 2, so extreme overruns do not dominate the training.
    const double use = creditLimit >= 1 ? std::min(real(balance) / real(creditLimit), 2.0) : 1.0;
    const double paidShare = charged >= 1 ? std::min(real(paid) / real(charged), 1.0) : 0.0;
    // The added 1 makes an amount of zero give 0 where a bare logarithm would give minus infinity.
    // A balance of 10000 gives ln 2, about 0.69.
    return {std::log(1.0 + days), use, paidShare, std::log(real(balance) / 10000.0 + 1.0),
            std::log(real(recentCharges) + 1.0)};
}

// Takes raw features and standardises them here. A feature missing at the end adds nothing, as if
// it were at its mean, and surplus ones are ignored.
double CreditRiskModel::probability(const std::vector<double> &features) const
{
    double s = _intercept;
    for (std::size_t i = 0; i < _weights.size() && i < features.size(); ++i) {
        s += _weights[i] * (features[i] - _means[i]) / _deviations[i];
    }
    return logistic(s);
}

// Full-batch gradient descent on the first `count` samples, standardised by their own mean and
// deviation (divided by n).
CreditRiskModel CreditRiskModel::train(const std::vector<CreditSample> &samples, std::size_t count)
{
    // The first sample sets the width for all, so there must be at least one and the others must
    // have as many features.
    const std::size_t width = samples.front().features.size();
    const double n = static_cast<double>(count);
    CreditRiskModel model;
    model._means.assign(width, 0.0);
    model._deviations.assign(width, 1.0);
    double defaulted = 0.0;
    for (std::size_t s = 0; s < count; ++s) {
        defaulted += outcomeOf(samples[s]);
        for (std::size_t i = 0; i < width; ++i) {
            model._means[i] += samples[s].features[i];
        }
    }
    for (double &mean : model._means) {
        mean /= n;
    }
    for (std::size_t i = 0; i < width; ++i) {
        double variance = 0.0;
        for (std::size_t s = 0; s < count; ++s) {
            const double d = samples[s].features[i] - model._means[i];
            variance += d * d;
        }
        variance /= n;
        // A feature that hardly varies would divide by almost 0. With a deviation of 1 its
        // standardised values stay near 0 and it barely affects the score.
        model._deviations[i] = variance > 1e-9 ? std::sqrt(variance) : 1.0;
    }
    std::vector<std::vector<double>> z(count, std::vector<double>(width));
    for (std::size_t s = 0; s < count; ++s) {
        for (std::size_t i = 0; i < width; ++i) {
            z[s][i] = (samples[s].features[i] - model._means[i]) / model._deviations[i];
        }
    }
    const double p = defaulted / n;
    model._weights.assign(width, 0.0);
    // With all weights at 0 this intercept predicts the base rate for everyone: p = 0.25 gives
    // ln(1/3), about -1.10, and logistic turns that back into 0.25. It is infinite when p is 0 or
    // 1, so the samples must hold both outcomes.
    model._intercept = std::log(p / (1.0 - p));
    std::vector<double> gradient(width);
    for (int round = 0; round < iterations; ++round) {
        std::fill(gradient.begin(), gradient.end(), 0.0);
        double errors = 0.0;
        for (std::size_t s = 0; s < count; ++s) {
            double score = model._intercept;
            for (std::size_t i = 0; i < width; ++i) {
                score += model._weights[i] * z[s][i];
            }
            // Predicted minus actual is the slope of the log loss by the score; times each input
            // it gives the slope for that weight. Weights change only after all samples are
            // summed.
            const double error = logistic(score) - outcomeOf(samples[s]);
            for (std::size_t i = 0; i < width; ++i) {
                gradient[i] += error * z[s][i];
            }
            errors += error;
        }
        for (std::size_t i = 0; i < width; ++i) {
            // The penalty pulls weights toward 0. The intercept below is left out of it, so the
            // overall default rate is not pulled toward one half.
            model._weights[i] -= learningRate * (gradient[i] / n + penalty * model._weights[i]);
        }
        model._intercept -= learningRate * errors / n;
    }
    return model;
}

std::optional<CreditRiskModel> CreditRiskModel::fit(std::vector<CreditSample> samples)
{
    const std::size_t defaults = static_cast<std::size_t>(
        std::count_if(samples.begin(), samples.end(), [](const CreditSample &s) { return s.defaulted; }));
    if (samples.size() < minSamples || defaults < minEachOutcome
        || samples.size() - defaults < minEachOutcome) {
        return std::nullopt;
    }
    // Date order makes the holdout later than the training part, so the test resembles real use.
    // The stable sort keeps equal dates in input order, and the same input gives the same model.
    std::stable_sort(samples.begin(), samples.end(),
                     [](const CreditSample &a, const CreditSample &b) { return a.at < b.at; });
    // One snapshot date never falls on both sides of the split.
    std::size_t training = samples.size() * 3 / 4;
    // With 80 samples the split starts at 60. If samples 59 to 61 share a date it moves to 62 and
    // leaves 18 for the holdout; a long run of one date can leave too few.
    while (training < samples.size() && samples[training].at == samples[training - 1].at) {
        ++training;
    }
    if (samples.size() - training < minHoldout) {
        return std::nullopt;
    }
    const auto trainingDefaults = static_cast<std::size_t>(
        std::count_if(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(training),
                      [](const CreditSample &s) { return s.defaulted; }));
    // The earlier check covered all samples together; the training part alone may still hold a
    // single outcome, for which train has no finite intercept.
    if (trainingDefaults == 0 || trainingDefaults == training) {
        return std::nullopt;
    }
    const CreditRiskModel candidate = train(samples, training);
    const double baseRate = static_cast<double>(trainingDefaults) / static_cast<double>(training);
    // Gain in squared error over predicting the base rate, averaged per customer.
    std::map<std::string, std::pair<double, int>, std::less<>> gains;
    // Positive when the model is closer than the base rate. With a base rate of 0.25, a prediction
    // of 0.6 and a default, the gain is 0.5625 - 0.16 = 0.4025.
    for (std::size_t s = training; s < samples.size(); ++s) {
        const double y = outcomeOf(samples[s]);
        const double predicted = candidate.probability(samples[s].features);
        auto &[sum, cases] = gains[samples[s].customerId];
        sum += (baseRate - y) * (baseRate - y) - (predicted - y) * (predicted - y);
        ++cases;
    }
    std::vector<double> means;
    means.reserve(gains.size());
    for (const auto &[customer, gain] : gains) {
        // Each customer counts once however many samples they have, since samples of one customer
        // resemble each other and would make the evidence look stronger than it is.
        means.push_back(gain.first / gain.second);
    }
    const double customers = static_cast<double>(means.size());
    double m = 0.0;
    for (double mean : means) {
        m += mean;
    }
    m /= customers;
    double variance = 0.0;
    for (double mean : means) {
        variance += (mean - m) * (mean - m);
    }
    variance /= std::max(customers - 1.0, 1.0);
    // Equal gains have no spread, though rounding may leave a variance a hair above 0.
    const auto [low, high] = std::minmax_element(means.begin(), means.end());
    // A single customer also ends here, as the lowest and highest means are then the same.
    if (*low == *high || !(variance > 0.0)) {
        return std::nullopt;
    }
    // The mean gain over its standard error. With 25 customers, a mean of 0.02 and a variance of
    // 0.0036 it is 0.02 / 0.012 = 1.67 and passes; a negative mean gain always fails.
    if (m / std::sqrt(variance / customers) < minZ) {
        return std::nullopt;
    }
    // The candidate served only for the test. The returned model is trained anew, so the newest
    // samples count too and its weights differ from those tested.
    return train(samples, samples.size());
}
