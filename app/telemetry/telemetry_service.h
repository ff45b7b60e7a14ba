#pragma once

#include "domain/base/json.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

class ActivitySource;
class Clock;
class HttpTelemetrySender;
class TelemetrySettings;
class Timer;
class TimerFactory;

// Anonymous usage statistics, only while switched on: per local calendar day the number of
// sales, the uses of each module and the occurrences of each error code; never names, amounts,
// products or customers. Counts live in "telemetry.json"; finished days go to the server hourly.
// Nothing here ever throws to its caller.
class TelemetryService final : public QObject
{
    Q_OBJECT

public:
    // The version is the three leading numbers of the program's version ("0.0.0" when unknown).
    TelemetryService(std::unique_ptr<TelemetrySettings> settings, QString countersPath,
                     std::unique_ptr<HttpTelemetrySender> sender, QString appVersion, const Clock &clock,
                     TimerFactory &timers, QObject *parent = nullptr);
    ~TelemetryService() override;

    TelemetrySettings &settings() { return *_settings; }
    void setActivitySource(std::unique_ptr<ActivitySource> source);

    // The first report 5 min after start, then every hour.
    void start();
    void stop();

    // Counts one code for today; a code outside the code rule counts as "other".
    void recordError(const QString &code);
    // Counts "error." and the lower-cased name of the error's class.
    void recordError(const std::exception &error);
    void recordModuleUsed(const QString &moduleId);

    // Switching off forgets everything counted.
    void setEnabled(bool enabled);

    // Builds and sends the report of the finished days.
    QCoro::Task<> flush();
    // The report, or none when there is nothing to send.
    std::optional<Json> buildBatch();

    // The code itself when it matches ^[a-z][a-z0-9_.-]{0,63}$, else "other".
    static QString sanitize(const QString &code);

private:
    void count(const char *bucket, const QString &code);
    void loadCounters();
    void saveCounters();
    void markReported(const std::string &day);

    std::unique_ptr<TelemetrySettings> _settings;
    QString _countersPath;
    std::unique_ptr<HttpTelemetrySender> _sender;
    QString _appVersion;
    const Clock &_clock;
    TimerFactory &_timers;
    std::unique_ptr<ActivitySource> _activity;
    Json _counters = Json::object();
    bool _loaded = false;
    bool _sending = false;
    std::unique_ptr<Timer> _firstSend;
    std::unique_ptr<Timer> _hourly;
};
