#pragma once

#include "hardware/scale.h"
#include "hardware/serial_ports.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

class CurrencyCatalog;

// One test reading of the saved scale: opens its port for its protocol, reads once and closes the
// port whatever happens (`readConfiguredScale` in the register).
using ScaleTestReader = std::function<QCoro::Task<ScaleReading>(ScaleSettings settings)>;

// The decisions of the scale settings screen: every change is saved at once and shown only once
// stored; a label test decodes with the format shown; one test reading at a time.
class ScaleSettingsLogic final : public QObject
{
    Q_OBJECT

public:
    ScaleSettingsLogic(ScaleSettingsRepository repository, const CurrencyCatalog &currencies,
                       SerialPortListing listing, ScaleTestReader reader, QObject *parent = nullptr);

    // Starts loading the port list, once.
    void start();

    const ScaleSettings &settings() const { return _settings; }
    // None while the list loads.
    const std::optional<QStringList> &ports() const { return _ports; }
    // The saved port when the machine lists it; none when nothing is saved or the port is gone.
    std::optional<QString> shownPort() const;
    bool isReading() const { return _reading; }
    bool canTestReading() const { return _settings.port.has_value() && !_reading; }
    const std::optional<QString> &readingResult() const { return _readingResult; }
    const std::optional<QString> &labelResult() const { return _labelResult; }

    void chooseValue(EmbeddedValue value);
    // The prefixes that go with the length replace the stored ones.
    void chooseCodeLength(int codeLength);
    // An empty name (the "choose" entry) changes nothing.
    void choosePort(const QString &port);
    void chooseProtocol(ScaleProtocol protocol);
    void testLabel(const QString &code);
    void testReading();

signals:
    void changed();
    // The change was not stored; the settings shown are the ones still stored.
    void saveFailed(const QString &message);

private:
    void save(const ScaleSettings &next);
    QCoro::Task<> loadPorts();
    QCoro::Task<> readOnce(ScaleSettings settings);

    ScaleSettingsRepository _repository;
    const CurrencyCatalog &_currencies;
    SerialPortListing _listing;
    ScaleTestReader _reader;
    ScaleSettings _settings;
    std::optional<QStringList> _ports;
    bool _started = false;
    bool _reading = false;
    std::optional<QString> _readingResult;
    std::optional<QString> _labelResult;
};

// What a finished test reading says: the weight, a moving scale, or why there was none.
QString scaleTestReadingText(const ScaleReading &reading);
QString scaleTestFailureText(const QString &port, const std::exception_ptr &failure);
