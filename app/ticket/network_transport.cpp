/*
 * Sends bytes to a receipt printer over TCP, opening a fresh connection for each job or test. The
 * device id is parsed first, then connectTo waits for the connection, and send writes until the
 * socket's buffer is empty. An owning pointer closes the socket on success and on error alike, and
 * failures reach the awaiting caller as PrinterException.
 */
#include "ticket/network_transport.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <qcoro/qcoroabstractsocket.h>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <memory>

namespace {

NetworkAddress addressOrThrow(const QString &deviceId)
{
    const std::optional<NetworkAddress> address = NetworkTransport::parse(deviceId);
    if (!address) {
        throw PrinterException(QStringLiteral("Escribe la IP de la impresora, por ejemplo 192.168.1.50."));
    }
    return *address;
}

// The socket is closed and released however the caller leaves.
struct SocketCloser
{
    void operator()(QTcpSocket *socket) const
    {
        // Drops whatever is still unsent, so send must drain the buffer before it lets the socket
        // go.
        socket->abort();
        delete socket;
    }
};
using OwnedSocket = std::unique_ptr<QTcpSocket, SocketCloser>;

QCoro::Task<OwnedSocket> connectTo(NetworkAddress address, std::chrono::milliseconds timeout)
{
    OwnedSocket socket(new QTcpSocket);
    // One deadline covers the host lookup and the connection together: if the lookup takes 2 of 5
    // seconds, the next wait gets 3.
    const QDeadlineTimer deadline(timeout);
    socket->connectToHost(address.host, address.port);
    // A refused connection ends at once: waiting for "connected" alone would sit out the time-out.
    while (socket->state() != QAbstractSocket::ConnectedState
           && socket->state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        // At least 1 ms, because the deadline can pass between the loop's test and this call.
        co_await qCoro(socket.get(), &QAbstractSocket::stateChanged,
                       std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime())));
    }
    if (socket->state() != QAbstractSocket::ConnectedState) {
        // The socket still holds this value when no error was reported, which here means that the
        // time ran out.
        const QString detail = socket->error() == QAbstractSocket::UnknownSocketError
                                   ? QStringLiteral("tiempo de conexión agotado")
                                   : socket->errorString();
        throw PrinterException(
            QStringLiteral("No se pudo conectar con la impresora en %1:%2. Revisa que esté "
                           "encendida y en la misma red.")
                .arg(address.host)
                .arg(address.port),
            detail);
    }
    co_return socket;
}

} // namespace

NetworkTransport::NetworkTransport(std::chrono::milliseconds connectTimeout)
    : _connectTimeout(connectTimeout)
{
}

std::optional<NetworkAddress> NetworkTransport::parse(const QString &deviceId)
{
    const QString id = deviceId.trimmed();
    if (id.isEmpty()) {
        return std::nullopt;
    }
    const qsizetype colon = id.lastIndexOf(QLatin1Char(':'));
    if (colon < 1) {
        return NetworkAddress{id, 9100};
    }
    bool isNumber = false;
    const QString portText = id.mid(colon + 1);
    const int port = portText.toInt(&isNumber);
    // toInt alone would also accept a sign, as in "+9100".
    const bool digitsOnly = !portText.isEmpty() && std::all_of(portText.begin(), portText.end(), [](QChar c) {
        return c.isDigit();
    });
    if (!isNumber || !digitsOnly || port < 1 || port > 65535) {
        return std::nullopt;
    }
    return NetworkAddress{id.left(colon), static_cast<quint16>(port)};
}

QString NetworkTransport::deviceIdFor(const QString &host, quint16 port)
{
    return host.trimmed() + QLatin1Char(':') + QString::number(port);
}

// The arguments come by value because the coroutine uses them after it has been suspended.
QCoro::Task<> NetworkTransport::send(QString deviceId, QByteArray bytes)
{
    const NetworkAddress address = addressOrThrow(deviceId);
    OwnedSocket socket = co_await connectTo(address, _connectTimeout);
    const auto cutOff = [&socket] {
        return PrinterException(QStringLiteral("La impresora cortó la conexión a media impresión."),
                                socket->errorString());
    };
    // This only queues the bytes in the socket; the loop below waits while they go out.
    if (socket->write(bytes) != bytes.size()) {
        throw cutOff();
    }
    // An empty buffer means the system took the bytes, not that the paper came out.
    while (socket->bytesToWrite() > 0) {
        // Bounded by the service's job time-out; an error or a close ends it sooner.
        const std::optional<qint64> wrote = co_await qCoro(socket.get()).waitForBytesWritten(_connectTimeout);
        if (!wrote || *wrote <= 0 || socket->state() != QAbstractSocket::ConnectedState) {
            throw cutOff();
        }
    }
    socket->disconnectFromHost();
}

QCoro::Task<std::vector<DiscoveredPrinter>> NetworkTransport::discover()
{
    throw PrinterException(
        QStringLiteral("Las impresoras de red no se buscan: escribe su IP. La imprime la "
                       "propia impresora si la enciendes con el botón de avance apretado."));
    // Never reached, but it makes this function a coroutine, so the exception appears when the
    // task is awaited and not at the call.
    co_return {};
}

QCoro::Task<> NetworkTransport::probe(QString deviceId)
{
    const NetworkAddress address = addressOrThrow(deviceId);
    OwnedSocket socket = co_await connectTo(address, _connectTimeout);
    socket->disconnectFromHost();
}
