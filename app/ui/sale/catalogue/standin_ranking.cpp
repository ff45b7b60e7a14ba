/*
 * Orders products by how often they sold and remembers the last result. rank returns the stored
 * list while its key is equal; otherwise it scores each distinct id once and sorts pairs of count
 * and index. The cart is part of the key but does not influence the scores.
 */
#include "ui/sale/catalogue/standin_ranking.h"

#include <algorithm>

StandInRanking::StandInRanking(SoldCount soldCount, Now now)
    : _soldCount(std::move(soldCount))
    , _now(std::move(now))
{
}

std::vector<Product> StandInRanking::rank(const std::vector<Product> &candidates,
                                          const QStringList &cartProductIds)
{
    QStringList cart = cartProductIds;
    cart.sort();
    cart.removeDuplicates();
    Key key{.catalogueVersion = _catalogueVersion,
            .cart = cart,
            .hour = _now().toSecsSinceEpoch() / 3600,
            .candidateCount = candidates.size(),
            .firstId = candidates.empty() ? QString() : candidates.front().id,
            .lastId = candidates.empty() ? QString() : candidates.back().id};
    if (_key && *_key == key) {
        return _ranked;
    }
    ++_computations;
    std::vector<std::pair<int, std::size_t>> order;
    order.reserve(candidates.size());
    QSet<QString> seen;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (seen.contains(candidates[i].id)) {
            continue;
        }
        seen.insert(candidates[i].id);
        // Without a count function every score is 0, and the candidates keep their order.
        order.emplace_back(_soldCount ? _soldCount(candidates[i].id) : 0, i);
    }
    // Stability keeps ties in candidate order: counts 2, 5, 2 for A, B, C give B, A, C.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto &a, const auto &b) { return a.first > b.first; });
    _ranked.clear();
    _ranked.reserve(order.size());
    for (const auto &[score, index] : order) {
        _ranked.push_back(candidates[index]);
    }
    _key = std::move(key);
    return _ranked;
}
