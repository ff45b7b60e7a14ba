#pragma once

#include <cstdint>
#include <vector>

// Each product's pairs in the order they were first met, chained through one flat array of links
// (pair keys pack the two product indexes, the lower 32 bits one, the upper the other). A vector per
// product grew, and copied itself, on the sale's road whenever a product met new partners.
class PairChains final
{
public:
    void addProduct() { _chains.emplace_back(); }
    // Appends a pair met for the first time to the chains of both its products.
    void append(std::uint64_t key);
    // Asks the processor for the product's last link, which the next pair appended to its chain
    // rewrites: a sale meeting new partners appends to the chains of all its products.
    void prefetchTail(std::uint32_t product) const
    {
        const std::uint32_t last = _chains[product].last;
        if (last != 0) {
            __builtin_prefetch(&_links[last - 1], 1);
        }
    }

    template <typename Visit> void forEachOf(std::uint32_t product, Visit visit) const
    {
        for (std::uint32_t link = _chains[product].first; link != 0;) {
            const Link &at = _links[link - 1];
            visit(at.key);
            link = lowOf(at.key) == product ? at.nextOfLow : at.nextOfHigh;
        }
    }

private:
    // Link numbers count from 1, so that 0 ends a chain.
    struct Link
    {
        std::uint64_t key = 0;
        std::uint32_t nextOfLow = 0;
        std::uint32_t nextOfHigh = 0;
    };
    struct Chain
    {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
    };

    static std::uint32_t lowOf(std::uint64_t key) { return static_cast<std::uint32_t>(key >> 32U); }
    void link(std::uint32_t product, std::uint32_t number);

    std::vector<Link> _links;
    std::vector<Chain> _chains;
};
