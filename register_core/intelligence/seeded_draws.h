#pragma once

#include <cstdint>

// The published Mulberry32 generator: small, fast and the same sequence on every machine.
class Mulberry32 final
{
public:
    explicit Mulberry32(std::uint32_t seed)
        : _state(seed)
    {
    }
    // A number in [0, 1).
    double next();

private:
    std::uint32_t _state;
};

// A gamma variate of `shape` drawn from `random`; 0 for a shape that is not positive.
double gammaDraw(Mulberry32 &random, double shape);
// A Beta(shapeFor, shapeAgainst) variate: the share of the first of two gamma draws, taken in that order.
double betaDraw(Mulberry32 &random, double shapeFor, double shapeAgainst);
