#pragma once

#include "domain/base/json.h"

#include <QString>

// Which terminal the register charges on.
enum class TerminalProvider { none, mercadoPagoPoint, clip, simulated };

QString terminalProviderName(TerminalProvider provider);

// The register's card-terminal configuration (terminal.json).
struct TerminalSettings
{
    static constexpr qint64 defaultFeeBasisPoints = 406;

    TerminalProvider provider = TerminalProvider::none;
    QString terminalId{};
    // Shown and stored only: card payments carry no fee.
    qint64 feeBasisPoints = defaultFeeBasisPoints;
    bool printOnTerminal = false;

    Json toJson() const;
    // Never fails: what it cannot read takes its default.
    static TerminalSettings fromJson(const Json &json);

    bool operator==(const TerminalSettings &) const = default;
};

// Reads and writes terminal.json; the charge journal lives beside it.
class TerminalSettingsStore final
{
public:
    explicit TerminalSettingsStore(QString path);

    // A missing, unreadable or malformed file gives the defaults.
    TerminalSettings read() const;
    // Written whole through a temporary file; throws UserError when it cannot be written.
    void save(const TerminalSettings &settings) const;

    const QString &path() const { return _path; }

    static constexpr const char *fileName = "terminal.json";
    static constexpr const char *journalFileName = "terminal-cobros.json";

private:
    QString _path;
};
