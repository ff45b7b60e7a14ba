/*
 * Converts the register's card-terminal settings to JSON and back, and keeps them in one file.
 * Loading is lenient: a key that is absent or of the wrong type takes its default, and a file that
 * cannot be opened or parsed gives default settings, so a caller cannot tell a missing file from a
 * damaged one. Saving is strict and throws when the file cannot be written. The provider is stored
 * as a text key, and one table serves both directions.
 */
#include "data/terminal/terminal_settings.h"

#include "domain/base/keyed_enum.h"
#include "domain/base/user_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr KeyedTable<TerminalProvider, 4> terminalProviders{{
    {TerminalProvider::none, "none"},
    {TerminalProvider::mercadoPagoPoint, "mercadoPagoPoint"},
    {TerminalProvider::clip, "clip"},
    {TerminalProvider::simulated, "simulated"},
}};
// keyIn picks the row by the enumerator's number, so a row out of order would store another
// provider's key; the build stops instead.
static_assert(inDeclarationOrder(terminalProviders));

} // namespace

QString terminalProviderName(TerminalProvider provider)
{
    return keyIn(terminalProviders, provider);
}

Json TerminalSettings::toJson() const
{
    Json json = Json::object();
    json["provider"] = terminalProviderName(provider).toStdString();
    json["terminalId"] = terminalId.toStdString();
    json["feeBasisPoints"] = feeBasisPoints;
    json["printOnTerminal"] = printOnTerminal;
    return json;
}

TerminalSettings TerminalSettings::fromJson(const Json &json)
{
    TerminalSettings settings;
    if (!json.is_object()) {
        return settings;
    }
    if (json.contains("provider") && json["provider"].is_string()) {
        // The match is exact: "Clip" finds no row and becomes none, while the other fields are
        // still read.
        settings.provider =
            valueOfKey(terminalProviders, QString::fromStdString(json["provider"].get<std::string>()))
                .value_or(TerminalProvider::none);
    }
    if (json.contains("terminalId") && json["terminalId"].is_string()) {
        settings.terminalId = QString::fromStdString(json["terminalId"].get<std::string>());
    }
    // Only a whole number written as one: 350.0 is not a fee the owner typed.
    if (json.contains("feeBasisPoints") && json["feeBasisPoints"].is_number_integer()
        && json["feeBasisPoints"].get<qint64>() >= 0) {
        settings.feeBasisPoints = json["feeBasisPoints"].get<qint64>();
    }
    // Assigned in every case, unlike the fields above: only a JSON true gives true.
    settings.printOnTerminal = json.contains("printOnTerminal") && json["printOnTerminal"].is_boolean()
                               && json["printOnTerminal"].get<bool>();
    return settings;
}

TerminalSettingsStore::TerminalSettingsStore(QString path)
    : _path(std::move(path))
{
}

TerminalSettings TerminalSettingsStore::read() const
{
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    try {
        return TerminalSettings::fromJson(
            parseJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
    } catch (const std::exception &) {
        return {};
    }
}

void TerminalSettingsStore::save(const TerminalSettings &settings) const
{
    // QSaveFile does not create missing folders, so this must come before open.
    QDir().mkpath(QFileInfo(_path).absolutePath());
    QSaveFile file(_path);
    const QByteArray bytes = QByteArray::fromStdString(settings.toJson().dump(2));
    // The chain stops at the first failure. Only commit replaces the old file, so until then the
    // previous settings stay on disk.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw UserError(QStringLiteral("No se pudo guardar la configuración de la terminal en %1: %2")
                            .arg(_path, file.errorString()));
    }
}
