/*
 * Builds a 64-bit word from eight random bytes, first byte highest, and scales it to a fraction or
 * a bounded whole number.
 */
#include "sync_random.h"

#include "domain/base/random_source.h"

#include <cstdint>

namespace {

std::uint64_t randomWord(RandomSource &random)
{
    unsigned char bytes[8];
    random.fill(bytes, sizeof bytes);
    std::uint64_t word = 0;
    for (unsigned char byte : bytes) {
        word = (word << 8) | byte;
    }
    return word;
}

} // namespace

double unitRandom(RandomSource &random)
{
    // Dropping 11 bits leaves 53, which a double holds exactly, so the largest result is 1 - 2^-53
    // and rounding cannot reach 1.
    return static_cast<double>(randomWord(random) >> 11) * 0x1.0p-53;
}

qint64 randomUpTo(RandomSource &random, qint64 max)
{
    if (max <= 0) {
        return 0;
    }
    // Adding 1 after the cast to unsigned keeps the largest qint64 from overflowing.
    return static_cast<qint64>(randomWord(random) % (static_cast<std::uint64_t>(max) + 1));
}
