#pragma once

#include <QByteArray>
#include <QString>

// The installation's own 32-byte key, which opens every backup made here without a password.
namespace BackupDeviceKey {

// The key kept in `path` as base64; a missing file or one of the wrong length gets a new key,
// written owner-only and flushed to disk before it takes the name. A file that is not base64
// is left untouched and throws UserError.
QByteArray loadOrCreate(const QString &path);

} // namespace BackupDeviceKey
