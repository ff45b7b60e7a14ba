/*
 * Keeps the printer settings in one JSON file. Reading gives the defaults silently when the file
 * is missing or blank. A file that cannot be opened, parsed or converted instead goes down one
 * shared path, which tries to move it aside and returns the defaults with a message.
 */
#include "ticket/printer_settings_store.h"

#include "domain/base/user_error.h"
#include "services/json_file.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Tries the plain suffix, then -2, -3 and so on: with x.json.danado taken, the result is
// x.json.danado-2. QFile::rename refuses an existing target, so the name must be free.
QString freeAsideName(const QString &path)
{
    const QString base = path + QStringLiteral(".danado");
    QString candidate = base;
    for (int number = 2; QFileInfo::exists(candidate); ++number) {
        candidate = base + QLatin1Char('-') + QString::number(number);
    }
    return candidate;
}

} // namespace

PrinterSettingsStore::PrinterSettingsStore(QString path)
    : _path(std::move(path))
{
}

PrinterSettingsLoad PrinterSettingsStore::read() const
{
    QFile file(_path);
    if (!file.exists()) {
        return {};
    }
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray text = file.readAll();
        // Closed before the rename below, which Windows may refuse while the handle is open.
        file.close();
        if (text.trimmed().isEmpty()) {
            return {};
        }
        // With exceptions off, a syntax error gives a discarded value, which is_object() rejects
        // just like a top-level array.
        const Json json = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
        if (json.is_object()) {
            try {
                return {PrinterSettings::fromJson(json), std::nullopt};
            } catch (const std::exception &) {
                // A field of the wrong type: the file is damaged like any other unreadable one.
            }
        }
    }
    const QString aside = freeAsideName(_path);
    const QString name = QFileInfo(aside).fileName();
    if (!QFile::rename(_path, aside)) {
        return {PrinterSettings{},
                QStringLiteral("No se pudo leer la configuración de la impresora; se usan los "
                               "ajustes de fábrica.")};
    }
    return {PrinterSettings{},
            QStringLiteral(
                "La configuración de la impresora estaba dañada: se guardó aparte como %1 y se usan los "
                "ajustes de fábrica.")
                .arg(name)};
}

void PrinterSettingsStore::save(const PrinterSettings &settings) const
{
    if (!writeJsonFile(_path, settings.toJson())) {
        throw UserError(QStringLiteral("No se pudo guardar la configuración de la impresora."));
    }
}
