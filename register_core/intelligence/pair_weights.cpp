#include "intelligence/pair_weights.h"

#include <bit>

namespace {

constexpr std::size_t initialSlots = 1024;

} // namespace

std::size_t PairWeights::homeOf(std::uint64_t key) const
{
    // Fibonacci hashing: the top bits of the product depend on every bit of the key, so both packed
    // indexes spread the pairs over the table (middle bits saw only the lowest bits of one index,
    // and pairs of products 512 apart shared a home slot).
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> _homeShift);
}

std::size_t PairWeights::slotOf(std::uint64_t key) const
{
    const std::size_t mask = _slots.size() - 1;
    std::size_t slot = homeOf(key);
    while (_slots[slot].key != 0 && _slots[slot].key != key) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

void PairWeights::addToAll(std::span<const std::uint64_t> keys, double weight,
                           std::vector<std::uint64_t> &created)
{
    reserveFor(keys.size());
    // The table is far larger than the caches: asking for every pair's home slot first lets the
    // processor fetch them all at once, without waiting for one before asking for the next; the
    // probes that follow then find them in the cache.
    _homes.resize(keys.size());
    for (std::size_t at = 0; at < keys.size(); ++at) {
        _homes[at] = homeOf(keys[at]);
        __builtin_prefetch(&_slots[_homes[at]], 1);
    }
    for (std::size_t at = 0; at < keys.size(); ++at) {
        // A key never moves once stored (nothing is removed, and the table grew beforehand).
        Slot &slot = _slots[_slots[_homes[at]].key == keys[at] ? _homes[at] : slotOf(keys[at])];
        if (slot.key == 0) {
            slot.key = keys[at];
            ++_used;
            created.push_back(keys[at]);
        }
        slot.weight += weight;
    }
}

double PairWeights::weightOf(std::uint64_t key) const
{
    if (_slots.empty()) {
        return 0.0;
    }
    return _slots[slotOf(key)].weight;
}

void PairWeights::weightsOf(std::span<const std::uint64_t> keys, std::vector<double> &weights) const
{
    weights.assign(keys.size(), 0.0);
    if (_slots.empty()) {
        return;
    }
    std::vector<std::size_t> homes(keys.size());
    for (std::size_t at = 0; at < keys.size(); ++at) {
        homes[at] = homeOf(keys[at]);
        weights[at] = _slots[homes[at]].weight;
    }
    for (std::size_t at = 0; at < keys.size(); ++at) {
        if (_slots[homes[at]].key != keys[at]) {
            weights[at] = _slots[slotOf(keys[at])].weight;
        }
    }
}

void PairWeights::reserveFor(std::size_t more)
{
    // At most half full, so that probes stay short.
    std::size_t size = _slots.empty() ? initialSlots : _slots.size();
    while (2 * (_used + more) > size) {
        size *= 2;
    }
    if (size == _slots.size()) {
        return;
    }
    std::vector<Slot> old = std::move(_slots);
    _slots.assign(size, Slot{});
    _homeShift = 64U - static_cast<unsigned>(std::countr_zero(size));
    for (const Slot &slot : old) {
        if (slot.key != 0) {
            _slots[slotOf(slot.key)] = slot;
        }
    }
}
