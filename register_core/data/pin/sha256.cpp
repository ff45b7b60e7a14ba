#include "sha256.h"

#include <QByteArray>

#include <bit>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define LUMARO_SHA256_X86 1
#else
#define LUMARO_SHA256_X86 0
#endif

namespace {

constexpr std::array<std::uint32_t, 64> roundConstants{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// One round with the eight working variables passed in rotated roles, so the caller never shuffles
// them: only d and h change.
inline void sha256Round(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t &d, std::uint32_t e,
                        std::uint32_t f, std::uint32_t g, std::uint32_t &h, std::uint32_t constantPlusWord)
{
    const std::uint32_t sum1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
    const std::uint32_t choose = (e & f) ^ (~e & g);
    const std::uint32_t temp1 = h + sum1 + choose + constantPlusWord;
    const std::uint32_t sum0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
    const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    d += temp1;
    h = temp1 + sum0 + majority;
}

inline std::uint32_t readBigEndian(const unsigned char *bytes)
{
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8)
           | std::uint32_t{bytes[3]};
}

} // namespace

void sha256CompressPortable(Sha256State &state, const Sha256Block &block)
{
    std::array<std::uint32_t, 64> schedule;
    for (std::size_t index = 0; index < 16; ++index) {
        schedule[index] = block[index];
    }
    for (std::size_t index = 16; index < 64; ++index) {
        const std::uint32_t early = schedule[index - 15];
        const std::uint32_t late = schedule[index - 2];
        const std::uint32_t sigma0 = std::rotr(early, 7) ^ std::rotr(early, 18) ^ (early >> 3);
        const std::uint32_t sigma1 = std::rotr(late, 17) ^ std::rotr(late, 19) ^ (late >> 10);
        schedule[index] = schedule[index - 16] + sigma0 + schedule[index - 7] + sigma1;
    }

    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (std::size_t index = 0; index < 64; index += 8) {
        sha256Round(a, b, c, d, e, f, g, h, roundConstants[index] + schedule[index]);
        sha256Round(h, a, b, c, d, e, f, g, roundConstants[index + 1] + schedule[index + 1]);
        sha256Round(g, h, a, b, c, d, e, f, roundConstants[index + 2] + schedule[index + 2]);
        sha256Round(f, g, h, a, b, c, d, e, roundConstants[index + 3] + schedule[index + 3]);
        sha256Round(e, f, g, h, a, b, c, d, roundConstants[index + 4] + schedule[index + 4]);
        sha256Round(d, e, f, g, h, a, b, c, roundConstants[index + 5] + schedule[index + 5]);
        sha256Round(c, d, e, f, g, h, a, b, roundConstants[index + 6] + schedule[index + 6]);
        sha256Round(b, c, d, e, f, g, h, a, roundConstants[index + 7] + schedule[index + 7]);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

#if LUMARO_SHA256_X86

bool sha256HasAcceleration()
{
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    const bool hasSha = __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & bit_SHA) != 0;
    const bool hasSse41 = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_SSE4_1) != 0;
    return hasSha && hasSse41;
}

// The instructions work on the state split as ABEF and CDGH; the message words are already host
// integers, so they load without a byte shuffle.
__attribute__((target("sha,sse4.1"))) void sha256CompressAccelerated(Sha256State &state,
                                                                     const Sha256Block &block)
{
    const auto *stateWords = reinterpret_cast<const __m128i *>(state.data());
    const __m128i dcba = _mm_shuffle_epi32(_mm_loadu_si128(stateWords), 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(stateWords + 1), 0x1B);
    const __m128i abefStart = _mm_alignr_epi8(dcba, efgh, 8);
    const __m128i cdghStart = _mm_blend_epi16(efgh, dcba, 0xF0);

    const auto *blockWords = reinterpret_cast<const __m128i *>(block.data());
    __m128i schedule[16];
    for (std::size_t group = 0; group < 4; ++group) {
        schedule[group] = _mm_loadu_si128(blockWords + group);
    }
    for (std::size_t group = 4; group < 16; ++group) {
        const __m128i partial = _mm_sha256msg1_epu32(schedule[group - 4], schedule[group - 3]);
        const __m128i withMiddle =
            _mm_add_epi32(partial, _mm_alignr_epi8(schedule[group - 1], schedule[group - 2], 4));
        schedule[group] = _mm_sha256msg2_epu32(withMiddle, schedule[group - 1]);
    }

    __m128i abef = abefStart;
    __m128i cdgh = cdghStart;
    const auto *constants = reinterpret_cast<const __m128i *>(roundConstants.data());
    for (std::size_t group = 0; group < 16; ++group) {
        __m128i message = _mm_add_epi32(schedule[group], _mm_loadu_si128(constants + group));
        cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
        message = _mm_shuffle_epi32(message, 0x0E);
        abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
    }
    abef = _mm_add_epi32(abef, abefStart);
    cdgh = _mm_add_epi32(cdgh, cdghStart);

    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    auto *output = reinterpret_cast<__m128i *>(state.data());
    _mm_storeu_si128(output, _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(output + 1, _mm_alignr_epi8(dchg, feba, 8));
}

#else

bool sha256HasAcceleration()
{
    return false;
}

void sha256CompressAccelerated(Sha256State &state, const Sha256Block &block)
{
    sha256CompressPortable(state, block);
}

#endif

void sha256Compress(Sha256State &state, const Sha256Block &block)
{
    static const auto compress = sha256HasAcceleration() ? sha256CompressAccelerated : sha256CompressPortable;
    compress(state, block);
}

QString sha256HexSync(const QString &text)
{
    QByteArray message = text.toUtf8();
    const auto bitLength = static_cast<std::uint64_t>(message.size()) * 8;
    message.append(char(0x80));
    while (message.size() % 64 != 56) {
        message.append('\0');
    }
    for (int shift = 56; shift >= 0; shift -= 8) {
        message.append(static_cast<char>((bitLength >> shift) & 0xff));
    }

    Sha256State state = sha256InitialState;
    const auto *bytes = reinterpret_cast<const unsigned char *>(message.constData());
    for (qsizetype offset = 0; offset < message.size(); offset += 64) {
        Sha256Block block;
        for (std::size_t word = 0; word < 16; ++word) {
            block[word] = readBigEndian(bytes + offset + static_cast<qsizetype>(word * 4));
        }
        sha256Compress(state, block);
    }

    QString hex;
    hex.reserve(64);
    for (std::uint32_t word : state) {
        hex += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    }
    return hex;
}
