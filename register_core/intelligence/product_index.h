#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// Product ids to the dense indexes the demand model gives them, as hash tags in one flat array; the
// ids themselves stay in the model's records and are read only to confirm a match. A map node per
// product cost a chain of cache misses on every line of every sale learned.
class ProductIndex final
{
public:
    static std::size_t hashOf(std::string_view id) { return std::hash<std::string_view>{}(id); }

    // Asks the processor for the slot where an id of this hash is looked for first, so that the
    // lines of a sale are looked up together.
    void prefetch(std::size_t hash) const
    {
        if (!_slots.empty()) {
            __builtin_prefetch(&_slots[hash & (_slots.size() - 1)]);
        }
    }

    // `idOf(index)` is the id of a product already indexed.
    template <typename IdOf>
    std::optional<std::uint32_t> find(std::string_view id, std::size_t hash, IdOf idOf) const
    {
        if (_slots.empty()) {
            return std::nullopt;
        }
        const std::size_t mask = _slots.size() - 1;
        const std::uint32_t tag = tagOf(hash);
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot &slot = _slots[at];
            if (slot.number == 0) {
                return std::nullopt;
            }
            if (slot.tag == tag && idOf(slot.number - 1) == id) {
                return slot.number - 1;
            }
        }
    }

    // Indexes the next product, whose id is not indexed yet, under the next index: `size()`.
    template <typename IdOf> void add(std::size_t hash, IdOf idOf)
    {
        // At most half full, so that probes stay short.
        if (2 * (_count + 1) > _slots.size()) {
            _slots.assign(std::max<std::size_t>(initialSlots, 2 * _slots.size()), Slot{});
            for (std::uint32_t index = 0; index < _count; ++index) {
                place(hashOf(idOf(index)), index);
            }
        }
        place(hash, _count);
        ++_count;
    }

    std::uint32_t size() const { return _count; }

private:
    static constexpr std::size_t initialSlots = 256;

    // Slot numbers count from 1, so that 0 marks an empty slot.
    struct Slot
    {
        std::uint32_t tag = 0;
        std::uint32_t number = 0;
    };

    static std::uint32_t tagOf(std::size_t hash) { return static_cast<std::uint32_t>(hash >> 32U); }
    void place(std::size_t hash, std::uint32_t index);

    std::vector<Slot> _slots;
    std::uint32_t _count = 0;
};
