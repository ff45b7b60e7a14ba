#pragma once

#include "ticket/printer_transport.h"

#include <chrono>
#include <optional>

struct NetworkAddress
{
    QString host;
    quint16 port = 9100;

    bool operator==(const NetworkAddress &) const = default;
};

// Raw TCP to a network receipt printer (port 9100 unless the device id names another).
class NetworkTransport final : public PrinterTransport
{
public:
    explicit NetworkTransport(std::chrono::milliseconds connectTimeout = std::chrono::seconds(5));

    // "host" or "host:port"; none when empty or when the port is not a whole number from 1 to 65535.
    static std::optional<NetworkAddress> parse(const QString &deviceId);
    static QString deviceIdFor(const QString &host, quint16 port);

    QCoro::Task<> send(QString deviceId, QByteArray bytes) override;
    QCoro::Task<std::vector<DiscoveredPrinter>> discover() override;
    // Connects and closes at once: the settings screen's connection test.
    QCoro::Task<> probe(QString deviceId);

private:
    std::chrono::milliseconds _connectTimeout;
};
