/*
 * Stores a new pair once and threads that one link into two chains, so both product indexes must
 * already have been given a chain by `addProduct` before `append` runs.
 */
#include "intelligence/pair_chains.h"

void PairChains::append(std::uint64_t key)
{
    _links.push_back({key, 0, 0});
    const auto number = static_cast<std::uint32_t>(_links.size());
    link(lowOf(key), number);
    link(static_cast<std::uint32_t>(key & 0xFFFFFFFFU), number);
}

void PairChains::link(std::uint32_t product, std::uint32_t number)
{
    Chain &chain = _chains[product];
    if (chain.last == 0) {
        chain.first = number;
    } else {
        Link &last = _links[chain.last - 1];
        (lowOf(last.key) == product ? last.nextOfLow : last.nextOfHigh) = number;
    }
    chain.last = number;
}
