/*
 * Scores each candidate as its ticket weight, scaled to now, times its hour and weekday factors,
 * then adjusts it for the cart through the model's pairwise lift. Results are sorted by score and
 * then divided by the total, which turns scores into shares. The model and the zone are held by
 * reference, so both must outlive the ranker.
 */
#include "intelligence/product_ranker.h"

#include "intelligence/demand_model.h"

#include <algorithm>

namespace {

constexpr double maxLift = 4.0;
constexpr double alreadyInCart = 0.35;

} // namespace

ProductRanker::ProductRanker(const DemandModel &model, const LocalTimeZone &zone)
    : _model(model)
    , _zone(zone)
{
}

std::vector<RankedProduct> ProductRanker::rank(const std::vector<std::string> &candidates,
                                               const std::vector<std::string> &cart, SiInstant now) const
{
    const LocalReading local = readLocal(now, _zone);
    const double scale = _model.scaleAt(now);
    // Views into `cart`, sorted for the binary search below; duplicates go, so that each other
    // product is asked for its lift once.
    std::vector<std::string_view> inCart(cart.begin(), cart.end());
    std::sort(inCart.begin(), inCart.end());
    inCart.erase(std::unique(inCart.begin(), inCart.end()), inCart.end());

    std::vector<RankedProduct> ranked;
    ranked.reserve(candidates.size());
    double total = 0.0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::string &id = candidates[i];
        const ProductDemand *demand = _model.product(id);
        double score = 0.0;
        if (demand != nullptr) {
            const double base = demand->tickets * scale;
            const double hour =
                DemandModel::profileFactor(std::span<const double>(demand->hourUnits), _model.hourWeights(),
                                           local.hour, ProfileSmoothing::neighbours);
            const double weekday =
                DemandModel::profileFactor(std::span<const double>(demand->weekdayUnits),
                                           _model.weekdayWeights(), local.weekday, ProfileSmoothing::none);
            score = hour * base * weekday;
            if (!inCart.empty() && base > 0.0) {
                // Starting at 1 and keeping the strongest partner means a weak pairing cannot
                // lower a score.
                double lift = 1.0;
                for (const std::string_view other : inCart) {
                    if (other != id) {
                        lift = std::max(lift, _model.lift(id, other));
                    }
                }
                score *= std::min(lift, maxLift);
                // With a lift of 2, a candidate scoring 10 rises to 20 and, being in the cart,
                // drops to 7.
                if (std::binary_search(inCart.begin(), inCart.end(), std::string_view(id))) {
                    score *= alreadyInCart;
                }
            }
        }
        total += score;
        ranked.push_back({id, score, i});
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const RankedProduct &a, const RankedProduct &b) { return a.score > b.score; });
    for (RankedProduct &product : ranked) {
        product.score = total > 0.0 ? product.score / total : 0.0;
    }
    return ranked;
}
