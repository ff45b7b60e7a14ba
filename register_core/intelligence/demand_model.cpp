/*
 * Learns sales into running totals and takes voided ones back out. A sale's instant gives one time
 * weight and one reading of local day, hour and weekday; `learn` adds them to the store's totals,
 * then to the product of each learnable line, and ends by weighing the pairs of products met
 * together. A product has one index in the records, the index by id, the id order, the pair chains
 * and the last-met list, so these grow together in `indexFor`. `unlearn` works the same weight out
 * again from the sale's instant and lowers the totals and days it finds.
 */
#include "intelligence/demand_model.h"

#include "intelligence/si_calendar.h"
#include "intelligence/si_sale.h"

#include <algorithm>
#include <cmath>

namespace {

void addFloored(double &total, double change)
{
    // Rounding can leave a total a hair below what is taken out: 0.3 less 0.3000001 gives 0, not a
    // negative. With 0.0 as the first argument, `std::max` also returns 0 when the sum is not a
    // number.
    total = std::max(0.0, total + change);
}

// Drops the entries more than `window` days before `day`.
void trimBefore(DayMap &perDay, std::int64_t day, std::int64_t window)
{
    perDay.eraseBefore(day - window);
}

// Lines that were never learned are not taken back out either: a return line, a zero quantity or a
// broken figure leaves the model as it is both ways.
bool isLearnable(double quantity)
{
    return std::isfinite(quantity) && quantity > 0.0;
}

// The index of a line that is not learned.
constexpr std::uint32_t notLearned = 0xFFFFFFFFU;

void prefetchForUpdate(const void *address)
{
    // The second argument asks for the cache line with a write in view. It is a hint only and
    // changes no data.
    __builtin_prefetch(address, 1);
}

// The latest day of a series, where a sale's value goes, and its earliest, read to trim it.
void prefetchDayEnds(const DayMap &perDay)
{
    // An empty map has no first or last entry to take the address of.
    if (!perDay.empty()) {
        prefetchForUpdate(&*perDay.begin());
        prefetchForUpdate(&*(perDay.end() - 1));
    }
}

} // namespace

// The zone is kept by reference, so it must outlive the model.
DemandModel::DemandModel(SiInstant startedAt, const LocalTimeZone &zone)
    : _zone(zone)
    , _startedAt(startedAt)
{
}

double DemandModel::weightAt(SiInstant instant) const
{
    // A sale at the start weighs 1, one 21 days later 2, one 21 days earlier 0.5.
    return halfLifeWeight(_startedAt, instant);
}

double DemandModel::scaleAt(SiInstant instant) const
{
    return 1.0 / weightAt(instant);
}

double DemandModel::observedDays(SiInstant instant) const
{
    if (!_firstSale) {
        return 0.0;
    }
    // Whole hours, so 36 hours and 50 minutes count as 1.5 days. The floor of one day below keeps
    // the first hours after opening from inflating a rate, and covers an instant before the first
    // sale.
    const auto hours = std::chrono::duration_cast<std::chrono::hours>(instant - *_firstSale).count();
    const double days = std::max(1.0, static_cast<double>(hours) / 24.0);
    const double dailyDecay = std::exp2(-1.0 / halfLifeDays);
    // The closed form of 1 + d + d² + … over `days` terms, d being the weight lost in one day; it
    // also takes fractions of a day.
    return (1.0 - std::pow(dailyDecay, days)) / (1.0 - dailyDecay);
}

double DemandModel::dailyRate(std::string_view productId, SiInstant now) const
{
    const ProductDemand *demand = product(productId);
    const double days = observedDays(now);
    if (demand == nullptr || !(days > 0.0)) {
        return 0.0;
    }
    // Units and days carry the same decay, so a steady pace reads as itself: about 30.8 weighted
    // units over about 15.4 weighted days is 2 a day.
    return demand->units * scaleAt(now) / days;
}

void DemandModel::learn(const SiSale &sale)
{
    const double weight = weightAt(sale.at);
    // A sale decades away from the model's start would turn every total it touches infinite.
    if (!std::isfinite(weight)) {
        return;
    }
    const LocalReading local = readLocal(sale.at, _zone);
    const std::int64_t utcDay = utcDayIndex(sale.at);
    // Counted before the lines are read: the first sale is number 1, so the 0 a new product starts
    // with in `_lastMetInSale` never matches a sale.
    ++_salesLearned;

    _totalWeight += weight;
    bool newTicketDay = false;
    _ticketsByLocalDay.at(local.day, newTicketDay) += 1.0;
    if (newTicketDay) {
        // Only a new day can push an old one out of the window, so sales on a day already held
        // skip the trim.
        trimBefore(_ticketsByLocalDay, local.day, localDayWindow);
    }
    _hourWeights[static_cast<std::size_t>(local.hour)] += weight;
    _weekdayWeights[static_cast<std::size_t>(local.weekday)] += weight;
    // Minimum and maximum rather than plain assignment, so the sales may be learned in any order.
    _firstSale = _firstSale ? std::min(*_firstSale, sale.at) : sale.at;
    _lastSale = _lastSale ? std::max(*_lastSale, sale.at) : sale.at;

    // The products are found and their records fetched before any is updated: one product's
    // lookups and updates depend on each other, different products' do not, and done line by line
    // the processor waited for each record in turn.
    _lineHashes.clear();
    for (const SiLine &line : sale.lines) {
        _lineHashes.push_back(ProductIndex::hashOf(line.productId));
        _productIndex.prefetch(_lineHashes.back());
    }
    _lineProducts.clear();
    for (std::size_t at = 0; at < sale.lines.size(); ++at) {
        const SiLine &line = sale.lines[at];
        // `_lineProducts` stays in step with the lines, skipped ones included, as the loops below
        // read both at the same position.
        _lineProducts.push_back(isLearnable(line.quantity) ? indexFor(line.productId, _lineHashes[at])
                                                           : notLearned);
    }
    // Runs only after each line has its index: adding a product can move the records, and
    // addresses fetched earlier would be stale.
    for (const std::uint32_t index : _lineProducts) {
        if (index != notLearned) {
            prefetchForLearn(index, local.hour, local.weekday);
        }
    }

    std::vector<std::uint32_t> &learned = _saleProducts;
    learned.clear();
    for (std::size_t at = 0; at < sale.lines.size(); ++at) {
        const std::uint32_t index = _lineProducts[at];
        if (index == notLearned) {
            continue;
        }
        const SiLine &line = sale.lines[at];
        // The reference holds through the loop body because no product is added from here on.
        ProductDemand &demand = _products[index];
        const double quantity = line.quantity;
        const auto amount = static_cast<double>(line.amount);
        demand.units += weight * quantity;
        demand.revenue += weight * amount;
        // A product on two lines, 2 units and 1 unit, gains 3 × weight in units but one weight in
        // tickets, and enters `learned` once, so it is never paired with itself.
        if (_lastMetInSale[index] != _salesLearned) {
            _lastMetInSale[index] = _salesLearned;
            demand.tickets += weight;
            learned.push_back(index);
        }
        demand.hourUnits[static_cast<std::size_t>(local.hour)] += weight * quantity;
        demand.weekdayUnits[static_cast<std::size_t>(local.weekday)] += weight * quantity;
        demand.unitsByUtcDay[utcDay] += quantity;
        demand.revenueByUtcDay[utcDay] += amount;
        demand.lastSale = demand.lastSale ? std::max(*demand.lastSale, sale.at) : sale.at;
        demand.firstSale = demand.firstSale ? std::min(*demand.firstSale, sale.at) : sale.at;
        trimBefore(demand.unitsByUtcDay, utcDay, utcDayWindow);
        trimBefore(demand.revenueByUtcDay, utcDay, utcDayWindow);
        bool newLocalDay = false;
        demand.unitsByLocalDay.at(local.day, newLocalDay) += quantity;
        demand.revenueByLocalDay[local.day] += amount;
        demand.firstLocalDay = demand.firstLocalDay ? std::min(*demand.firstLocalDay, local.day) : local.day;
        if (newLocalDay) {
            // Both local maps get the day together and are trimmed together; `unlearn` relies on
            // their holding the same days.
            trimBefore(demand.unitsByLocalDay, local.day, localDayWindow);
            trimBefore(demand.revenueByLocalDay, local.day, localDayWindow);
        }
    }
    learnPairs(learned, weight);
}

void DemandModel::prefetchForLearn(std::uint32_t index, int hour, int weekday) const
{
    const ProductDemand &demand = _products[index];
    prefetchForUpdate(&demand);
    prefetchForUpdate(&demand.hourUnits[static_cast<std::size_t>(hour)]);
    prefetchForUpdate(&demand.weekdayUnits[static_cast<std::size_t>(weekday)]);
    prefetchForUpdate(&demand.lastSale);
    prefetchForUpdate(&_lastMetInSale[index]);
    prefetchDayEnds(demand.unitsByUtcDay);
    prefetchDayEnds(demand.revenueByUtcDay);
    prefetchDayEnds(demand.unitsByLocalDay);
    prefetchDayEnds(demand.revenueByLocalDay);
    // The pairs are keyed in the order of the ids.
    prefetchForUpdate(_idOrder.labelAddress(index));
}

void DemandModel::learnPairs(std::vector<std::uint32_t> &learned, double weight)
{
    if (learned.size() < 2 || learned.size() > maxPairedProducts) {
        return;
    }
    // Sorting by label puts the smaller id first in each key, the order `pairKey` uses when it
    // reads a pair back.
    std::sort(learned.begin(), learned.end(), [this](std::uint32_t left, std::uint32_t right) {
        return _idOrder.labelOf(left) < _idOrder.labelOf(right);
    });
    _saleKeys.clear();
    for (std::size_t first = 0; first + 1 < learned.size(); ++first) {
        for (std::size_t second = first + 1; second < learned.size(); ++second) {
            // Keys hold indexes, not labels, because a renumbering changes labels while an index
            // stays. Products a, b, c give ab, ac and bc.
            _saleKeys.push_back((std::uint64_t{learned[first]} << 32U) | learned[second]);
        }
    }
    for (const std::uint32_t product : learned) {
        _pairChains.prefetchTail(product);
    }
    _createdKeys.clear();
    _pairWeights.addToAll(_saleKeys, weight, _createdKeys);
    // Only pairs new to the table are chained, so a pair met in many sales is walked once by
    // `partnersOf`.
    for (const std::uint64_t key : _createdKeys) {
        _pairChains.append(key);
    }
}

std::size_t DemandModel::pairsIn(const std::vector<SiSale> &sales)
{
    std::size_t pairs = 0;
    for (const SiSale &sale : sales) {
        const std::size_t lines = sale.lines.size();
        if (lines >= 2 && lines <= maxPairedProducts) {
            // Each pair is counted once: 4 lines give 4 × 3 / 2 = 6.
            pairs += lines * (lines - 1) / 2;
        }
    }
    return pairs;
}

void DemandModel::unlearn(const SiSale &sale)
{
    // The sale must carry the instant, quantities and amounts it was learned with, or other
    // figures are taken out than went in.
    const double weight = weightAt(sale.at);
    if (!std::isfinite(weight)) {
        return;
    }
    const LocalReading local = readLocal(sale.at, _zone);
    const std::int64_t utcDay = utcDayIndex(sale.at);
    addFloored(_totalWeight, -weight);
    if (double *tickets = _ticketsByLocalDay.find(local.day)) {
        addFloored(*tickets, -1.0);
    }
    for (const SiLine &line : sale.lines) {
        // Looks up without adding: an unknown product gets no record from a void.
        const std::optional<std::uint32_t> index = indexOf(line.productId);
        if (!index || !isLearnable(line.quantity)) {
            continue;
        }
        ProductDemand &demand = _products[*index];
        const double quantity = line.quantity;
        const auto amount = static_cast<double>(line.amount);
        addFloored(demand.units, -weight * quantity);
        addFloored(demand.revenue, -weight * amount);
        addFloored(demand.hourUnits[static_cast<std::size_t>(local.hour)], -weight * quantity);
        addFloored(demand.weekdayUnits[static_cast<std::size_t>(local.weekday)], -weight * quantity);
        // A day already trimmed out of a window reads as zero: there is nothing to lower.
        if (double *units = demand.unitsByUtcDay.find(utcDay)) {
            addFloored(*units, -quantity);
        }
        if (double *revenue = demand.revenueByUtcDay.find(utcDay)) {
            addFloored(*revenue, -amount);
        }
        if (double *units = demand.unitsByLocalDay.find(local.day)) {
            addFloored(*units, -quantity);
            // No second lookup is needed: a day held in the units map is held in the revenue map
            // too.
            addFloored(demand.revenueByLocalDay[local.day], -amount);
        }
    }
}

void DemandModel::markStockout(const std::string &productId, SiInstant at)
{
    // Keyed by id, not index, so a product that never sold can have stockouts; a second one on the
    // same local day changes nothing.
    _stockoutDays[productId].insert(localDayIndex(at, _zone));
}

const ProductDemand *DemandModel::product(std::string_view productId) const
{
    const std::optional<std::uint32_t> index = indexOf(productId);
    // The pointer lasts only until `learn` adds a product, which can move the records.
    return index ? &_products[*index] : nullptr;
}

std::optional<std::uint32_t> DemandModel::indexOf(std::string_view productId) const
{
    return _productIndex.find(productId, ProductIndex::hashOf(productId), idOf());
}

std::uint32_t DemandModel::indexFor(const std::string &productId, std::size_t hash)
{
    if (const std::optional<std::uint32_t> index = _productIndex.find(productId, hash, idOf())) {
        return *index;
    }
    ProductDemand demand;
    demand.id = productId;
    // The record goes in first: the id order, and the product index through `idOf`, read the new
    // product's id from it.
    _products.push_back(std::move(demand));
    _pairChains.addProduct();
    _lastMetInSale.push_back(0);
    _productIndex.add(hash, idOf());
    _idOrder.add(idOf());
    return _productIndex.size() - 1;
}
