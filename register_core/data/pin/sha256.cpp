/*
 * Hashes a text with one blocking OpenSSL call on the caller's thread and throws a StateError when
 * that call fails.
 */
#include "sha256.h"

#include "domain/base/errors.h"

#include <QByteArray>

#include <openssl/evp.h>

QString sha256HexSync(const QString &text)
{
    const QByteArray message = text.toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(message.constData(), static_cast<std::size_t>(message.size()), digest, &length,
                   EVP_sha256(), nullptr)
        != 1) {
        throw StateError(QStringLiteral("No se pudo calcular un resumen SHA-256"));
    }
    // Only the first `length` bytes were written: 32 here, which become 64 digits.
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(digest), static_cast<qsizetype>(length)).toHex());
}
