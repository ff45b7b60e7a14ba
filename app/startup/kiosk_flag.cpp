/*
 * Keeps one yes-or-no setting in a small JSON file. Reading never fails, since every problem
 * counts as false, while a failed write throws.
 */
#include "startup/kiosk_flag.h"

#include "domain/base/errors.h"
#include "domain/base/json.h"

#include <QFile>
#include <QSaveFile>

KioskFlag::KioskFlag(QString path)
    : _path(std::move(path))
{
}

bool KioskFlag::read() const
{
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    try {
        const Json json = parseJson(file.readAll().toStdString());
        if (!json.is_object()) {
            return false;
        }
        const auto found = json.find("kiosk");
        // The type is checked before get, so a 1 or the text "true" gives false.
        return found != json.end() && found->is_boolean() && found->get<bool>();
    } catch (const std::exception &) {
        return false;
    }
}

void KioskFlag::write(bool kiosk) const
{
    // QSaveFile replaces the target only at commit, so a failed write leaves the former file
    // whole.
    QSaveFile file(_path);
    const std::string text = Json{{"kiosk", kiosk}}.dump();
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0
        || !file.commit()) {
        throw StateError(QStringLiteral("No se pudo guardar la configuración del equipo en ") + _path);
    }
}
