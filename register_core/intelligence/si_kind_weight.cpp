#include "intelligence/seeded_draws.h"
#include "intelligence/si_insight.h"

#include <algorithm>
#include <string>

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
    Mulberry32 random(fnvSeed(std::u16string(seedText.begin(), seedText.end())));
    // A proven outcome counts like two decisions; the cap keeps old habits from freezing the ranking.
    constexpr std::int64_t cap = 40;
    const std::int64_t shapeFor = std::min(record.approved + 2 * record.provenGood, cap) + 1;
    const std::int64_t shapeAgainst = std::min(record.dismissed + 2 * record.provenBad, cap) + 1;
    return betaDraw(random, static_cast<double>(shapeFor), static_cast<double>(shapeAgainst)) * 0.8 + 0.6;
}
