/*
 * Keeps success and failure weights per category and percentage, and samples them to pick a
 * markdown. `record` adds outcomes, creating categories and arms on first use; `choose` reads them
 * without storing any, yet advances the generator, so earlier calls affect what later ones return.
 * The JSON form nests category, percentage as text and the pair of weights; the generator's
 * position is not part of it, so a restored bandit draws from the seed again.
 */
#include "intelligence/promo_bandit.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {

using BanditJson = nlohmann::ordered_json;

constexpr std::array<int, 5> offeredPercentages{10, 15, 20, 30, 40};

int percentageOf(const std::string &text, const std::string &key)
{
    int value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The number must fill the whole text: "15" passes, while "15%" stops early and " 15" or "+15"
    // fails at the first character.
    if (text.empty() || error != std::errc() || stop != end) {
        throw std::invalid_argument("el porcentaje «" + text + "» de «" + key + "» no es un número entero");
    }
    return value;
}

PromoBandit::Arm armOf(int percentage, const BanditJson &pair, const std::string &key)
{
    // The pair is alpha, then beta, as `toJson` writes it; elements after the second are ignored.
    if (!pair.is_array() || pair.size() < 2 || !pair[0].is_number() || !pair[1].is_number()) {
        throw std::invalid_argument("el brazo " + std::to_string(percentage) + " de «" + key
                                    + "» no es una lista de dos números");
    }
    return {percentage, pair[0].get<double>(), pair[1].get<double>()};
}

} // namespace

PromoBandit::PromoBandit(std::vector<Category> state)
    : _state(std::move(state))
{
}

PromoBandit PromoBandit::fromJson(const BanditJson &json)
{
    if (json.is_null()) {
        return {};
    }
    if (!json.is_object()) {
        throw std::invalid_argument("el estado de las promociones no es un objeto");
    }
    std::vector<Category> state;
    for (const auto &[key, arms] : json.items()) {
        if (!arms.is_object()) {
            throw std::invalid_argument("los brazos de «" + key + "» no son un objeto");
        }
        Category category{key, {}};
        for (const auto &[percentage, pair] : arms.items()) {
            category.arms.push_back(armOf(percentageOf(percentage, key), pair, key));
        }
        state.push_back(std::move(category));
    }
    return PromoBandit(std::move(state));
}

BanditJson PromoBandit::toJson() const
{
    BanditJson json = BanditJson::object();
    for (const Category &category : _state) {
        BanditJson arms = BanditJson::object();
        for (const Arm &arm : category.arms) {
            arms[std::to_string(arm.percentage)] = BanditJson::array({arm.alpha, arm.beta});
        }
        json[category.key] = std::move(arms);
    }
    return json;
}

void PromoBandit::record(std::string_view key, int percentage, bool success)
{
    auto category =
        std::find_if(_state.begin(), _state.end(), [key](const Category &entry) { return entry.key == key; });
    if (category == _state.end()) {
        // The iterator is taken from `insert` because growing the vector invalidates the old one.
        category = _state.insert(_state.end(), Category{std::string(key), {}});
    }
    auto arm = std::find_if(category->arms.begin(), category->arms.end(),
                            [percentage](const Arm &entry) { return entry.percentage == percentage; });
    if (arm == category->arms.end()) {
        // A new arm starts at Beta(1, 1), the uniform prior; one success makes it Beta(2, 1), a
        // mean of 2/3.
        arm = category->arms.insert(category->arms.end(), Arm{percentage, 1.0, 1.0});
    }
    (success ? arm->alpha : arm->beta) += 1.0;
}

bool PromoBandit::knows(std::string_view key) const
{
    const Category *category = categoryOf(key);
    return category != nullptr && !category->arms.empty();
}

int PromoBandit::choose(std::string_view key, int largest, int smallest)
{
    const Category *category = categoryOf(key);
    // Below the lowest weighed draw, so even a draw of 0 beats it.
    double best = -1.0;
    int result = offeredPercentages.front();
    for (const int percentage : offeredPercentages) {
        // A skipped percentage consumes no random numbers, so the allowed range also shapes the
        // draws that follow.
        if (percentage < smallest || percentage > largest) {
            continue;
        }
        // An arm without a record competes with the uniform prior, which lets untried percentages
        // be chosen.
        Arm arm{percentage, 1.0, 1.0};
        if (category != nullptr) {
            const auto found =
                std::find_if(category->arms.begin(), category->arms.end(),
                             [percentage](const Arm &entry) { return entry.percentage == percentage; });
            arm = found != category->arms.end() ? *found : arm;
        }
        // A deeper markdown must sell proportionally better to win: the draw is weighed by the
        // share of the price it keeps.
        const double value = betaDraw(_random, arm.alpha, arm.beta) * (1.0 - percentage / 100.0);
        // A draw of 0.6 at 10 % counts 0.54 and beats a draw of 0.8 at 40 %, which counts 0.48; a
        // tie keeps the smaller percentage.
        if (value > best) {
            best = value;
            result = percentage;
        }
    }
    return result;
}

const PromoBandit::Category *PromoBandit::categoryOf(std::string_view key) const
{
    const auto found =
        std::find_if(_state.begin(), _state.end(), [key](const Category &entry) { return entry.key == key; });
    // Points into `_state`, so it holds only until a category is added.
    return found != _state.end() ? &*found : nullptr;
}
