#include "intelligence/id_order.h"

void IdOrder::renumber()
{
    // Evenly spaced, strictly between the bounds 0 and the largest number.
    const std::uint64_t spacing = std::numeric_limits<std::uint64_t>::max() / (_byId.size() + 1);
    for (std::size_t position = 0; position < _byId.size(); ++position) {
        _labels[_byId[position]] = spacing * (position + 1);
    }
}
