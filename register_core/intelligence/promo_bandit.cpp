#include "intelligence/promo_bandit.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <stdexcept>

namespace {

using BanditJson = nlohmann::ordered_json;

constexpr std::array<int, 5> offeredPercentages{10, 15, 20, 30, 40};

int percentageOf(const std::string &text, const std::string &key)
{
    int value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) {
        throw std::invalid_argument("el porcentaje «" + text + "» de «" + key + "» no es un número entero");
    }
    return value;
}

PromoBandit::Arm armOf(int percentage, const BanditJson &pair, const std::string &key)
{
    if (!pair.is_array() || pair.size() < 2 || !pair[0].is_number() || !pair[1].is_number()) {
        throw std::invalid_argument("el brazo " + std::to_string(percentage) + " de «" + key
                                    + "» no es una lista de dos números");
    }
    return {percentage, pair[0].get<double>(), pair[1].get<double>()};
}

} // namespace

double Mulberry32::next()
{
    _state += 1831565813u;
    std::uint32_t t = _state;
    t = (t ^ (t >> 15)) * (t | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    return static_cast<double>(t ^ (t >> 14)) / 4294967296.0;
}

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
        category = _state.insert(_state.end(), Category{std::string(key), {}});
    }
    auto arm = std::find_if(category->arms.begin(), category->arms.end(),
                            [percentage](const Arm &entry) { return entry.percentage == percentage; });
    if (arm == category->arms.end()) {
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
    double best = -1.0;
    int result = offeredPercentages.front();
    for (const int percentage : offeredPercentages) {
        if (percentage < smallest || percentage > largest) {
            continue;
        }
        Arm arm{percentage, 1.0, 1.0};
        if (category != nullptr) {
            const auto found =
                std::find_if(category->arms.begin(), category->arms.end(),
                             [percentage](const Arm &entry) { return entry.percentage == percentage; });
            arm = found != category->arms.end() ? *found : arm;
        }
        const double successes = gamma(arm.alpha);
        const double failures = gamma(arm.beta);
        // A deeper markdown must sell proportionally better to win: the draw is weighed by the
        // share of the price it keeps.
        const double value = successes / (successes + failures) * (1.0 - percentage / 100.0);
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
    return found != _state.end() ? &*found : nullptr;
}

// Marsaglia and Tsang's method, with Box–Muller normals; a shape below 1 is boosted by one and
// scaled back.
double PromoBandit::gamma(double shape)
{
    if (!(shape >= 1.0)) {
        if (!(shape > 0.0)) {
            return 0.0;
        }
        const double boosted = gamma(shape + 1.0);
        return boosted * std::pow(_random.next(), 1.0 / shape);
    }
    const double d = shape - 1.0 / 3.0;
    const double c = 1.0 / std::sqrt(9.0 * d);
    while (true) {
        double z = 0.0;
        double v = 0.0;
        do {
            const double u1 = std::max(_random.next(), 1e-12);
            const double u2 = _random.next();
            z = std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
            v = 1.0 + c * z;
        } while (v <= 0.0);
        v = v * v * v;
        const double u = _random.next();
        if (u < 1.0 - 0.0331 * z * z * z * z || std::log(u) < 0.5 * z * z + d * (1.0 - v + std::log(v))) {
            return d * v;
        }
    }
}
