/*
 * Turns a forecast of hot or rainy days into proposed orders for products that sold more on such
 * days. The `SiWeatherPass` constructor picks the forecast days and lines up the past dates, their
 * weather and their temperature anomalies under one index. Each `step` then reads a slice of the
 * sales history or, once that is complete, works through a slice of products, so the units are
 * whole before a product is judged. `weatherInsights` runs the same pass to its end in one call.
 */
#include "data/intelligence/si_weather_insights.h"

#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_findings_context.h"
#include "data/intelligence/si_sale_payload.h"
#include "domain/base/timestamp.h"
#include "intelligence/si_markdown.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The sales history is kept 400 days and older days are purged at every start, so a longer reading
// would find nothing more; 400 days still hold every season once, which is what a hot or rainy day is
// compared with.
constexpr int weatherHistoryDays = SalesIntelligenceStore::historyDays;
// With fewer past days of weather than this, `outlookOf` names no hot or rainy day.
constexpr std::size_t minPastDays = 45;
constexpr std::int64_t forecastReachDays = 3;
constexpr std::int64_t recentWeatherDays = 14;
// Added to the mean of the recent maximums: after a mean of 30, a forecast of 32.5 is already hot.
constexpr double hotOverRecent = 2.5;
// A forecast day must reach both this and `rainyMm`; a past day is judged by its millimetres
// alone.
constexpr double rainyProbability = 60.0;
constexpr double rainyMm = 5.0;
// A past day at least this far above its neighbours is hot, and one less than `ordinaryAnomaly`
// away from them is ordinary. A day at 1.8 belongs to neither group, which keeps the two clearly
// apart.
constexpr double hotAnomaly = 2.5;
constexpr double ordinaryAnomaly = 1.0;
constexpr double dryMm = 1.0;
constexpr std::int64_t anomalyNeighbours = 14;
constexpr double weatherCertainty = 0.7;

// Indexed by the weekday `readLocal` gives, so Sunday must stay first.
const std::array<const char *, 7> weekdayNames{"domingo", "lunes",   "martes", "miércoles",
                                               "jueves",  "viernes", "sábado"};

// Each past day's maximum against the four weeks around it; empty without a figure to compare.
std::vector<std::optional<double>> temperatureAnomalies(const std::vector<const SiWeatherDay *> &past)
{
    const auto count = static_cast<std::int64_t>(past.size());
    std::vector<std::optional<double>> anomalies(past.size());
    for (std::int64_t k = 0; k < count; ++k) {
        const SiWeatherDay *day = past[static_cast<std::size_t>(k)];
        if (day == nullptr || !day->tmax) {
            continue;
        }
        double sum = 0.0;
        int known = 0;
        // Up to 14 days on each side, cut off at the ends of the list: the first day is compared
        // only with those after it. The day itself is left out, or it would pull the mean towards
        // its own figure.
        for (std::int64_t j = std::max<std::int64_t>(0, k - anomalyNeighbours);
             j <= std::min(count - 1, k + anomalyNeighbours); ++j) {
            const SiWeatherDay *other = past[static_cast<std::size_t>(j)];
            if (j != k && other != nullptr && other->tmax) {
                sum += *other->tmax;
                ++known;
            }
        }
        if (known > 0) {
            // A maximum of 33 among neighbours averaging 30 gives 3.0, which counts as hot.
            anomalies[static_cast<std::size_t>(k)] = *day->tmax - sum / known;
        }
    }
    return anomalies;
}

std::string weekdayOf(const SiWeatherDay &day, const LocalTimeZone &zone)
{
    return weekdayNames[static_cast<std::size_t>(readLocal(day.day, zone).weekday)];
}

// The past days' weather by local day, and the forecast's hot and rainy days within reach: none when
// the past is too short to tell what is hot.
struct Outlook
{
    std::map<std::int64_t, const SiWeatherDay *> past;
    std::vector<const SiWeatherDay *> hot;
    std::vector<const SiWeatherDay *> rainy;
};

// The result points into `zone.weather`, so the zone must outlive it.
Outlook outlookOf(const SiZoneData &zone, const LocalTimeZone &clockZone, std::int64_t today)
{
    Outlook outlook;
    std::vector<const SiWeatherDay *> upcoming;
    for (const SiWeatherDay &day : zone.weather) {
        const std::int64_t local = readLocal(day.day, clockZone).day;
        if (!day.forecast && local < today) {
            // A later entry for the same local day replaces the earlier one. Readings of today and
            // forecasts of days gone by are used nowhere.
            outlook.past[local] = &day;
        } else if (day.forecast && local >= today && local <= today + forecastReachDays) {
            upcoming.push_back(&day);
        }
    }
    if (outlook.past.size() < minPastDays || upcoming.empty()) {
        return outlook;
    }
    double recentSum = 0.0;
    int recentCount = 0;
    // `past` holds only days before today, so this covers at most the last 14; those without a
    // maximum do not enter the mean.
    for (auto it = outlook.past.lower_bound(today - recentWeatherDays); it != outlook.past.end(); ++it) {
        if (it->second->tmax) {
            recentSum += *it->second->tmax;
            ++recentCount;
        }
    }
    if (recentCount == 0) {
        return outlook;
    }
    const double recent = recentSum / recentCount;
    for (const SiWeatherDay *day : upcoming) {
        // A missing maximum reads as -99 and so does not pass as hot. The constructor relies on
        // this when it reads `tmax` of the first hot day without asking.
        if (day->tmax.value_or(-99.0) >= recent + hotOverRecent) {
            outlook.hot.push_back(day);
        }
        if (day->rainProb.value_or(0.0) >= rainyProbability && day->rainMm.value_or(0.0) >= rainyMm) {
            outlook.rainy.push_back(day);
        }
    }
    return outlook;
}

} // namespace

std::vector<SiInsight> weatherInsights(const SiFindingsContext &context, const SiZoneData &zone,
                                       const std::map<std::string, double> &reorders, const SiRateOf &rateOf)
{
    SiWeatherPass pass(context, zone, reorders, rateOf);
    while (pass.step()) {
    }
    return pass.takeFound();
}

SiWeatherPass::SiWeatherPass(const SiFindingsContext &context, const SiZoneData &zone,
                             const std::map<std::string, double> &reorders, const SiRateOf &rateOf,
                             SiWeatherSlices slices)
    : _context(context)
    , _reorders(reorders)
    , _rateOf(rateOf)
    , _slices(slices)
{
    const std::int64_t today = readLocal(context.instant, context.zone).day;
    const Outlook outlook = outlookOf(zone, context.zone, today);
    _hotDays = outlook.hot.size();
    _rainyDays = outlook.rainy.size();
    // Leaves `_reading` absent and both counts at zero, so the first `step` answers false without
    // touching the history.
    if (_hotDays == 0 && _rainyDays == 0) {
        return;
    }

    // The dates run from 400 days ago up to yesterday; today is not among them.
    const std::int64_t first = today - weatherHistoryDays;
    _dates.resize(weatherHistoryDays);
    _history.assign(weatherHistoryDays, nullptr);
    for (std::size_t k = 0; k < _dates.size(); ++k) {
        _dates[k] = first + static_cast<std::int64_t>(k);
        // A date without weather keeps its null pointer, which the day tests in `findOrders` check
        // before reading.
        if (const auto found = outlook.past.find(_dates[k]); found != outlook.past.end()) {
            _history[k] = found->second;
        }
    }
    _anomalies = temperatureAnomalies(_history);
    if (_hotDays > 0) {
        // The words name only the first hot day in the zone's order, while the proposal counts
        // them all.
        const SiWeatherDay &hot = *outlook.hot.front();
        _heat = {"El SMN pronostica " + std::to_string(findingRounded(*hot.tmax)) + " °C el "
                     + weekdayOf(hot, context.zone) + " en " + zone.place,
                 "Viene calor", "Cuando hace más calor de lo normal"};
    }
    if (_rainyDays > 0) {
        const SiWeatherDay &rainy = *outlook.rainy.front();
        _rain = {"El SMN pronostica lluvia (" + std::to_string(findingRounded(*rainy.rainProb)) + " %) el "
                     + weekdayOf(rainy, context.zone) + " en " + zone.place,
                 "Viene lluvia", "Cuando llueve"};
    }
    // Read once per computation, from the per-day summaries of the sales.
    _reading.emplace(context.connection, context.zone, context.instant, first, weatherHistoryDays);
}

bool SiWeatherPass::step()
{
    if (_reading) {
        return readHistory();
    }
    return _hotDays + _rainyDays > 0 && findOrders();
}

bool SiWeatherPass::readHistory()
{
    // True means days are left to read. Once it answers false, the units are taken and the reading
    // dropped, which sends the next `step` to the products.
    if (_reading->readNext(_context.connection, _slices.historyDays)) {
        return true;
    }
    _units = _reading->take();
    _reading.reset();
    return !_context.selling.empty();
}

bool SiWeatherPass::findOrders()
{
    const auto hotDay = [this](std::size_t k) { return _anomalies[k] && *_anomalies[k] >= hotAnomaly; };
    const auto mildDay = [this](std::size_t k) {
        return _anomalies[k] && std::abs(*_anomalies[k]) < ordinaryAnomaly;
    };
    const auto wetDay = [this](std::size_t k) {
        return _history[k] && _history[k]->rainMm.value_or(0) >= rainyMm;
    };
    // Asks for a known rain figure, where `wetDay` takes a missing one as 0. A day without a
    // figure is thus neither wet nor dry.
    const auto dryDay = [this](std::size_t k) {
        return _history[k] && _history[k]->rainMm && *_history[k]->rainMm < dryMm;
    };
    // At least one product is taken even when the slice says 0; otherwise `step` would answer true
    // without advancing. With 2,500 products and slices of 1,000, the ends are 1,000, 2,000 and
    // 2,500.
    const std::size_t end =
        std::min(_context.selling.size(), _nextProduct + std::max<std::size_t>(_slices.products, 1));
    for (; _nextProduct < end; ++_nextProduct) {
        const SiProduct *product = _context.selling[_nextProduct];
        const auto sold = _units.find(product->id);
        const double rate = _rateOf(product->id);
        // Written as a negation so that a rate that is not a number is passed over too.
        // `weatherProposal` divides by the rate, so zero must not reach it.
        if (sold == _units.end() || !(rate > 0.0)) {
            continue;
        }
        const auto reorder = _reorders.find(product->id);
        const std::optional<double> engineOrder =
            reorder == _reorders.end() ? std::nullopt : std::optional(reorder->second);
        std::optional<SiInsight> proposal;
        if (_hotDays > 0) {
            if (const std::optional<SiWeatherEffect> effect =
                    weatherEffect(_dates, hotDay, mildDay, sold->second)) {
                proposal = weatherProposal(*product, _hotDays, effect->lift, rate, engineOrder, _heat);
            }
        }
        // Rain is tried only when heat proposed nothing, so a product gets at most one order from
        // the weather.
        if (!proposal && _rainyDays > 0) {
            if (const std::optional<SiWeatherEffect> effect =
                    weatherEffect(_dates, wetDay, dryDay, sold->second)) {
                proposal = weatherProposal(*product, _rainyDays, effect->lift, rate, engineOrder, _rain);
            }
        }
        if (proposal) {
            _found.push_back(std::move(*proposal));
        }
    }
    return _nextProduct < _context.selling.size();
}

std::optional<SiInsight> weatherProposal(const SiProduct &product, std::size_t forecastDays, double lift,
                                         double rate, std::optional<double> reorder,
                                         const SiWeatherWords &words)
{
    if (forecastDays == 0 || !product.stockKept) {
        return std::nullopt;
    }
    const auto days = static_cast<double>(forecastDays);
    // The forecast days and one more, all at the lifted rate: 5 a day, lift 2 and 2 days need 5 ×
    // 2 × 3 = 30.
    const double need = rate * lift * (days + 1);
    // An order from the engine goes on even when the stock is enough, since this one is to include
    // it.
    if (!reorder && product.stock >= need) {
        return std::nullopt;
    }
    // Only what the weather adds: 5 × (2 − 1) × 2 = 10. With an engine order of 20 the quantity is
    // 30; without one and with 12 in stock it is 5 × 2 × 5 − 12 = 38, enough for three days beyond
    // the forecast ones.
    const double extra = rate * (lift - 1) * days;
    // Rounded to a millionth first: 2 × 1.3 × 5 − 5 is 8 and a hair, and must stay 8.
    const double quantity = std::ceil(
        roundedToDecimals(reorder ? *reorder + extra : rate * lift * (days + 3) - product.stock, 6));
    // Without an engine order the impact is held to what the stock lacks: with 25 in stock and a
    // need of 30, it counts 5 units and not 10.
    const double impactUnits = reorder ? extra : std::min(extra, need - product.stock);

    SiReorder order;
    order.quantity = quantity;
    order.daysUntilOrder = 0;
    order.daysLeft = product.stock / rate;
    order.certainty = weatherCertainty;
    SiInsight insight;
    insight.kind = InsightKind::weatherDemand;
    insight.productId = product.id;
    insight.title =
        words.titleStart + ": pide " + unitsText(quantity, product.unit) + " de " + product.description;
    insight.detail = words.forecast + ". " + words.phrase + " vendes "
                     + std::to_string(findingRounded((lift - 1) * 100)) + " % más de este producto y tienes "
                     + std::to_string(findingRounded(product.stock)) + ".";
    insight.impact = findingRounded(impactUnits * static_cast<double>(product.price));
    insight.reorder = order;
    insight.certainty = weatherCertainty;
    return insight;
}
