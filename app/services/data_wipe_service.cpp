/*
 * Wipes the register's data in a fixed order: the caller's stopping work, then the entries of the
 * data folder, then the legacy folders in Documents. Each deletion goes through the WipeFiles
 * seam, and its errors are gathered in one report handed down the steps, so an entry that cannot
 * be deleted does not keep the rest from going. The data folder itself is emptied, not removed.
 */
#include "services/data_wipe_service.h"

#include "services/data_location.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>

const QStringList DataWipeService::registerFileNames = {
    QStringLiteral("caja.db"),         QStringLiteral("credencial.json"),
    QStringLiteral("equipo.json"),     QStringLiteral("impresora.json"),
    QStringLiteral("terminal.json"),   QStringLiteral("terminal-cobros.json"),
    QStringLiteral("respaldos.llave"),
};

// A path that does not exist gives no error, so an entry already gone counts as deleted.
std::optional<QString> SystemWipeFiles::remove(const QString &path)
{
    // remove_all deletes a link itself and never walks into what it points to.
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error) {
        return QString::fromLocal8Bit(error.message().c_str());
    }
    return std::nullopt;
}

DataWipeService::DataWipeService(const DataLocation &location, WipeFiles &files)
    : _location(location)
    , _files(files)
{
}

QCoro::Task<DataWipeReport> DataWipeService::run(std::function<QCoro::Task<>()> beforeDelete)
{
    if (beforeDelete) {
        QCoro::Task<> stopping = beforeDelete();
        co_await std::move(stopping);
    }
    // base() may create the folder and copy files in from Documents, so it is asked only after the
    // stopping work; what it copies is listed and deleted with the rest.
    const QString base = _location.base();
    if (!QFileInfo(base).isDir()) {
        co_return DataWipeReport{};
    }
    co_return deleteAll(base);
}

DataWipeReport DataWipeService::deleteAll(const QString &base)
{
    DataWipeReport report;
    // Hidden and System bring in dot files and broken links, which a plain listing would leave
    // behind.
    const QFileInfoList entries = QDir(base).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        if (const std::optional<QString> error = _files.remove(entry.filePath())) {
            report.failures.emplace_back(entry.fileName(), *error);
        }
    }
    deleteLegacyFolders(report);
    return report;
}

void DataWipeService::deleteLegacyFolders(DataWipeReport &report)
{
    QStringList folders;
    try {
        folders = _location.legacyFolders();
    } catch (const std::exception &) {
        // No Documents folder: there is nothing of an older installation to delete.
        return;
    }
    for (const QString &folder : folders) {
        const QFileInfo info(folder);
        if (!info.exists() && !info.isSymLink()) {
            continue;
        }
        const QDir dir(folder);
        // A link never counts, even when its target holds caja.db. For a real folder one known
        // name is enough, such as terminal.json alone.
        const bool holdsRegisterData =
            !info.isSymLink() && info.isDir()
            && std::any_of(registerFileNames.begin(), registerFileNames.end(),
                           [&dir](const QString &name) { return dir.exists(name); });
        if (!holdsRegisterData) {
            // The user's own folder of that name stays on purpose: nothing failed.
            continue;
        }
        if (const std::optional<QString> error = _files.remove(folder)) {
            report.failures.emplace_back(folder, *error);
        }
    }
}
