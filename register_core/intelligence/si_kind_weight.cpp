#include "intelligence/si_insight.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Mulberry32: small, fast and fully determined by its 32-bit seed.
class SeededDraws final
{
public:
    explicit SeededDraws(std::uint32_t seed)
        : _state(seed)
    {
    }

    std::uint32_t next()
    {
        _state += 0x6D2B79F5U;
        std::uint32_t t = _state;
        t = (t ^ (t >> 15)) * (t | 1U);
        t ^= t + (t ^ (t >> 7)) * (t | 61U);
        return t ^ (t >> 14);
    }

    // 53 random bits: 26 from one draw, 27 from the next.
    double uniform()
    {
        const double high = static_cast<double>(next() >> 6);
        const double low = static_cast<double>(next() >> 5);
        return (high * 134217728.0 + low) / 9007199254740992.0;
    }

private:
    std::uint32_t _state;
};

// A gamma draw of a whole shape: the sum of that many exponential draws.
double gammaOfWholeShape(SeededDraws &draws, std::int64_t shape)
{
    double sum = 0.0;
    for (std::int64_t i = 0; i < shape; ++i) {
        sum += -std::log(1.0 - draws.uniform());
    }
    return sum;
}

// The share of the first of two gamma draws, a draw of Beta(shapeFor, shapeAgainst).
double betaOfWholeShapes(SeededDraws &draws, std::int64_t shapeFor, std::int64_t shapeAgainst)
{
    const double forSum = gammaOfWholeShape(draws, shapeFor);
    const double againstSum = gammaOfWholeShape(draws, shapeAgainst);
    return forSum / (forSum + againstSum);
}

} // namespace

std::uint32_t fnvSeed(std::u16string_view text)
{
    std::uint32_t hash = 0x811c9dc5U;
    for (const char16_t unit : text) {
        hash = ((hash ^ static_cast<std::uint32_t>(unit)) * 16777619U) & 0x7fffffffU;
    }
    return hash;
}

double SiSuggestionLearner::weight(std::string_view kind) const
{
    SiKindRecord record;
    if (const auto found = kinds.find(kind); found != kinds.end()) {
        record = found->second;
    }
    // The seed holds for one kind over one day, so the ranking does not shuffle on every redraw.
    const std::string seedText = std::string(kind) + "|" + std::to_string(day);
    SeededDraws draws(fnvSeed(std::u16string(seedText.begin(), seedText.end())));
    // A proven outcome counts like two decisions; the cap keeps old habits from freezing the ranking.
    constexpr std::int64_t cap = 40;
    const std::int64_t shapeFor = std::min(record.approved + 2 * record.provenGood, cap) + 1;
    const std::int64_t shapeAgainst = std::min(record.dismissed + 2 * record.provenBad, cap) + 1;
    return betaOfWholeShapes(draws, shapeFor, shapeAgainst) * 0.8 + 0.6;
}
