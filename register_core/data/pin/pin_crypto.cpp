/*
 * Computes the MAC and the derived key through OpenSSL, after checking the input sizes. Oversized
 * input throws ArgumentError before OpenSSL is called, and a failed calculation throws StateError,
 * so a caller gets either a full 32-byte result or an exception.
 */
#include "pin_crypto.h"

#include "domain/base/errors.h"

#include <algorithm>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

void requireKey(const QByteArray &key)
{
    if (key.size() > hmacMaxKeyBytes) {
        throw ArgumentError(QStringLiteral("llave de más de 64 bytes"));
    }
}

const unsigned char *bytesOf(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

[[noreturn]] void throwCryptoFailure()
{
    throw StateError(QStringLiteral("No se pudo calcular la clave del PIN"));
}

} // namespace

QByteArray hmacSha256(const QByteArray &key, const QByteArray &message)
{
    if (message.size() > hmacMaxMessageBytes) {
        throw ArgumentError(QStringLiteral("mensaje de más de 55 bytes"));
    }
    requireKey(key);
    QByteArray mac(pbkdf2KeyBytes, Qt::Uninitialized);
    // HMAC reports here how many bytes it wrote; comparing that with the buffer's size ensures
    // that no uninitialized byte is returned.
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()), bytesOf(message),
             static_cast<std::size_t>(message.size()), reinterpret_cast<unsigned char *>(mac.data()), &length)
            == nullptr
        || length != static_cast<unsigned int>(mac.size())) {
        throwCryptoFailure();
    }
    return mac;
}

// The salt is checked first, so its error wins when both inputs are too long. PBKDF2 appends a
// four-byte block number to the salt, so 51 bytes make a first message of 55, the same limit
// hmacSha256 sets.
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
    QByteArray key(pbkdf2KeyBytes, Qt::Uninitialized);
    // OpenSSL refuses a count below one; one iteration is the first block alone.
    if (PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()), bytesOf(salt),
                          static_cast<int>(salt.size()), std::max(iterations, 1), EVP_sha256(),
                          static_cast<int>(key.size()), reinterpret_cast<unsigned char *>(key.data()))
        != 1) {
        throwCryptoFailure();
    }
    return key;
}
