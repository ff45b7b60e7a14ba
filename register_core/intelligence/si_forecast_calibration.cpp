/*
 * Learns from past windows which probability level a forecast must be read at to cover real demand
 * as often as a target asks. levelFor calls calibrate, which takes a sample of products, has
 * scoreOf replay each one over recent origin days, and hands the pooled scores to conformalLevel.
 * Samples, scores and finished calibrations stay in the shared caches, so a later call with the
 * same key does not fit or count again. Sampling and scoring both call forecast, which may change
 * the product list while they run.
 */
#include "intelligence/demand_model.h"
#include "intelligence/si_forecast.h"
#include "intelligence/si_forecast_caches.h"

#include <algorithm>
#include <cmath>

namespace {

// Kept ascending, because horizonBucket takes the first entry that is not below the days asked
// for.
constexpr std::array<int, 9> horizonBuckets{1, 2, 3, 5, 7, 10, 14, 21, 30};
// Origin days replayed per product, consecutive and one day apart.
constexpr int calibrationOrigins = 28;
constexpr std::size_t minClassScores = 200;
// Equals three classes of perClassSample, so a large catalogue yields no more products than a
// small one taken whole.
constexpr std::size_t fullSampleLimit = 450;
constexpr std::size_t perClassSample = 150;
constexpr double highestLevel = 0.9999;

// The lead byte alone sets the sequence length and malformed text is not rejected; a sequence cut
// off at the end uses the bytes it has. For example C3 B1 gives 3 shifted by six bits plus 0x31,
// which is 0xF1 (ñ).
std::u16string utf16Of(std::string_view text)
{
    std::u16string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1   ? lead
                         : length == 2 ? lead & 0x1Fu
                         : length == 3 ? lead & 0x0Fu
                                       : lead & 0x07u;
        for (std::size_t next = 1; next < length && at + next < text.size(); ++next) {
            point = (point << 6) | (static_cast<unsigned char>(text[at + next]) & 0x3Fu);
        }
        at += length;
        // Points past the 16-bit range become a surrogate pair: 0x1F600 leaves 0xF600, giving
        // 0xD83D and 0xDE00.
        if (point >= 0x10000) {
            point -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (point >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (point & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(point));
        }
    }
    return result;
}

// Returns a count, not a share, and it can be fractional. At level 0.8 an uncensored 0.4 adds 1
// and a censored 0.6 adds 0.2 / 0.4 = 0.5, in all 1.5. The count does not fall as the level rises,
// which the bisection in conformalLevel depends on.
double conformalCoverageAt(const std::vector<std::pair<double, bool>> &scores, double level)
{
    double covered = 0.0;
    for (const auto &[p, censored] : scores) {
        if (!censored) {
            covered += p < level ? 1.0 : 0.0;
        } else if (level > p && p < 1.0) {
            // The true demand was at least what sold: spread its chance over the rest of the range.
            covered += std::min(1.0, (level - p) / (1.0 - p));
        }
    }
    return covered;
}

} // namespace

// FNV-1a over whole 16-bit units instead of bytes; the unsigned product wraps at 32 bits by
// design.
std::uint32_t stableHash(std::u16string_view text)
{
    std::uint32_t hash = 2166136261u;
    for (const char16_t unit : text) {
        hash = (hash ^ static_cast<std::uint32_t>(unit)) * 16777619u;
    }
    return hash;
}

// Converts first so that both overloads agree on the same text; hashing the UTF-8 bytes would
// differ for accented letters.
std::uint32_t stableHash(std::string_view utf8)
{
    return stableHash(std::u16string_view(utf16Of(utf8)));
}

double conformalCoverage(const std::vector<std::pair<double, bool>> &scores, double level)
{
    return conformalCoverageAt(scores, level);
}

// Looks for the lowest level whose coverage reaches the ceiling of (n + 1) times the target. With
// 200 scores and 0.95 that is 190.95, so 191 must be covered; with 10 scores it is 11, more than
// there are, and the cap is returned.
SiCalibration conformalLevel(const std::vector<std::pair<double, bool>> &scores, double target)
{
    if (scores.empty()) {
        return {target};
    }
    const auto count = static_cast<double>(scores.size());
    const double needed = std::ceil((count + 1.0) * target);
    // The second test catches pools whose censored or very high scores fall short even at the cap.
    if (needed > count || conformalCoverageAt(scores, highestLevel) < needed) {
        return {highestLevel};
    }
    // `high` reaches the needed count from the start, thanks to the check above, and keeps doing
    // so; 40 halvings leave a gap under 1e-12.
    double low = 0.0;
    double high = highestLevel;
    for (int step = 0; step < 40; ++step) {
        const double middle = (low + high) / 2.0;
        if (conformalCoverageAt(scores, middle) >= needed) {
            high = middle;
        } else {
            low = middle;
        }
    }
    return {std::clamp(high, 0.5, highestLevel)};
}

// Rounds up to a bucket: 4 days use 5 and 7.5 use 10, while anything over 30 falls back to 30.
int SiForecaster::horizonBucket(double days)
{
    for (const int bucket : horizonBuckets) {
        if (static_cast<double>(bucket) >= days) {
            return bucket;
        }
    }
    return horizonBuckets.back();
}

int SiForecaster::demandClass(const SiDemandForecast &forecast)
{
    return forecast.level < 0.3 ? 0 : forecast.level < 3.0 ? 1 : 2;
}

// calibrate fills classes 0 to 2, the same ones demandClass returns, so at() finds its entry.
double SiForecaster::levelFor(const SiDemandForecast &forecast, double days, double target)
{
    return calibrate(forecast.day, horizonBucket(days), target).at(demandClass(forecast)).level;
}

std::map<int, SiCalibration> SiForecaster::calibrate(std::int64_t day, int horizonBucket, double target)
{
    // The target is compared as an exact double, so a value differing in its last bit is
    // calibrated separately.
    const auto key = std::make_tuple(day, horizonBucket, target);
    if (const auto found = _caches->calibrations.find(key); found != _caches->calibrations.end()) {
        return found->second;
    }
    // Pool 0 holds every score and pool c + 1 those of class c.
    std::array<std::vector<std::pair<double, bool>>, 4> pools;
    for (const std::string &productId : calibrationSample(day)) {
        // The last window ends the day before `day`: for day 1000 and bucket 7 the origins run
        // from 966 to 993, and 993 covers 993 to 999.
        for (std::int64_t origin = day - horizonBucket - calibrationOrigins + 1;
             origin <= day - horizonBucket; ++origin) {
            if (const std::optional<SiScore> score = scoreOf(productId, origin, horizonBucket)) {
                pools[0].emplace_back(score->p, score->censored);
                pools[static_cast<std::size_t>(score->demandClass) + 1].emplace_back(score->p,
                                                                                     score->censored);
            }
        }
    }
    const SiCalibration overall = conformalLevel(pools[0], target);
    // Key -1 holds the level of all classes together.
    std::map<int, SiCalibration> result{{-1, overall}};
    for (int demandClass = 0; demandClass < 3; ++demandClass) {
        const auto &pool = pools[static_cast<std::size_t>(demandClass) + 1];
        // Too few scores of its own: the class borrows the level of all classes together.
        result[demandClass] = pool.size() < minClassScores ? overall : conformalLevel(pool, target);
    }
    _caches->calibrations.emplace(key, result);
    return result;
}

// Takes the fit for the origin day and asks what chance it gave to selling less than the following
// `days` days really sold. A product without a fit is remembered as an empty score; an unknown
// product is not remembered.
std::optional<SiScore> SiForecaster::scoreOf(const std::string &productId, std::int64_t origin, int days)
{
    const ProductDemand *demand = _model.product(productId);
    if (demand == nullptr) {
        return std::nullopt;
    }
    const auto index = static_cast<std::size_t>(demand - _model.products().data());
    Caches &caches = *_caches;
    if (caches.scores.size() <= index) {
        caches.scores.resize(_model.products().size());
    }
    const auto key = std::make_pair(days, origin);
    if (const auto found = caches.scores[index].find(key); found != caches.scores[index].end()) {
        return found->second;
    }
    std::optional<SiScore> score;
    if (const std::optional<SiDemandForecast> fitted = forecast(productId, origin)) {
        double actual = 0.0;
        bool censored = false;
        const auto stockouts = _model.stockoutDays().find(productId);
        for (std::int64_t day = origin; day < origin + days; ++day) {
            const double *units = demand->unitsByLocalDay.find(day);
            actual += units != nullptr ? *units : 0.0;
            // One stock-out day is enough to censor the whole window, since the total sold is then
            // only a lower bound of demand.
            censored =
                censored || (stockouts != _model.stockoutDays().end() && stockouts->second.contains(day));
        }
        score = SiScore{demandClass(*fitted), fitted->horizon(origin, days).probBelow(actual), censored};
    }
    // The forecast above may have grown the product list.
    caches.scores.resize(std::max(caches.scores.size(), _model.products().size()));
    // Indexes the vector again because the resize may have moved its elements.
    caches.scores[index].emplace(key, score);
    return score;
}

// Both branches return the ids ordered by UTF-16 units, so the result does not depend on the
// model's product order.
std::vector<std::string> SiForecaster::calibrationSample(std::int64_t day)
{
    if (const auto found = _caches->samples.find(day); found != _caches->samples.end()) {
        return found->second;
    }
    struct Candidate
    {
        std::u16string units;
        std::uint32_t hash;
        const std::string *id;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(_model.products().size());
    for (const ProductDemand &demand : _model.products()) {
        std::u16string units = utf16Of(demand.id);
        const std::uint32_t hash = stableHash(units);
        candidates.push_back({std::move(units), hash, &demand.id});
    }
    std::vector<std::string> sample;
    if (candidates.size() <= fullSampleLimit) {
        std::sort(candidates.begin(), candidates.end(),
                  [](const Candidate &a, const Candidate &b) { return a.units < b.units; });
        for (const Candidate &candidate : candidates) {
            sample.push_back(*candidate.id);
        }
    } else {
        // The hash keeps the sample the same from day to day, whatever order the products came in.
        std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
            return a.hash != b.hash ? a.hash < b.hash : a.units < b.units;
        });
        std::array<std::size_t, 3> taken{};
        std::vector<const Candidate *> chosen;
        for (const Candidate &candidate : candidates) {
            const std::optional<SiDemandForecast> fitted = forecast(*candidate.id, day);
            // A product without a fit has no class and takes no place in the sample.
            if (!fitted) {
                continue;
            }
            std::size_t &classCount = taken[static_cast<std::size_t>(demandClass(*fitted))];
            if (classCount < perClassSample) {
                ++classCount;
                chosen.push_back(&candidate);
            }
            // Stops once all three classes are full, which spares fitting the rest of a large
            // catalogue.
            if (std::all_of(taken.begin(), taken.end(),
                            [](std::size_t count) { return count == perClassSample; })) {
                break;
            }
        }
        std::sort(chosen.begin(), chosen.end(),
                  [](const Candidate *a, const Candidate *b) { return a->units < b->units; });
        for (const Candidate *candidate : chosen) {
            sample.push_back(*candidate->id);
        }
    }
    _caches->samples.emplace(day, sample);
    return sample;
}
