/*
 * Learns from sales which payment method and which cash tender to expect, and turns the
 * time-weighted counts into ranked shares. `learn` feeds the method weights that `methods` blends,
 * and the tender weights that both tender rankings read. Tender weights belong to positions in the
 * `cashOptions` list, not to amounts, so that list must keep its order between learning and
 * predicting. While learning, the predictor also tests its own ranking on each usable cash payment
 * to adjust `_tenderCoverage`.
 */
#include "intelligence/payment_predictor.h"

#include "intelligence/si_cash.h"
#include "intelligence/si_sale.h"

#include <algorithm>
#include <cmath>

namespace {

// The values sum to 1, so at a strength of 5 the prior weighs as much as 5 units of learned
// weight: the first option starts at 1.1, the second at 1.7.
constexpr PaymentPredictor::PositionWeights positionPrior{0.22, 0.34, 0.2, 0.12, 0.06, 0.03, 0.02, 0.01};
constexpr double priorStrength = 5.0;
constexpr std::size_t likelyTenderCount = 6;
constexpr double coverageTarget = 1.0 - 0.99;
constexpr double coverageStep = 0.005;

double valueOf(const std::map<std::string, double, std::less<>> *weights, std::string_view method)
{
    if (weights == nullptr) {
        return 0.0;
    }
    const auto found = weights->find(method);
    return found == weights->end() ? 0.0 : found->second;
}

// Highest score first; equal scores keep the amounts' ascending order.
std::vector<SiTenderShare> byScore(std::vector<SiTenderShare> scored, std::size_t limit)
{
    // Totalled before the cut, so the kept shares need not sum to 1: scores 5, 3 and 2 cut to two
    // give 0.5 and 0.3.
    double total = 0.0;
    for (const SiTenderShare &option : scored) {
        total += option.share;
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const SiTenderShare &a, const SiTenderShare &b) { return a.share > b.share; });
    if (scored.size() > limit) {
        scored.resize(limit);
    }
    for (SiTenderShare &option : scored) {
        option.share = total > 0.0 ? option.share / total : 0.0;
    }
    return scored;
}

} // namespace

PaymentPredictor::PaymentPredictor(SiInstant startedAt)
    : _startedAt(startedAt)
    , _tenderCoverage(coverageTarget)
{
}

void PaymentPredictor::learn(const SiSale &sale, const std::vector<std::int64_t> &denominations)
{
    if (sale.payments.empty()) {
        return;
    }
    const double weight = halfLifeWeight(_startedAt, sale.at);
    // A single infinite or NaN weight would spoil the running sums for good.
    if (!std::isfinite(weight)) {
        return;
    }
    std::int64_t total = 0;
    std::vector<std::pair<std::string_view, std::int64_t>> perMethod;
    for (const SiPayment &payment : sale.payments) {
        total += payment.amount;
        // Split payments are summed by method: cash 300, card 500 and cash 400 make cash dominant
        // with 700.
        const auto found = std::find_if(perMethod.begin(), perMethod.end(),
                                        [&](const auto &entry) { return entry.first == payment.method; });
        if (found == perMethod.end()) {
            perMethod.emplace_back(payment.method, payment.amount);
        } else {
            found->second += payment.amount;
        }
    }
    // The first method met wins a tie: max_element keeps the first of equal sums.
    const std::string dominant{
        std::max_element(perMethod.begin(), perMethod.end(), [](const auto &a, const auto &b) {
            return a.second < b.second;
        })->first};
    _byBucket[amountBucket(total)][dominant] += weight;
    _overall[dominant] += weight;
    if (sale.customerId) {
        _byCustomer[*sale.customerId][dominant] += weight;
    }
    for (const SiPayment &payment : sale.payments) {
        if (payment.method != "cash" || payment.currency || !payment.tendered) {
            continue;
        }
        // Ranked before this payment's own weights are added, so the prediction is tested on a
        // tender it has not yet learned.
        const std::vector<SiTenderShare> ranked =
            likelyTendersV3(payment.amount, denominations, static_cast<int>(positions));
        double covered = 0.0;
        bool hit = false;
        for (const SiTenderShare &tender : ranked) {
            hit = hit || tender.amount == *payment.tendered;
            covered += tender.share;
            // At a `_tenderCoverage` of 0.01 the walk stops once the shares reach 0.99, with 1e-12
            // to absorb rounding; at 0 or below it goes through the whole list.
            if (_tenderCoverage > 0.0 && covered >= 1.0 - _tenderCoverage - 1e-12) {
                break;
            }
        }
        // A hit adds 0.00005 and a miss takes away 0.00495, so 99 hits balance one miss. A lower
        // value makes the next walk cover more options, a higher one fewer.
        _tenderCoverage += (coverageTarget - (hit ? 0.0 : 1.0)) * coverageStep;

        const std::vector<std::int64_t> options =
            cashOptions(payment.amount, denominations, static_cast<int>(positions));
        const auto position = std::find(options.begin(), options.end(), *payment.tendered);
        // A tender outside the options has counted as a miss above, but has no position to learn.
        if (position == options.end()) {
            continue;
        }
        const auto index = static_cast<std::size_t>(position - options.begin());
        _tenderWeights[index] += weight;
        _tenderWeightsByBucket[amountBucket(payment.amount)][index] += weight;
    }
}

std::vector<SiMethodShare> PaymentPredictor::methods(std::int64_t amount,
                                                     const std::vector<std::string> &candidates,
                                                     const std::optional<std::string> &customerId) const
{
    const auto bucket = _byBucket.find(amountBucket(amount));
    const MethodWeights *inBucket = bucket == _byBucket.end() ? nullptr : &bucket->second;
    const MethodWeights *ofCustomer = nullptr;
    if (customerId) {
        const auto customer = _byCustomer.find(*customerId);
        ofCustomer = customer == _byCustomer.end() ? nullptr : &customer->second;
    }
    double seen = 0.0;
    for (const auto &[method, weight] : _overall) {
        seen += weight;
    }
    std::vector<SiMethodShare> scored;
    scored.reserve(candidates.size());
    double total = 0.0;
    for (const std::string &method : candidates) {
        double share = 0.0;
        if (seen > 0.0) {
            share = valueOf(&_overall, method) / seen;
        } else if (method == "cash") {
            // Before anything is learned cash gets 0.7 and the other methods split 0.3: with cash
            // among four candidates, 0.1 each.
            share = 0.7;
        } else if (candidates.size() > 1) {
            share = 0.3 / static_cast<double>(candidates.size() - 1);
        }
        // The customer's own history counts triple: 4 in the bucket, 2 for the customer and an
        // overall share of 0.5 give 4 + 6 + 1 + 0.01. The 0.01 keeps the total above 0 for the
        // division below.
        const double score =
            valueOf(inBucket, method) + 3.0 * valueOf(ofCustomer, method) + 2.0 * share + 0.01;
        scored.push_back({method, score});
        total += score;
    }
    std::stable_sort(scored.begin(), scored.end(), [](const SiMethodShare &a, const SiMethodShare &b) {
        return a.probability > b.probability;
    });
    for (SiMethodShare &entry : scored) {
        entry.probability /= total;
    }
    return scored;
}

std::vector<SiTenderShare>
PaymentPredictor::likelyTenders(std::int64_t amount, const std::vector<std::int64_t> &denominations) const
{
    const std::vector<std::int64_t> options = cashOptions(amount, denominations, static_cast<int>(positions));
    std::vector<SiTenderShare> scored;
    scored.reserve(options.size());
    for (std::size_t i = 0; i < options.size(); ++i) {
        scored.push_back({options[i], _tenderWeights[i] + priorStrength * positionPrior[i]});
    }
    return byScore(std::move(scored), likelyTenderCount);
}

std::vector<SiTenderShare> PaymentPredictor::likelyTendersV3(std::int64_t total,
                                                             const std::vector<std::int64_t> &denominations,
                                                             int limit) const
{
    const std::vector<std::int64_t> options = cashOptions(total, denominations, static_cast<int>(positions));
    PositionWeights smooth{};
    double smoothTotal = 0.0;
    for (std::size_t i = 0; i < positions; ++i) {
        smooth[i] = _tenderWeights[i] + priorStrength * positionPrior[i];
        smoothTotal += smooth[i];
    }
    const auto bucket = _tenderWeightsByBucket.find(amountBucket(total));
    const PositionWeights noWeights{};
    const PositionWeights &ofBucket = bucket == _tenderWeightsByBucket.end() ? noWeights : bucket->second;
    std::vector<SiTenderShare> scored;
    scored.reserve(options.size());
    for (std::size_t j = 0; j < options.size(); ++j) {
        // The pattern over all amounts counts as 4 units of weight in total, so it decides alone
        // in a new bucket and fades as the bucket's own weights grow.
        scored.push_back({options[j], ofBucket[j] + 4.0 * smooth[j] / smoothTotal});
    }
    // A negative limit would turn into a huge unsigned one; as 0 it gives an empty list.
    return byScore(std::move(scored), static_cast<std::size_t>(std::max(limit, 0)));
}
