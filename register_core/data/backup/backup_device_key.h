#pragma once

#include <QByteArray>
#include <QString>

// The installation's own 32-byte key, which opens every backup made here without a password.
namespace BackupDeviceKey {

// The key kept in `path` as base64; a missing file gets a new key, written owner-only and flushed
// to disk before it takes the name. A file that is not the base64 of 32 bytes is left untouched
// and throws UserError.
QByteArray loadOrCreate(const QString &path);

} // namespace BackupDeviceKey
