/*
 * Fills buffers with random bytes from OpenSSL, throwing StateError when the generator fails.
 * Large requests are drawn straight into the caller's buffer; small ones are cut from a shared
 * block under a lock, and the block is redrawn when it runs short.
 */
#include "domain/random_source.h"

#include "domain/errors.h"

#include <climits>
#include <cstring>
#include <openssl/crypto.h>
#include <openssl/rand.h>

RandomSource::~RandomSource() = default;

namespace {

void draw(unsigned char *data, std::size_t size)
{
    while (size > 0) {
        // RAND_bytes takes its length as an int, so a longer request is drawn in pieces.
        const int chunk = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
        if (RAND_bytes(data, chunk) != 1) {
            throw StateError(QStringLiteral("No se pudo obtener un número aleatorio seguro del sistema"));
        }
        data += chunk;
        size -= static_cast<std::size_t>(chunk);
    }
}

} // namespace

SecureRandomSource::SecureRandomSource() = default;

SecureRandomSource::~SecureRandomSource()
{
    // What was drawn and never used does not stay behind in freed memory.
    OPENSSL_cleanse(_block.data(), _block.size());
}

void SecureRandomSource::fill(unsigned char *data, std::size_t size)
{
    // Above 128 bytes the block is bypassed; no shared state is touched, so no lock is needed.
    if (size > blockSize / 4) {
        draw(data, size);
        return;
    }
    const std::lock_guard guard(_lock);
    // A remainder that is too short is overwritten, not joined to new bytes: with 20 left and 32
    // asked for, the whole block is redrawn.
    if (_left < size) {
        draw(_block.data(), _block.size());
        _left = _block.size();
    }
    unsigned char *taken = _block.data() + (_block.size() - _left);
    std::memcpy(data, taken, size);
    // Each byte is handed out once.
    OPENSSL_cleanse(taken, size);
    _left -= size;
}
