/*
 * Translates backup reasons to the keys stored in headers and file names, back again, and to the
 * labels people read. Reading back compares against the same keys that writing uses, so the two
 * directions cannot drift apart.
 */
#include "data/backup/backup_types.h"

namespace BackupReasons {

QString toKey(BackupReason reason)
{
    switch (reason) {
    case BackupReason::automatic:
        return QStringLiteral("auto");
    case BackupReason::closing:
        return QStringLiteral("cierre");
    case BackupReason::manual:
        return QStringLiteral("manual");
    case BackupReason::beforeRestore:
        return QStringLiteral("antes-de-restaurar");
    }
    return QStringLiteral("manual");
}

BackupReason fromKey(const QString &key)
{
    // A reason missing from this list would be written under its key but read back as manual.
    for (const BackupReason reason : {BackupReason::automatic, BackupReason::closing, BackupReason::manual,
                                      BackupReason::beforeRestore}) {
        if (toKey(reason) == key) {
            return reason;
        }
    }
    // An unknown or absent key counts as manual, and pruning then groups the backup with the
    // manual ones.
    return BackupReason::manual;
}

QString label(BackupReason reason)
{
    switch (reason) {
    case BackupReason::automatic:
        return QStringLiteral("Automático");
    case BackupReason::closing:
        return QStringLiteral("Al cerrar");
    case BackupReason::manual:
        return QStringLiteral("Manual");
    case BackupReason::beforeRestore:
        return QStringLiteral("Antes de restaurar");
    }
    return {};
}

} // namespace BackupReasons
