/*
 * Computes HMAC-SHA-256 and PBKDF2 over it with OpenSSL and returns the 32 raw bytes, copied out
 * of a stack buffer, for direct comparison.
 */
#pragma once

#include <QByteArray>

#include <openssl/evp.h>
#include <openssl/hmac.h>

// OpenSSL's own results, the outside reference our PIN primitives are held against.
inline QByteArray opensslHmac(const QByteArray &key, const QByteArray &message)
{
    unsigned char out[32];
    unsigned int length = 0;
    // Sizes are passed explicitly, so zero bytes inside a key or message count. OpenSSL sets
    // length to 32 for SHA-256.
    HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char *>(message.constData()),
         static_cast<std::size_t>(message.size()), out, &length);
    return QByteArray(reinterpret_cast<const char *>(out), static_cast<qsizetype>(length));
}

inline QByteArray opensslPbkdf2(const QByteArray &password, const QByteArray &salt, int iterations)
{
    unsigned char out[32];
    // The 32 asks for exactly one SHA-256 output block.
    PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char *>(salt.constData()),
                      static_cast<int>(salt.size()), iterations, EVP_sha256(), 32, out);
    return QByteArray(reinterpret_cast<const char *>(out), 32);
}
