#pragma once

#include "intelligence/seeded_draws.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

// Learns, per product category, which markdown percentage sells the stock: each percentage is an
// arm with a Beta posterior of its success rate, and a choice samples every allowed arm (Thompson
// sampling) weighed by the share of the price the markdown keeps. The generator restarts at the
// same seed with every bandit, so a run of choices repeats exactly.
class PromoBandit final
{
public:
    static constexpr std::uint32_t seed = 20261028;

    struct Arm
    {
        int percentage = 0;
        double alpha = 1.0;
        double beta = 1.0;
    };
    struct Category
    {
        std::string key;
        std::vector<Arm> arms;
    };

    PromoBandit() = default;
    explicit PromoBandit(std::vector<Category> state);

    // Null gives an empty bandit; any other shape than the one `toJson` writes throws
    // `std::invalid_argument`.
    static PromoBandit fromJson(const nlohmann::ordered_json &json);
    nlohmann::ordered_json toJson() const;

    void record(std::string_view key, int percentage, bool success);
    // A percentage between `smallest` and `largest` among 10, 15, 20, 30 and 40; 10 when none is.
    int choose(std::string_view key, int largest, int smallest);
    bool knows(std::string_view key) const;
    // In the order keys and arms were first met.
    const std::vector<Category> &state() const { return _state; }

private:
    const Category *categoryOf(std::string_view key) const;

    std::vector<Category> _state;
    Mulberry32 _random{seed};
};
