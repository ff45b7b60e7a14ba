#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <vector>

// A network receipt printer on 127.0.0.1 with a port of the system's choosing: it keeps the bytes
// of each connection as one job, complete once the sender hangs up.
class RawTcpPrinter final
{
public:
    RawTcpPrinter()
    {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                const auto job = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [socket, job] { job->append(socket->readAll()); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket, job] {
                    job->append(socket->readAll());
                    _jobs.push_back(*job);
                    socket->deleteLater();
                });
            }
        });
    }

    // "127.0.0.1:<port>", as the printer settings name a network printer.
    QString deviceId() const { return QStringLiteral("127.0.0.1:%1").arg(_server.serverPort()); }
    const std::vector<QByteArray> &jobs() const { return _jobs; }

private:
    QTcpServer _server;
    std::vector<QByteArray> _jobs;
};
