/*
 * Ranks products through an order function handed in, and remembers the last result. rank builds a
 * key from the catalogue version, the cart, the hour and the candidate list, and answers from the
 * stored list while that key is equal; otherwise it drops repeated ids and asks orderOf for the
 * sequence. orderOf falls back to the given order when the function is absent, throws a standard
 * exception or leaves products out.
 */
#include "ui/sale/catalogue/quick_list_ranking.h"

#include <QLoggingCategory>

#include <numeric>

Q_LOGGING_CATEGORY(quickListLog, "lumaro.sale.quicklist")

QuickListRanking::QuickListRanking(Order order, Now now)
    : _order(std::move(order))
    , _now(std::move(now))
{
}

std::vector<Product> QuickListRanking::rank(const std::vector<Product> &candidates,
                                            const QStringList &cartProductIds)
{
    // Sorted and without repeats, the same products added in another sequence give the same key;
    // the order function still receives the cart as it came.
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
    std::vector<const Product *> distinct;
    // Pointers avoid copying products before their order is known; they stay valid because
    // candidates outlives the call.
    distinct.reserve(candidates.size());
    QStringList ids;
    QSet<QString> seen;
    for (const Product &candidate : candidates) {
        if (!seen.contains(candidate.id)) {
            seen.insert(candidate.id);
            distinct.push_back(&candidate);
            ids.push_back(candidate.id);
        }
    }
    _ranked.clear();
    _ranked.reserve(distinct.size());
    // The indices count positions in ids and distinct, which are filled in step, not in
    // candidates.
    for (const std::size_t index : orderOf(ids, cartProductIds)) {
        _ranked.push_back(*distinct[index]);
    }
    _key = std::move(key);
    return _ranked;
}

std::vector<std::size_t> QuickListRanking::orderOf(const QStringList &candidateIds,
                                                   const QStringList &cart) const
{
    const auto count = static_cast<std::size_t>(candidateIds.size());
    std::vector<std::size_t> given(count);
    std::iota(given.begin(), given.end(), std::size_t{0});
    if (!_order) {
        return given;
    }
    try {
        std::vector<std::size_t> order = _order(candidateIds, cart);
        // Every candidate exactly once, or the order is not to be trusted.
        std::vector<bool> placed(count, false);
        bool whole = order.size() == count;
        for (const std::size_t index : order) {
            // The range test comes before placed[index], so a bad index is never looked up. With
            // three candidates, {0, 2, 2} fails at the second 2, and whole stays false from there
            // on.
            whole = whole && index < count && !placed[index];
            if (whole) {
                placed[index] = true;
            }
        }
        if (whole) {
            return order;
        }
        qCWarning(quickListLog)
            << "la clasificación de la lista rápida no cubre los productos; se deja su orden";
    } catch (const std::exception &error) {
        // Ranking is a courtesy: the sale goes on with the products in their own order.
        qCWarning(quickListLog) << "no se pudo clasificar la lista rápida:" << error.what();
    }
    return given;
}
