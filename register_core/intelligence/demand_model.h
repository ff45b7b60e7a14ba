#pragma once

#include "intelligence/day_map.h"
#include "intelligence/id_order.h"
#include "intelligence/pair_chains.h"
#include "intelligence/pair_weights.h"
#include "intelligence/product_index.h"
#include "intelligence/si_time.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct SiSale;

// One product's demand. Weighted totals carry each sale's time weight (see `DemandModel`); the
// per-day maps hold plain units and centavos.
struct ProductDemand
{
    std::string id;
    double units = 0.0;
    double revenue = 0.0;
    // Each sale holding the product adds its weight once, however many lines it has.
    double tickets = 0.0;
    std::array<double, 24> hourUnits{};
    std::array<double, 7> weekdayUnits{};
    // Kept for the sale's day and the 56 days before it.
    DayMap unitsByUtcDay;
    DayMap revenueByUtcDay;
    // Kept for the sale's day and the 120 days before it.
    DayMap unitsByLocalDay;
    DayMap revenueByLocalDay;
    std::optional<std::int64_t> firstLocalDay;
    std::optional<SiInstant> firstSale;
    std::optional<SiInstant> lastSale;
};

struct SiPartner
{
    std::string productId;
    double lift = 1.0;
};

struct SiElasticity
{
    // Positive when sales fall as the price rises.
    double elasticity = 0.0;
    int days = 0;
};

enum class ProfileSmoothing {
    none,
    // Each slot borrows a quarter from each neighbour, wrapping around (hours of the day).
    neighbours,
};

// The engine's memory of what sells, when and together with what, rebuilt from the stored sales at
// every start and kept up sale by sale. A sale at t is learned with weight 2^(m / 30240), m being
// the whole minutes from `startedAt` to t: the weight doubles every 21 days, so reading a total at
// `now` times `scaleAt(now)` counts each sale 2^(−age / 21 days) without ever revisiting a total.
// Local days, hours and weekdays are read through the register's zone; UTC days from the instant.
// One thread; no operation fails.
class DemandModel final
{
public:
    static constexpr double halfLifeDays = 21.0;
    static constexpr std::int64_t utcDayWindow = 56;
    static constexpr std::int64_t localDayWindow = 120;
    // Sales with more distinct products than this are not baskets worth pairing.
    static constexpr std::size_t maxPairedProducts = 30;

    DemandModel(SiInstant startedAt, const LocalTimeZone &zone);

    void learn(const SiSale &sale);
    // Takes a voided sale back out as far as the model can: totals and per-day values fall, never
    // below zero; ticket counts per product, pairs, hour and weekday weights and the first and last
    // sale instants stay.
    void unlearn(const SiSale &sale);
    // Grows the pair table once for about `pairs` new pairs, as a long history is about to be learned:
    // growing it step by step moves every pair held at each step.
    void reservePairs(std::size_t pairs) { _pairWeights.reserveFor(pairs); }
    // The pairs `sales` hold at most: products of one sale, paired, up to `maxPairedProducts`.
    static std::size_t pairsIn(const std::vector<SiSale> &sales);
    void markStockout(const std::string &productId, SiInstant at);

    double weightAt(SiInstant instant) const;
    double scaleAt(SiInstant instant) const;
    // The days observed since the first sale, each weighted like a sale of that age: 1 for one
    // day, about 15.4 for 21 days, approaching about 30.8.
    double observedDays(SiInstant instant) const;
    double dailyRate(std::string_view productId, SiInstant now) const;

    // Units per UTC day, oldest first, from the product's first sale (at most 56 days back) to the
    // day of `now`.
    std::vector<double> dailySeries(std::string_view productId, SiInstant now) const;
    double dailyStdDev(std::string_view productId, SiInstant now) const;
    // The last week against the recent level, between 0.6 and 1.6.
    double trendFactor(std::string_view productId, SiInstant now) const;
    // Croston's rate with the Syntetos–Boylan correction, for products that sell on at most half
    // the days of a series of two weeks or more.
    std::optional<double> intermittentRate(std::string_view productId, SiInstant now) const;
    // A product's share of one hour or weekday shrunk toward the store's share, relative to an
    // even share; 1.0 without a product profile.
    static double profileFactor(std::optional<std::span<const double>> productProfile,
                                std::span<const double> storeProfile, int index, ProfileSmoothing smoothing);
    double lift(std::string_view first, std::string_view second) const;
    // The product's strongest basket partner (lift at least 1.5 over a pair weight of at least 2),
    // as a list of at most one.
    std::vector<SiPartner> partnersOf(std::string_view productId) const;
    std::optional<SiElasticity> learnedElasticity(std::string_view productId) const;

    SiInstant startedAt() const { return _startedAt; }
    double totalWeight() const { return _totalWeight; }
    // Sales per local day, unweighted, for the 120 days before the latest new day.
    const DayMap &ticketsByLocalDay() const { return _ticketsByLocalDay; }
    const std::unordered_map<std::string, std::set<std::int64_t>> &stockoutDays() const
    {
        return _stockoutDays;
    }
    // In the order the products were first learned.
    const std::vector<ProductDemand> &products() const { return _products; }
    const ProductDemand *product(std::string_view productId) const;
    const std::array<double, 24> &hourWeights() const { return _hourWeights; }
    const std::array<double, 7> &weekdayWeights() const { return _weekdayWeights; }
    std::optional<SiInstant> firstSale() const { return _firstSale; }
    std::optional<SiInstant> lastSale() const { return _lastSale; }
    // The weighted count of sales holding both products; 0 when they never met.
    double pairWeight(std::string_view first, std::string_view second) const;

private:
    // Reads an indexed product's id for the product index, which keeps no copy of it.
    auto idOf() const
    {
        return [this](std::uint32_t index) -> std::string_view { return _products[index].id; };
    }
    std::optional<std::uint32_t> indexOf(std::string_view productId) const;
    // The product's index; an id met for the first time gets a new product. `hash` is the id's
    // `ProductIndex::hashOf`.
    std::uint32_t indexFor(const std::string &productId, std::size_t hash);
    // Asks the processor for what learning a line of the product at this hour and weekday touches.
    void prefetchForLearn(std::uint32_t index, int hour, int weekday) const;
    void learnPairs(std::vector<std::uint32_t> &learned, double weight);
    // The key of two known products, the smaller id first; nothing when either is unknown.
    std::optional<std::uint64_t> pairKey(std::string_view first, std::string_view second) const;
    // The lift of a pair by its key, with its weight `together` already read.
    double liftOf(std::uint64_t key, double together) const;
    struct SeriesRange
    {
        std::int64_t first = 0;
        std::int64_t last = -1;
    };
    std::optional<SeriesRange> seriesRange(const ProductDemand &demand, SiInstant now) const;

    const LocalTimeZone &_zone;
    SiInstant _startedAt;
    double _totalWeight = 0.0;
    DayMap _ticketsByLocalDay;
    std::unordered_map<std::string, std::set<std::int64_t>> _stockoutDays;
    std::vector<ProductDemand> _products;
    ProductIndex _productIndex;
    IdOrder _idOrder;
    std::array<double, 24> _hourWeights{};
    std::array<double, 7> _weekdayWeights{};
    std::optional<SiInstant> _firstSale;
    std::optional<SiInstant> _lastSale;
    PairWeights _pairWeights;
    PairChains _pairChains;
    // The learn call that last met each product, so that a product on two lines counts one ticket.
    std::vector<std::uint64_t> _lastMetInSale;
    // Scratch of one learn call, kept to spare the allocations.
    std::vector<std::size_t> _lineHashes;
    std::vector<std::uint32_t> _lineProducts;
    std::vector<std::uint32_t> _saleProducts;
    std::vector<std::uint64_t> _saleKeys;
    std::vector<std::uint64_t> _createdKeys;
    std::uint64_t _salesLearned = 0;
};
