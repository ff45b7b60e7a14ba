#pragma once

#include "intelligence/si_time.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct SiSale;

struct SiMethodShare
{
    std::string method;
    double probability = 0.0;
};

struct SiTenderShare
{
    std::int64_t amount = 0;
    double share = 0.0;
};

// How this shop's customers pay: which methods for which amounts and customers, and which cash
// amounts they hand over, learned as the position of the tender among the amount's cash options.
// One set of tender weights serves both tender predictions. Weights double every 21 days like the
// demand model's. Memory only; rebuilt from the stored sales at every start. No operation fails.
class PaymentPredictor final
{
public:
    static constexpr std::size_t positions = 8;
    using PositionWeights = std::array<double, positions>;

    explicit PaymentPredictor(SiInstant startedAt);

    void learn(const SiSale &sale, const std::vector<std::int64_t> &denominations);

    // The candidates, most likely first, with probabilities that add up to 1.
    std::vector<SiMethodShare> methods(std::int64_t amount, const std::vector<std::string> &candidates,
                                       const std::optional<std::string> &customerId) const;
    // At most six cash amounts for `amount`, most likely first.
    std::vector<SiTenderShare> likelyTenders(std::int64_t amount,
                                             const std::vector<std::int64_t> &denominations) const;
    // Like `likelyTenders`, also weighing what was tendered for amounts of the same size.
    std::vector<SiTenderShare>
    likelyTendersV3(std::int64_t total, const std::vector<std::int64_t> &denominations, int limit) const;

    const PositionWeights &tenderWeights() const { return _tenderWeights; }
    // How often the tendered amount fell outside the options that covered 99 % of the prediction,
    // tracked toward 1 %.
    double tenderCoverage() const { return _tenderCoverage; }

private:
    using MethodWeights = std::map<std::string, double, std::less<>>;

    SiInstant _startedAt;
    std::map<int, MethodWeights> _byBucket;
    std::unordered_map<std::string, MethodWeights> _byCustomer;
    MethodWeights _overall;
    PositionWeights _tenderWeights{};
    std::map<int, PositionWeights> _tenderWeightsByBucket;
    double _tenderCoverage;
};
