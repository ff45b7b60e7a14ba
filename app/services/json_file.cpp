/*
 * Reads and writes small JSON files whole. Reading tells a missing file (none) from an unreadable
 * one (an exception), while writing answers a file failure with false.
 */
#include "json_file.h"

#include "domain/base/user_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

std::optional<Json> readJsonFile(const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw UserError(
            QStringLiteral("No se pudo leer %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    return parseJson(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

bool writeJsonFile(const QString &path, const Json &json)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const std::string text = dumpJson(json);
    // The result needs no test here: QSaveFile remembers a failed write, and commit() then returns
    // false and leaves the old file in place.
    file.write(text.data(), static_cast<qint64>(text.size()));
    return file.commit();
}
