/*
 * Hands back the 32-byte key stored as base64 text, or makes one with OpenSSL's random generator
 * when the file is absent. An existing file either yields its key or ends in an exception, and is
 * not written to. A new key is restricted, written and flushed under a temporary name before the
 * rename, so an interruption cannot leave a partial key under the real name.
 */
#include "data/backup/backup_device_key.h"

#include "data/backup/backup_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/rand.h>

namespace BackupDeviceKey {

QByteArray loadOrCreate(const QString &path)
{
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly)) {
            throw UserError(QStringLiteral("No se pudo leer la llave de los respaldos."));
        }
        const QByteArray text = existing.readAll().trimmed();
        // Strict decoding matters: Qt's default skips characters outside the alphabet, so garbled
        // text could pass for a different key. Whitespace around the text is trimmed first, so a
        // final newline does no harm.
        const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        // A new key would leave every backup made here without a password unopenable: the file stays
        // as it is for support, and the backups wait for it.
        if (!decoded || decoded.decoded.size() != 32) {
            throw UserError(QStringLiteral("La llave de los respaldos (%1) está dañada; no se cambió para no "
                                           "perder los respaldos hechos con ella. Llama a soporte.")
                                .arg(QFileInfo(path).fileName()));
        }
        return decoded.decoded;
    }
    QByteArray key(32, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), 32) != 1) {
        throw UserError(QStringLiteral("El sistema no dio números aleatorios para la llave."));
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString temporary = path + QStringLiteral(".tmp");
    QFile file(temporary);
    // The permissions are narrowed before the key is written. Base64 turns 32 bytes into 11 groups
    // of 4 characters, so any count but 44 is a failed write.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(key.toBase64()) != 44 || !BackupFiles::syncToDisk(file)) {
        file.close();
        BackupFiles::deleteQuietly(temporary);
        throw UserError(QStringLiteral("No se pudo guardar la llave de los respaldos."));
    }
    file.close();
    BackupFiles::renameDurably(temporary, path);
    return key;
}

} // namespace BackupDeviceKey
