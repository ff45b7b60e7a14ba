#pragma once

#include "domain/base/timestamp.h"

#include <QString>

#include <optional>

// Why a backup was made; the key is stored in the file and in its name.
enum class BackupReason { automatic, closing, manual, beforeRestore };

namespace BackupReasons {
QString toKey(BackupReason reason);
// Any other key reads as manual.
BackupReason fromKey(const QString &key);
QString label(BackupReason reason);
} // namespace BackupReasons

// A backup file as its header describes it, read without decrypting anything.
struct BackupInfo
{
    QString file;
    Timestamp createdAt;
    BackupReason reason = BackupReason::manual;
    qint64 sizeBytes = 0;
    bool hasPassword = false;
    bool openableHere = false;
    std::optional<QString> organizationId;
    std::optional<QString> registerId;
    qint64 sales = 0;
};
