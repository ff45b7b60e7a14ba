#pragma once

#include "hardware/scale.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

struct sp_port;

// The byte channel to an open scale. Received bytes arrive as `received` on the thread that
// opened it, in order; a reader thread of its own waits for them. A device that fails while it
// is read says so once with `failed` and delivers nothing more.
class ScaleTransport : public QObject
{
    Q_OBJECT

public:
    ~ScaleTransport() override = default;
    virtual void write(const QByteArray &bytes) = 0;
    virtual void close() = 0;
    bool hasFailed() const { return _failed; }

signals:
    void received(const QByteArray &chunk);
    void failed();

protected:
    void markFailed()
    {
        _failed = true;
        emit failed();
    }

private:
    bool _failed = false;
};

// The names of the machine's serial ports; a seam so a test can stand for any machine.
using SerialPortListing = std::function<QCoro::Task<QStringList>()>;

// The machine's serial ports through libserialport.
class LibSerialPortProvider final
{
public:
    // Port names sorted by plain text; any failure gives an empty list.
    static QStringList availablePorts();
    // The listing above as the settings screen awaits it.
    static SerialPortListing listing();
    // Opens and configures the port for the protocol (9600 baud, its data bits and parity, one
    // stop bit, no flow control). Throws StateError "No se pudo abrir <port>: <reason>".
    static std::unique_ptr<ScaleTransport> open(const QString &portName, ScaleProtocol protocol);
};

// One reading from a scale on an open transport: the protocol's request, then the newest line
// that parses within the time-out. Throws ScaleTimeout, or ScaleDisconnected when the device fails.
QCoro::Task<ScaleReading> readScale(ScaleTransport &transport, ScaleProtocol protocol,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(2));
