/*
 * Fills a caller's buffer through OpenSSL and throws StateError when the generator reports
 * failure.
 */
#include "domain/base/random_source.h"

#include "domain/base/errors.h"

#include <climits>
#include <openssl/rand.h>

RandomSource::~RandomSource() = default;

void SecureRandomSource::fill(unsigned char *data, std::size_t size)
{
    while (size > 0) {
        // RAND_bytes takes an int count, so a longer request is drawn in pieces.
        const int chunk = size > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
        if (RAND_bytes(data, chunk) != 1) {
            throw StateError(QStringLiteral("No se pudo obtener un número aleatorio seguro del sistema"));
        }
        data += chunk;
        size -= static_cast<std::size_t>(chunk);
    }
}
