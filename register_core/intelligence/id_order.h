#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

// A number per product that sorts as its id does: a sale's products are put in id order, once per
// sale learned, by comparing numbers instead of texts that share most of their characters. A new
// product takes a number between its neighbours'; when none is free, all are numbered again.
class IdOrder final
{
public:
    // Numbers the next product, index `size()`; `idOf(index)` is the id of a product already added
    // or of the one being added.
    template <typename IdOf> void add(IdOf idOf)
    {
        const auto index = static_cast<std::uint32_t>(_labels.size());
        const std::string_view id = idOf(index);
        const auto place = std::lower_bound(
            _byId.begin(), _byId.end(), id,
            [&](std::uint32_t held, std::string_view sought) { return idOf(held) < sought; });
        const auto position = static_cast<std::size_t>(place - _byId.begin());
        _byId.insert(place, index);
        _labels.push_back(0);
        // Bounds no product holds: 0 below the first, the largest number above the last.
        const std::uint64_t below = position == 0 ? 0 : _labels[_byId[position - 1]];
        const std::uint64_t above = position + 1 == _byId.size() ? std::numeric_limits<std::uint64_t>::max()
                                                                 : _labels[_byId[position + 1]];
        if (above - below < 2) {
            renumber();
        } else {
            _labels[index] = below + (above - below) / 2;
        }
    }

    std::uint64_t labelOf(std::uint32_t index) const { return _labels[index]; }
    const std::uint64_t *labelAddress(std::uint32_t index) const { return &_labels[index]; }
    std::size_t size() const { return _labels.size(); }

private:
    void renumber();

    // Product indexes in the order of their ids.
    std::vector<std::uint32_t> _byId;
    // By product index.
    std::vector<std::uint64_t> _labels;
};
