#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A kind of goods the engine knows: how long it keeps, how its sales answer a price change, the
// least margin a discount may leave and the words that give it away in a name.
struct SiCategory
{
    std::string key;
    std::optional<int> shelfLifeDays;
    double elasticity = 1.0;
    double minMarginPct = 0.0;
    std::vector<std::string> keywords;

    nlohmann::ordered_json toJson() const;
};

// What the engine knows of a small Mexican grocery before it has seen a single sale. One constant
// table built into the program (`siKnowledge()`); nothing loads or changes it.
struct SiKnowledge
{
    int version = 1;
    std::vector<SiCategory> categories;
    SiCategory fallback;
    // Coins and bills in centavos by currency code.
    std::map<std::string, std::vector<std::int64_t>> denominations;
    double halfLifeDays = 21.0;
    int leadTimeDays = 2;
    double serviceLevelZ = 1.65;
    double serviceLevel = 0.99;
    double minConfidence = 0.99;
    double perishableServiceLevel = 0.9;

    // The category of a product: the department is read first and wins, then the description; an
    // absent or empty text is skipped; the fallback when no keyword stands as a whole word.
    const SiCategory &categoryFor(std::optional<std::string_view> department,
                                  std::optional<std::string_view> description) const;

    nlohmann::ordered_json toJson() const;
};

const SiKnowledge &siKnowledge();
