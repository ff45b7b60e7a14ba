#pragma once

#include "domain/base/json.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QIODevice;

// A backup file: "LUMAROBK", the version byte 1, the header length (4 bytes, big-endian), the
// header (compact JSON: "meta", "cipher", "compression", "nonce", "mac", "keys") and the body, the
// gzip of the database encrypted with AES-256-GCM under a data key of its own, the meta text as
// additional data and the tag in the header. The data key is wrapped under the device key and,
// when a password was given, under a PBKDF2-HMAC-SHA-256 key of that password; every wrapping
// authenticates `wrapLabel`, so an outside tool needs that label to unwrap a key.
class BackupCipher final
{
public:
    // The additional data of every key wrapping. It must never change once files exist.
    static constexpr char wrapLabel[] = "lumaro-respaldo-v1:k";
    // The only work factor a file may ask for: the file would otherwise set how long a reader derives.
    static constexpr int iterations = 210000;
    static constexpr qint64 maxListedHeader = 1024 * 1024;
    static constexpr int headerStart = 13;

    // Reads the database from `database` and writes the whole backup to `out`, which must be
    // seekable: the header, whose length does not depend on the tag, is written again with the
    // tag once the body is done. Memory stays bounded whatever the database's size.
    static void sealTo(QIODevice &database, QIODevice &out, const QByteArray &deviceKey, const Json &meta,
                       const QString &password = {});
    static QByteArray seal(const QByteArray &deviceKey, const Json &meta, const QString &password,
                           const QByteArray &database);

    // Writes the database held by the backup read from `in` to `out`; throws BackupException.
    // On a failure `out` may hold part of the database: the caller throws it away.
    static void openTo(QIODevice &in, QIODevice &out, const QByteArray &deviceKey,
                       const QString &password = {});
    static QByteArray open(const QByteArray &file, const QByteArray &deviceKey, const QString &password = {});
    // Whether this computer's key or the password opens the backup at `path`, reading only its
    // header; throws the BackupException that opening it would. Slow with a password: not on the
    // interface thread.
    static void checkKey(const QString &path, const QByteArray &deviceKey, const QString &password);

    // The header of a backup file, reading only its start; none when it is not a backup of this
    // format or its header is longer than 1 MiB.
    static std::optional<Json> readHeader(const QString &path);

    // How a header read waits between two tries; empty: the thread sleeps.
    using RetryWait = std::function<void(std::chrono::milliseconds)>;
    static constexpr int headerTries = 10;
    static constexpr std::chrono::milliseconds headerRetryPause{60};
    // readHeader, tried again while the file system refuses the file (another program may hold it
    // for a moment), `headerTries` times in all with `headerRetryPause` between them; a file that
    // opens but is not a backup, or one that is gone, is not tried again.
    static std::optional<Json> readHeaderRetrying(const QString &path, const RetryWait &wait = {});

    // FNV-1a 64 of the key, as signed hexadecimal padded to 16 characters.
    static QString keyId(const QByteArray &key);
};
