#include "hardware/serial_ports.h"

#include "domain/base/errors.h"

#include <QCoro/QCoroSignal>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <libserialport.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// How long the reader thread waits at most before it looks at its stop flag again; closing wakes
// it at once, so a reading is handed on without waiting for this.
constexpr int readerPollMillis = 1000;
constexpr unsigned writeLimitMillis = 500;

QString lastPortError()
{
    char *message = sp_last_error_message();
    QString text = message != nullptr ? QString::fromLocal8Bit(message).trimmed() : QString();
    sp_free_error_message(message);
    return text;
}

// How a transport reaches its device: a descriptor to wait on, read what is there, write within a
// limit, close.
class PortDevice
{
public:
    virtual ~PortDevice() = default;
    virtual int handle() = 0;
    // Bytes read at once (0 when none were there); negative when the device failed.
    virtual int readAvailable(char *buffer, int size) = 0;
    // Bytes written within the limit; negative on failure.
    virtual int write(const char *bytes, int size, unsigned limitMillis) = 0;
    virtual QString lastError() = 0;
};

class LibSerialDevice final : public PortDevice
{
public:
    explicit LibSerialDevice(sp_port *port)
        : _port(port)
    {
    }
    ~LibSerialDevice() override
    {
        sp_close(_port);
        sp_free_port(_port);
    }
    int handle() override
    {
        int fd = -1;
        sp_get_port_handle(_port, &fd);
        return fd;
    }
    int readAvailable(char *buffer, int size) override
    {
        return sp_nonblocking_read(_port, buffer, static_cast<size_t>(size));
    }
    int write(const char *bytes, int size, unsigned limitMillis) override
    {
        return sp_blocking_write(_port, bytes, static_cast<size_t>(size), limitMillis);
    }
    QString lastError() override { return lastPortError(); }

private:
    sp_port *_port;
};

// A terminal device the serial library does not describe (a pseudo-terminal, as virtual serial
// ports and network bridges of a scale give), reached with plain termios.
class TerminalDevice final : public PortDevice
{
public:
    explicit TerminalDevice(int fd)
        : _fd(fd)
    {
    }
    ~TerminalDevice() override { ::close(_fd); }
    int handle() override { return _fd; }
    int readAvailable(char *buffer, int size) override
    {
        const ssize_t read = ::read(_fd, buffer, static_cast<size_t>(size));
        if (read < 0) {
            return errno == EAGAIN || errno == EINTR ? 0 : -1;
        }
        return static_cast<int>(read);
    }
    int write(const char *bytes, int size, unsigned limitMillis) override
    {
        pollfd ready{_fd, POLLOUT, 0};
        if (::poll(&ready, 1, static_cast<int>(limitMillis)) <= 0) {
            return 0;
        }
        return static_cast<int>(::write(_fd, bytes, static_cast<size_t>(size)));
    }
    QString lastError() override { return QString::fromLocal8Bit(strerror(errno)); }

private:
    int _fd;
};

class DeviceTransport final : public ScaleTransport
{
public:
    explicit DeviceTransport(std::unique_ptr<PortDevice> device)
        : _device(std::move(device))
    {
        if (::pipe2(_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            _wake[0] = _wake[1] = -1;
        }
        QPointer<DeviceTransport> self(this);
        _reader = std::thread([this, self] {
            char buffer[256];
            while (!_stopping.load()) {
                const int read = waitAndRead(buffer, sizeof buffer);
                if (read < 0) {
                    // Silence and a failed device both bring no bytes: only this tells them apart.
                    QMetaObject::invokeMethod(
                        this,
                        [self] {
                            if (self) {
                                self->markFailed();
                            }
                        },
                        Qt::QueuedConnection);
                    break;
                }
                if (read > 0) {
                    QByteArray chunk(buffer, read);
                    QMetaObject::invokeMethod(
                        this,
                        [self, chunk] {
                            if (self) {
                                emit self->received(chunk);
                            }
                        },
                        Qt::QueuedConnection);
                }
            }
        });
    }

    ~DeviceTransport() override
    {
        close();
        for (const int fd : _wake) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    void write(const QByteArray &bytes) override
    {
        if (!_device) {
            throw StateError(QStringLiteral("La báscula ya está cerrada."));
        }
        const int written =
            _device->write(bytes.constData(), static_cast<int>(bytes.size()), writeLimitMillis);
        if (written < 0) {
            throw StateError(QStringLiteral("No se pudo escribir a la báscula: ") + _device->lastError());
        }
        if (written < bytes.size()) {
            throw StateError(QStringLiteral("La báscula no aceptó la petición a tiempo."));
        }
    }

    void close() override
    {
        if (!_device) {
            return;
        }
        _stopping.store(true);
        if (_wake[1] >= 0) {
            (void)::write(_wake[1], "x", 1);
        }
        if (_reader.joinable()) {
            _reader.join();
        }
        _device.reset();
    }

private:
    // Bytes received (0 when none came or closing woke the wait); negative when the device failed.
    int waitAndRead(char *buffer, int size)
    {
        pollfd ready[2] = {{_device->handle(), POLLIN, 0}, {_wake[0], POLLIN, 0}};
        if (::poll(ready, _wake[0] >= 0 ? 2 : 1, readerPollMillis) <= 0 || (ready[1].revents & POLLIN) != 0) {
            return 0;
        }
        const bool hungUp = (ready[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        const int read = (ready[0].revents & POLLIN) != 0 ? _device->readAvailable(buffer, size) : 0;
        // A device that hangs up gives no byte: its other end is gone.
        return read == 0 && hungUp ? -1 : read;
    }

    std::unique_ptr<PortDevice> _device;
    std::atomic<bool> _stopping{false};
    int _wake[2] = {-1, -1};
    std::thread _reader;
};

// Opens a terminal device the serial library does not know, configured like a scale's port.
std::unique_ptr<ScaleTransport> openTerminal(const QString &portName, ScaleProtocol protocol)
{
    const int fd = ::open(portName.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw StateError(QStringLiteral("No se pudo abrir ") + portName + QStringLiteral(": ")
                         + QString::fromLocal8Bit(strerror(errno)));
    }
    termios settings{};
    if (!isatty(fd) || tcgetattr(fd, &settings) != 0) {
        ::close(fd);
        throw StateError(QStringLiteral("No se pudo abrir ") + portName
                         + QStringLiteral(": no es un puerto serie"));
    }
    cfmakeraw(&settings);
    cfsetispeed(&settings, B9600);
    cfsetospeed(&settings, B9600);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    settings.c_cflag |= (scaleProtocolDataBits(protocol) == 7 ? CS7 : CS8) | CLOCAL | CREAD;
    if (scaleProtocolEvenParity(protocol)) {
        settings.c_cflag |= PARENB;
    }
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tcsetattr(fd, TCSANOW, &settings);
    return std::make_unique<DeviceTransport>(std::make_unique<TerminalDevice>(fd));
}

// Frees a port configuration whether applying it succeeded or not.
struct ConfigGuard
{
    sp_port_config *config = nullptr;
    ~ConfigGuard() { sp_free_config(config); }
};

} // namespace

QStringList LibSerialPortProvider::availablePorts()
{
    sp_port **list = nullptr;
    if (sp_list_ports(&list) != SP_OK) {
        return {};
    }
    QStringList names;
    for (sp_port **port = list; *port != nullptr; ++port) {
        names.append(QString::fromLocal8Bit(sp_get_port_name(*port)));
    }
    sp_free_port_list(list);
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

QCoro::Task<QStringList> listSerialPorts()
{
    co_return LibSerialPortProvider::availablePorts();
}

} // namespace

SerialPortListing LibSerialPortProvider::listing()
{
    return listSerialPorts;
}

std::unique_ptr<ScaleTransport> LibSerialPortProvider::open(const QString &portName, ScaleProtocol protocol)
{
    const QString cannotOpen = QStringLiteral("No se pudo abrir ") + portName;
    sp_port *port = nullptr;
    if (sp_get_port_by_name(portName.toLocal8Bit().constData(), &port) != SP_OK) {
        // The library describes only ports the system lists as serial hardware; a terminal
        // device of another kind is still a port a scale can answer on.
        if (QFileInfo::exists(portName)) {
            return openTerminal(portName, protocol);
        }
        const QString reason = lastPortError();
        throw StateError(reason.isEmpty() ? cannotOpen : cannotOpen + QStringLiteral(": ") + reason);
    }
    if (sp_open(port, SP_MODE_READ_WRITE) != SP_OK) {
        const QString reason = lastPortError();
        sp_free_port(port);
        throw StateError(reason.isEmpty() ? cannotOpen : cannotOpen + QStringLiteral(": ") + reason);
    }
    ConfigGuard guard;
    bool configured = sp_new_config(&guard.config) == SP_OK;
    configured = configured && sp_set_config_baudrate(guard.config, 9600) == SP_OK
                 && sp_set_config_bits(guard.config, scaleProtocolDataBits(protocol)) == SP_OK
                 && sp_set_config_parity(guard.config,
                                         scaleProtocolEvenParity(protocol) ? SP_PARITY_EVEN : SP_PARITY_NONE)
                        == SP_OK
                 && sp_set_config_stopbits(guard.config, 1) == SP_OK
                 && sp_set_config_flowcontrol(guard.config, SP_FLOWCONTROL_NONE) == SP_OK
                 && sp_set_config(port, guard.config) == SP_OK;
    if (!configured) {
        // Nobody could close a port handed back without a transport: release it here.
        const QString reason = lastPortError();
        sp_close(port);
        sp_free_port(port);
        throw StateError(QStringLiteral("La báscula en ") + portName
                         + QStringLiteral(" no aceptó su configuración")
                         + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
    }
    return std::make_unique<DeviceTransport>(std::make_unique<LibSerialDevice>(port));
}

namespace {

// Turns the transport's chunks into one reading, announced once.
class ReadingWaiter final : public QObject
{
    Q_OBJECT

public:
    ReadingWaiter(ScaleTransport &transport, ScaleProtocol protocol)
        : _collector(protocol)
        , _failed(transport.hasFailed())
    {
        connect(&transport, &ScaleTransport::failed, this, [this] {
            if (!_reading) {
                _failed = true;
                emit done();
            }
        });
        connect(&transport, &ScaleTransport::received, this, [this](const QByteArray &chunk) {
            if (_reading) {
                return;
            }
            _reading = _collector.add(chunk);
            if (_reading) {
                emit done();
            }
        });
    }

    const std::optional<ScaleReading> &reading() const { return _reading; }
    bool hasFailed() const { return _failed; }

signals:
    void done();

private:
    ScaleLineCollector _collector;
    std::optional<ScaleReading> _reading;
    bool _failed;
};

} // namespace

QCoro::Task<ScaleReading> readScale(ScaleTransport &transport, ScaleProtocol protocol,
                                    std::chrono::milliseconds timeout)
{
    // Listening starts before the request, so no answer can be missed.
    ReadingWaiter waiter(transport, protocol);
    if (const std::optional<char> request = scaleProtocolRequest(protocol)) {
        transport.write(QByteArray(1, *request));
    }
    if (!waiter.reading() && !waiter.hasFailed()) {
        co_await qCoro(&waiter, &ReadingWaiter::done, timeout);
    }
    if (waiter.reading()) {
        co_return *waiter.reading();
    }
    if (waiter.hasFailed()) {
        throw ScaleDisconnected();
    }
    throw ScaleTimeout();
}

QCoro::Task<ScaleReading> readConfiguredScale(ScaleSettings settings)
{
    return readConfiguredScaleWithin(std::move(settings), std::chrono::seconds(2));
}

QCoro::Task<ScaleReading> readConfiguredScaleWithin(ScaleSettings settings, std::chrono::milliseconds timeout)
{
    if (!settings.port) {
        throw StateError(QStringLiteral("No hay báscula configurada"));
    }
    std::unique_ptr<ScaleTransport> transport =
        LibSerialPortProvider::open(*settings.port, settings.protocol);
    // The port closes on every way out: the transport closes itself when it goes.
    co_return co_await readScale(*transport, settings.protocol, timeout);
}

#include "serial_ports.moc"
