#include "domain/base/ulid.h"

#include "domain/base/clock.h"
#include "domain/base/random_source.h"

#include <array>

namespace {

constexpr char alphabet[] = "0123456789abcdefghjkmnpqrstvwxyz";
constexpr int timeCharacters = 10;
constexpr int randomBytes = 10;

} // namespace

UlidGenerator::UlidGenerator(const Clock &clock, RandomSource &random)
    : _clock(clock)
    , _random(random)
{
}

QString UlidGenerator::next()
{
    const qint64 micros = _clock.now().micros();
    const qint64 millis = micros >= 0 ? micros / 1000 : 0;
    // Only 48 bits of time fit; the top two bits of the first character stay zero.
    quint64 time = static_cast<quint64>(millis) & 0xFFFFFFFFFFFFull;

    QString id(26, QLatin1Char('0'));
    for (int index = timeCharacters - 1; index >= 0; --index) {
        id[index] = QLatin1Char(alphabet[time & 31u]);
        time >>= 5;
    }

    std::array<unsigned char, randomBytes> bytes{};
    _random.fill(bytes.data(), bytes.size());
    // 80 bits become 16 characters of 5 bits each, most significant first.
    int bitBuffer = 0;
    int bitCount = 0;
    int position = timeCharacters;
    for (const unsigned char byte : bytes) {
        bitBuffer = (bitBuffer << 8) | byte;
        bitCount += 8;
        while (bitCount >= 5) {
            bitCount -= 5;
            id[position++] = QLatin1Char(alphabet[(bitBuffer >> bitCount) & 31]);
        }
        bitBuffer &= (1 << bitCount) - 1;
    }
    return id;
}
