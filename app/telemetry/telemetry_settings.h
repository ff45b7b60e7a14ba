#pragma once

#include "domain/base/timestamp.h"

#include <QObject>
#include <QString>

#include <optional>

// The opt-in of anonymous usage statistics, kept in "telemetry_settings.json". Off until someone
// with the right to do so switches it on.
class TelemetrySettings final : public QObject
{
    Q_OBJECT

public:
    explicit TelemetrySettings(QString filePath, QObject *parent = nullptr);

    bool isEnabled() const { return _enabled; }
    // When it was switched on; none while off.
    const std::optional<Timestamp> &enabledAt() const { return _enabledAt; }

    // Reads the file. On only when "enabled" is exactly true and "enabledAt" is a readable time;
    // an unreadable file turns it off. Never throws.
    void load();
    // Switching on keeps the first moment it was on; switching off forgets it. Listeners are told
    // before the file is written; a failure to write is ignored.
    void save(bool enabled, Timestamp now);

signals:
    void enabledChanged(bool enabled);

private:
    void set(bool enabled, std::optional<Timestamp> enabledAt);

    QString _filePath;
    bool _enabled = false;
    std::optional<Timestamp> _enabledAt;
};
