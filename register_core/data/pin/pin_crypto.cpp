#include "pin_crypto.h"

#include "data/pin/sha256.h"
#include "domain/errors.h"

#include <cstring>

namespace {

struct HmacKeyStates
{
    Sha256State inner;
    Sha256State outer;
};

// Bit length of an HMAC inner or outer input: one 64-byte key block plus the message.
constexpr std::uint32_t bitLengthAfterKeyBlock(qsizetype messageBytes)
{
    return static_cast<std::uint32_t>((64 + messageBytes) * 8);
}

void requireKey(const QByteArray &key)
{
    if (key.size() > hmacMaxKeyBytes) {
        throw ArgumentError(QStringLiteral("llave de más de 64 bytes"));
    }
}

HmacKeyStates keyStatesOf(const QByteArray &key)
{
    requireKey(key);
    std::array<unsigned char, 64> padded{};
    std::memcpy(padded.data(), key.constData(), static_cast<std::size_t>(key.size()));

    Sha256Block innerBlock;
    Sha256Block outerBlock;
    for (std::size_t word = 0; word < 16; ++word) {
        std::uint32_t value = 0;
        for (std::size_t byte = 0; byte < 4; ++byte) {
            value = (value << 8) | padded[word * 4 + byte];
        }
        innerBlock[word] = value ^ 0x36363636u;
        outerBlock[word] = value ^ 0x5c5c5c5cu;
    }
    HmacKeyStates states{sha256InitialState, sha256InitialState};
    sha256Compress(states.inner, innerBlock);
    sha256Compress(states.outer, outerBlock);
    return states;
}

// The last block of a message of at most 55 bytes: the bytes, 0x80, zeros, the bit length.
Sha256Block finalBlockOf(const QByteArray &message)
{
    std::array<unsigned char, 64> bytes{};
    std::memcpy(bytes.data(), message.constData(), static_cast<std::size_t>(message.size()));
    bytes[static_cast<std::size_t>(message.size())] = 0x80;

    Sha256Block block;
    for (std::size_t word = 0; word < 16; ++word) {
        block[word] = (std::uint32_t{bytes[word * 4]} << 24) | (std::uint32_t{bytes[word * 4 + 1]} << 16)
                      | (std::uint32_t{bytes[word * 4 + 2]} << 8) | std::uint32_t{bytes[word * 4 + 3]};
    }
    block[15] = bitLengthAfterKeyBlock(message.size());
    return block;
}

// A block whose message is a 32-byte digest: the layout of every PBKDF2 iteration after the first
// and of every outer hash. Words 8 to 15 never change, so only the first eight are rewritten.
Sha256Block digestBlockTemplate()
{
    Sha256Block block{};
    block[8] = 0x80000000u;
    block[15] = bitLengthAfterKeyBlock(32);
    return block;
}

// HMAC of an inner message already laid out as its final block; `digestBlock` is scratch whose
// last eight words keep the digest block's padding.
void macInto(const HmacKeyStates &states, const Sha256Block &innerBlock, Sha256Block &digestBlock,
             Sha256State &mac)
{
    Sha256State inner = states.inner;
    sha256Compress(inner, innerBlock);
    std::copy(inner.begin(), inner.end(), digestBlock.begin());
    mac = states.outer;
    sha256Compress(mac, digestBlock);
}

QByteArray bytesOf(const Sha256State &words)
{
    QByteArray bytes;
    bytes.reserve(32);
    for (std::uint32_t word : words) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.append(static_cast<char>((word >> shift) & 0xff));
        }
    }
    return bytes;
}

} // namespace

QByteArray hmacSha256(const QByteArray &key, const QByteArray &message)
{
    if (message.size() > hmacMaxMessageBytes) {
        throw ArgumentError(QStringLiteral("mensaje de más de 55 bytes"));
    }
    const HmacKeyStates states = keyStatesOf(key);
    Sha256Block digestBlock = digestBlockTemplate();
    Sha256State mac;
    macInto(states, finalBlockOf(message), digestBlock, mac);
    return bytesOf(mac);
}

void requirePbkdf2Inputs(const QByteArray &password, const QByteArray &salt)
{
    if (salt.size() > pbkdf2MaxSaltBytes) {
        throw ArgumentError(QStringLiteral("sal de más de 51 bytes"));
    }
    requireKey(password);
}

QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations)
{
    requirePbkdf2Inputs(password, salt);
    const HmacKeyStates states = keyStatesOf(password);

    QByteArray firstMessage = salt;
    firstMessage.append(QByteArray::fromRawData("\x00\x00\x00\x01", 4));

    Sha256Block digestBlock = digestBlockTemplate();
    Sha256Block chainBlock = digestBlockTemplate();
    Sha256State previous;
    macInto(states, finalBlockOf(firstMessage), digestBlock, previous);
    Sha256State result = previous;

    for (int iteration = 2; iteration <= iterations; ++iteration) {
        std::copy(previous.begin(), previous.end(), chainBlock.begin());
        macInto(states, chainBlock, digestBlock, previous);
        for (std::size_t word = 0; word < 8; ++word) {
            result[word] ^= previous[word];
        }
    }
    return bytesOf(result);
}
