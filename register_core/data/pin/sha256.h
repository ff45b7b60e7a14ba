#pragma once

#include <QString>

#include <array>
#include <cstdint>

// The SHA-256 compression (FIPS 180-4) on whole 64-byte blocks held as 16 big-endian words. The PIN
// code calls it directly so that HMAC and PBKDF2 never buffer or re-pad their single-block inputs.
using Sha256State = std::array<std::uint32_t, 8>;
using Sha256Block = std::array<std::uint32_t, 16>;

inline constexpr Sha256State sha256InitialState{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Uses the processor's SHA instructions when it has them, the portable rounds otherwise.
void sha256Compress(Sha256State &state, const Sha256Block &block);

// The two implementations behind sha256Compress, open so that tests hold each against the other.
void sha256CompressPortable(Sha256State &state, const Sha256Block &block);
bool sha256HasAcceleration();
void sha256CompressAccelerated(Sha256State &state, const Sha256Block &block);

// The digest of the text's UTF-8 bytes as 64 lower-case hexadecimal digits.
QString sha256HexSync(const QString &text);
