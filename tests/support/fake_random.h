#pragma once

#include "domain/base/random_source.h"

#include <cstdint>

// The same bytes on every run for the same seed (xorshift), so identifiers in tests are repeatable.
class FakeRandom final : public RandomSource
{
public:
    explicit FakeRandom(std::uint64_t seed = 0x2545F4914F6CDD1DULL)
        : _state(seed == 0 ? 1 : seed)
    {
    }

    void fill(unsigned char *data, std::size_t size) override
    {
        for (std::size_t index = 0; index < size; ++index) {
            _state ^= _state << 13;
            _state ^= _state >> 7;
            _state ^= _state << 17;
            data[index] = static_cast<unsigned char>(_state >> 24);
        }
        _filled += size;
    }

    // How many bytes have been handed out, for tests that check randomness was drawn.
    std::size_t bytesFilled() const { return _filled; }

private:
    std::uint64_t _state;
    std::size_t _filled = 0;
};
