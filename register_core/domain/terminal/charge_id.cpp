#include "domain/terminal/charge_id.h"

#include "domain/base/random_source.h"

#include <array>

namespace {

constexpr char chargeIdAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr int chargeIdTimeCharacters = 10;
constexpr int chargeIdRandomCharacters = 16;

} // namespace

QString generateChargeId(RandomSource &random, Timestamp at)
{
    const qint64 millis = at.micros() >= 0 ? at.micros() / 1000 : 0;
    // Only the lowest 50 bits of the time fit in ten characters.
    quint64 time = static_cast<quint64>(millis) & ((quint64{1} << 50) - 1);
    QString id(chargeIdTimeCharacters + chargeIdRandomCharacters, QLatin1Char('0'));
    for (int index = chargeIdTimeCharacters - 1; index >= 0; --index) {
        id[index] = QLatin1Char(chargeIdAlphabet[time & 31u]);
        time >>= 5;
    }
    std::array<unsigned char, chargeIdRandomCharacters> bytes{};
    random.fill(bytes.data(), bytes.size());
    // 256 is a multiple of 32, so the low five bits of a byte are uniform over the alphabet.
    for (int index = 0; index < chargeIdRandomCharacters; ++index) {
        id[chargeIdTimeCharacters + index] = QLatin1Char(chargeIdAlphabet[bytes[index] & 31u]);
    }
    return id;
}
