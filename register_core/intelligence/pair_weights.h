#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Weighted counts of product pairs, keyed by the two product indexes packed in 64 bits (never 0:
// a pair holds two different products). An open-addressing table in one flat array: a 30-product
// sale touches 435 pairs, and a node per pair cost a cache miss and an allocation each.
class PairWeights final
{
public:
    // Adds `weight` to every pair of `keys` (all different) and appends the pairs met for the first
    // time to `created`, in the order of `keys`.
    void addToAll(std::span<const std::uint64_t> keys, double weight, std::vector<std::uint64_t> &created);
    // 0 for a pair never met.
    double weightOf(std::uint64_t key) const;
    // The weights of `keys`, in their order, into `weights`: all of a product's pairs are read at
    // once, their home slots fetched together as `addToAll` does.
    void weightsOf(std::span<const std::uint64_t> keys, std::vector<double> &weights) const;
    // Makes room for `more` pairs beyond those held, so that meeting them grows the table at most once.
    void reserveFor(std::size_t more);

private:
    struct Slot
    {
        std::uint64_t key = 0;
        double weight = 0.0;
    };

    std::size_t homeOf(std::uint64_t key) const;
    std::size_t slotOf(std::uint64_t key) const;

    std::vector<Slot> _slots;
    // 64 less the bits of the table's size (a power of two).
    unsigned _homeShift = 64;
    std::size_t _used = 0;
    std::vector<std::size_t> _homes;
};
