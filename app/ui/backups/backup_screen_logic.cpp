/*
 * Turns the screen's data into its Spanish texts and decides when typed input is accepted. Each
 * function works from its arguments alone and keeps no state, so they can be called in any order.
 * The row text builds on the size text, and both wipe result functions branch on the same
 * `report.ok()`, which keeps the title and the text in agreement.
 */
#include "ui/backups/backup_screen_logic.h"

#include "services/data_wipe_service.h"

#include <QStringList>

namespace BackupScreenRules {

QString sizeText(qint64 bytes)
{
    // 1,572,864 bytes give "1.5 MB"; 300 bytes round down to "0 KB".
    if (bytes > 1048575) {
        return QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    }
    return QString::number(static_cast<double>(bytes) / 1024.0, 'f', 0) + QStringLiteral(" KB");
}

QString formatDate(const QDateTime &localTime)
{
    // No time zone is converted here, so the caller passes local time. 5 March 2024 at 14:07 gives
    // "05/03/2024 14:07".
    return localTime.toString(QStringLiteral("dd/MM/")) + QString::number(localTime.date().year())
           + localTime.toString(QStringLiteral(" HH:mm"));
}

QString fileStamp(const QDateTime &localTime)
{
    // The same moment gives "20240305-1407". Two calls within one minute give the same stamp.
    return QString::number(localTime.date().year()) + localTime.toString(QStringLiteral("MMdd-HHmm"));
}

QString rowSubtitle(const BackupInfo &backup)
{
    QString text = BackupReasons::label(backup.reason) + QStringLiteral(" · ") + sizeText(backup.sizeBytes)
                   + QStringLiteral(" · ") + QString::number(backup.sales) + QStringLiteral(" ventas");
    if (backup.hasPassword) {
        text += QStringLiteral(" · con contraseña");
    }
    return text;
}

int shownKeep(int keep)
{
    // A stored 7 matches no choice and shows as 10, which is itself on offer; nothing is saved
    // here.
    for (const int choice : keepChoices) {
        if (choice == keep) {
            return keep;
        }
    }
    return 10;
}

std::optional<QString> passwordError(const QString &password, const QString &repeated)
{
    // Length is checked first, so a short password that also differs from its repetition gets only
    // the length message.
    if (password.size() < 6) {
        return QStringLiteral("Usa al menos 6 caracteres.");
    }
    if (password != repeated) {
        return QStringLiteral("Las contraseñas no coinciden.");
    }
    return std::nullopt;
}

bool confirmWipeReady(bool understood, const QString &word)
{
    return understood && word.trimmed().toUpper() == QLatin1String("BORRAR");
}

bool lastWipeReady(const QString &word)
{
    return word.trimmed().toUpper() == QLatin1String("BORRAR TODO");
}

QString wipeResultTitle(const DataWipeReport &report)
{
    return report.ok() ? QStringLiteral("La caja quedó vacía") : QStringLiteral("Quedó algo sin borrar");
}

QString wipeResultText(const DataWipeReport &report, const QString &authorisedBy)
{
    if (report.ok()) {
        return QStringLiteral(
                   "Se borraron las ventas, el catálogo, los cajeros, los ajustes, los respaldos de "
                   "este equipo (autorizó ")
               + authorisedBy + QStringLiteral(").\n\nLumaro se tiene que cerrar para terminar.");
    }
    // Only the names of what failed reach the owner, joined by commas; the error texts stay in the
    // report.
    QStringList names;
    for (const auto &[name, error] : report.failures) {
        names.append(name);
    }
    return QStringLiteral("No se pudo borrar todo: ") + names.join(QStringLiteral(", "))
           + QStringLiteral(".\n\nCierra Lumaro y vuelve a intentarlo; si sigue igual, reinicia el equipo.");
}

QString copiedNotice(const QString &copy, bool hasPassword)
{
    if (hasPassword) {
        return QStringLiteral("Copiado a ") + copy + QStringLiteral(".");
    }
    return QStringLiteral("Copiado a ") + copy
           + QStringLiteral(
               ". Ojo: este respaldo sólo se abre en este equipo. Para uno que abra en otro equipo, "
               "usa «Respaldar a USB o carpeta».");
}

} // namespace BackupScreenRules
