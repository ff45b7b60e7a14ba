/*
 * Builds the Spanish texts of the sync indicator from the outbox counts: failures outrank pending
 * work, and pending work outranks the last sync.
 */
#include "sync_status.h"

QString SyncStatus::legend() const
{
    if (failedCount > 0) {
        return QString::number(failedCount) + QStringLiteral(" sin subir");
    }
    if (pendingCount == 0) {
        // With nothing queued, "Al día" needs at least one successful run behind it.
        return lastSync ? QStringLiteral("Al día") : QStringLiteral("Sin sincronizar aún");
    }
    // A count of 1 gives "1 operación por subir", 3 gives "3 operaciones por subir".
    return QString::number(pendingCount)
           + (pendingCount == 1 ? QStringLiteral(" operación") : QStringLiteral(" operaciones"))
           + QStringLiteral(" por subir");
}

std::optional<QString> SyncStatus::failureLegend() const
{
    if (failedCount == 0) {
        return std::nullopt;
    }
    return QString::number(failedCount)
           + (failedCount == 1 ? QStringLiteral(" operación no se pudo subir")
                               : QStringLiteral(" operaciones no se pudieron subir"))
           + QStringLiteral(" · quedan en el registro para revisión");
}
