#include "domain/base/ulid.h"

#include "domain/base/clock.h"
#include "domain/base/random_source.h"

#include <QCryptographicHash>

#include <algorithm>
#include <array>

namespace {

constexpr char alphabet[] = "0123456789abcdefghjkmnpqrstvwxyz";
constexpr int timeCharacters = 10;
constexpr int randomBytes = 10;
constexpr int randomCharacters = 16;

} // namespace

UlidGenerator::UlidGenerator(const Clock &clock, RandomSource &random)
    : _clock(clock)
    , _random(random)
{
}

QString UlidGenerator::next()
{
    if (_drawn) {
        // Past the highest value it wraps to zero: 2^80 ids of one generator never come round again.
        if (++_low == 0) {
            ++_high;
        }
    } else {
        std::array<unsigned char, randomBytes> bytes{};
        _random.fill(bytes.data(), bytes.size());
        _high = static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
        for (int index = 2; index < randomBytes; ++index) {
            _low = (_low << 8) | bytes[index];
        }
        _drawn = true;
    }

    const qint64 micros = _clock.now().micros();
    const qint64 millis = micros >= 0 ? micros / 1000 : 0;
    // Only 48 bits of time fit; the top two bits of the first character stay zero.
    quint64 time = static_cast<quint64>(millis) & 0xFFFFFFFFFFFFull;

    std::array<QChar, timeCharacters + randomCharacters> id{};
    for (int index = timeCharacters - 1; index >= 0; --index) {
        id[index] = QLatin1Char(alphabet[time & 31u]);
        time >>= 5;
    }
    // 80 bits become 16 characters of 5 bits each, most significant first: the low 64 bits fill the
    // last 12 characters and 4 bits of the one before, whose top bit is the lowest of the high 16.
    std::uint64_t low = _low;
    for (int index = timeCharacters + randomCharacters - 1; index >= timeCharacters + 4; --index) {
        id[index] = QLatin1Char(alphabet[low & 31u]);
        low >>= 5;
    }
    id[timeCharacters + 3] = QLatin1Char(alphabet[(low & 15u) | ((_high & 1u) << 4)]);
    std::uint32_t high = _high >> 1u;
    for (int index = timeCharacters + 2; index >= timeCharacters; --index) {
        id[index] = QLatin1Char(alphabet[high & 31u]);
        high >>= 5;
    }
    return QString(id.data(), static_cast<qsizetype>(id.size()));
}

QString derivedUlid(const QString &from, int part)
{
    const QByteArray hash = QCryptographicHash::hash(
        (from + QLatin1Char('/') + QString::number(part)).toUtf8(), QCryptographicHash::Sha256);
    const QString lower = from.toLower();
    const bool isUlid = lower.size() == timeCharacters + randomCharacters
                        && std::all_of(lower.begin(), lower.end(), [](QChar character) {
                               return QLatin1String(alphabet).contains(character);
                           });
    QString id = isUlid ? lower.left(timeCharacters) : QString();
    // Five bits of the hash a character, for the time too when `from` gives none.
    const int characters = timeCharacters + randomCharacters - static_cast<int>(id.size());
    quint64 bits = 0;
    int held = 0;
    int byte = 0;
    for (int index = 0; index < characters; ++index) {
        if (held < 5) {
            bits = (bits << 8) | static_cast<unsigned char>(hash.at(byte++));
            held += 8;
        }
        held -= 5;
        id += QLatin1Char(alphabet[(bits >> held) & 31u]);
    }
    return id;
}
