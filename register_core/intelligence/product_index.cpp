/*
 * Puts a tagged product number into the first empty slot, probing linearly with wraparound.
 */
#include "intelligence/product_index.h"

void ProductIndex::place(std::size_t hash, std::uint32_t index)
{
    const std::size_t mask = _slots.size() - 1;
    std::size_t at = hash & mask;
    while (_slots[at].number != 0) {
        at = (at + 1) & mask;
    }
    _slots[at] = Slot{tagOf(hash), index + 1};
}
