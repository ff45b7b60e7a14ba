#include "data/intelligence/si_weather_insights.h"

#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_findings_context.h"
#include "data/intelligence/si_history_day_units.h"
#include "data/intelligence/si_sale_payload.h"
#include "domain/base/timestamp.h"

#include <QString>

#include <array>
#include <cmath>

namespace {

constexpr int weatherHistoryDays = SalesIntelligenceStore::historyDays;
constexpr std::size_t minPastDays = 45;
constexpr std::int64_t forecastReachDays = 3;
constexpr std::int64_t recentWeatherDays = 14;
constexpr double hotOverRecent = 2.5;
constexpr double rainyProbability = 60.0;
constexpr double rainyMm = 5.0;
constexpr double hotAnomaly = 2.5;
constexpr double ordinaryAnomaly = 1.0;
constexpr double dryMm = 1.0;
constexpr std::int64_t anomalyNeighbours = 14;
constexpr double weatherCertainty = 0.7;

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
        for (std::int64_t j = std::max<std::int64_t>(0, k - anomalyNeighbours);
             j <= std::min(count - 1, k + anomalyNeighbours); ++j) {
            const SiWeatherDay *other = past[static_cast<std::size_t>(j)];
            if (j != k && other != nullptr && other->tmax) {
                sum += *other->tmax;
                ++known;
            }
        }
        if (known > 0) {
            anomalies[static_cast<std::size_t>(k)] = *day->tmax - sum / known;
        }
    }
    return anomalies;
}

std::string weekdayOf(const SiWeatherDay &day, const LocalTimeZone &zone)
{
    return weekdayNames[static_cast<std::size_t>(readLocal(day.day, zone).weekday)];
}

} // namespace

std::vector<SiInsight> weatherInsights(const SiFindingsContext &context, const SiZoneData &zone,
                                       const std::map<std::string, double> &reorders, const SiRateOf &rateOf)
{
    const std::int64_t today = readLocal(context.instant, context.zone).day;
    std::map<std::int64_t, const SiWeatherDay *> past;
    std::vector<const SiWeatherDay *> upcoming;
    for (const SiWeatherDay &day : zone.weather) {
        const std::int64_t local = readLocal(day.day, context.zone).day;
        if (!day.forecast && local < today) {
            past[local] = &day;
        } else if (day.forecast && local >= today && local <= today + forecastReachDays) {
            upcoming.push_back(&day);
        }
    }
    if (past.size() < minPastDays || upcoming.empty()) {
        return {};
    }
    double recentSum = 0.0;
    int recentCount = 0;
    for (auto it = past.lower_bound(today - recentWeatherDays); it != past.end(); ++it) {
        if (it->second->tmax) {
            recentSum += *it->second->tmax;
            ++recentCount;
        }
    }
    if (recentCount == 0) {
        return {};
    }
    const double recent = recentSum / recentCount;
    std::vector<const SiWeatherDay *> hot;
    std::vector<const SiWeatherDay *> rainy;
    for (const SiWeatherDay *day : upcoming) {
        if (day->tmax.value_or(-99.0) >= recent + hotOverRecent) {
            hot.push_back(day);
        }
        if (day->rainProb.value_or(0.0) >= rainyProbability && day->rainMm.value_or(0.0) >= rainyMm) {
            rainy.push_back(day);
        }
    }
    if (hot.empty() && rainy.empty()) {
        return {};
    }

    const std::int64_t first = today - weatherHistoryDays;
    std::vector<std::int64_t> dates(weatherHistoryDays);
    std::vector<const SiWeatherDay *> history(weatherHistoryDays, nullptr);
    for (std::size_t k = 0; k < dates.size(); ++k) {
        dates[k] = first + static_cast<std::int64_t>(k);
        if (const auto found = past.find(dates[k]); found != past.end()) {
            history[k] = found->second;
        }
    }
    const std::vector<std::optional<double>> anomalies = temperatureAnomalies(history);
    const auto hotDay = [&anomalies](std::size_t k) { return anomalies[k] && *anomalies[k] >= hotAnomaly; };
    const auto mildDay = [&anomalies](std::size_t k) {
        return anomalies[k] && std::abs(*anomalies[k]) < ordinaryAnomaly;
    };
    const auto wetDay = [&history](std::size_t k) {
        return history[k] && history[k]->rainMm.value_or(0) >= rainyMm;
    };
    const auto dryDay = [&history](std::size_t k) {
        return history[k] && history[k]->rainMm && *history[k]->rainMm < dryMm;
    };
    SiWeatherWords heat;
    if (!hot.empty()) {
        heat = {"El SMN pronostica " + std::to_string(findingRounded(*hot.front()->tmax)) + " °C el "
                    + weekdayOf(*hot.front(), context.zone) + " en " + zone.place,
                "Viene calor", "Cuando hace más calor de lo normal"};
    }
    SiWeatherWords rain;
    if (!rainy.empty()) {
        rain = {"El SMN pronostica lluvia (" + std::to_string(findingRounded(*rainy.front()->rainProb))
                    + " %) el " + weekdayOf(*rainy.front(), context.zone) + " en " + zone.place,
                "Viene lluvia", "Cuando llueve"};
    }

    // Read once per computation, from the per-day summaries of the sales.
    const SiUnitsPerDay units =
        siHistoryDayUnits(context.connection, context.zone, context.instant, first, weatherHistoryDays);
    std::vector<SiInsight> found;
    for (const SiProduct *product : context.selling) {
        const auto sold = units.find(product->id);
        const double rate = rateOf(product->id);
        if (sold == units.end() || !(rate > 0.0)) {
            continue;
        }
        const auto reorder = reorders.find(product->id);
        const std::optional<double> engineOrder =
            reorder == reorders.end() ? std::nullopt : std::optional(reorder->second);
        std::optional<SiInsight> proposal;
        if (!hot.empty()) {
            if (const std::optional<SiWeatherEffect> effect =
                    weatherEffect(dates, hotDay, mildDay, sold->second)) {
                proposal = weatherProposal(*product, hot.size(), effect->lift, rate, engineOrder, heat);
            }
        }
        if (!proposal && !rainy.empty()) {
            if (const std::optional<SiWeatherEffect> effect =
                    weatherEffect(dates, wetDay, dryDay, sold->second)) {
                proposal = weatherProposal(*product, rainy.size(), effect->lift, rate, engineOrder, rain);
            }
        }
        if (proposal) {
            found.push_back(std::move(*proposal));
        }
    }
    return found;
}

std::optional<SiInsight> weatherProposal(const SiProduct &product, std::size_t forecastDays, double lift,
                                         double rate, std::optional<double> reorder,
                                         const SiWeatherWords &words)
{
    if (forecastDays == 0) {
        return std::nullopt;
    }
    const auto days = static_cast<double>(forecastDays);
    const double need = rate * lift * (days + 1);
    if (!reorder && product.stock >= need) {
        return std::nullopt;
    }
    const double extra = rate * (lift - 1) * days;
    // Rounded to a millionth first: 2 × 1.3 × 5 − 5 is 8 and a hair, and must stay 8.
    const double quantity = std::ceil(
        roundedToDecimals(reorder ? *reorder + extra : rate * lift * (days + 3) - product.stock, 6));
    const double impactUnits = reorder ? extra : std::min(extra, need - product.stock);

    SiReorder order;
    order.quantity = quantity;
    order.daysUntilOrder = 0;
    order.daysLeft = product.stock / rate;
    order.certainty = weatherCertainty;
    SiInsight insight;
    insight.kind = InsightKind::weatherDemand;
    insight.productId = product.id;
    insight.title = words.titleStart + ": pide " + std::to_string(static_cast<std::int64_t>(quantity))
                    + " de " + product.description;
    insight.detail = words.forecast + ". " + words.phrase + " vendes "
                     + std::to_string(findingRounded((lift - 1) * 100)) + " % más de este producto y tienes "
                     + std::to_string(findingRounded(product.stock)) + ".";
    insight.impact = findingRounded(impactUnits * static_cast<double>(product.price));
    insight.reorder = order;
    insight.certainty = weatherCertainty;
    return insight;
}
