#pragma once

#include "ticket/printer_transport.h"

#include <chrono>
#include <optional>

class BluetoothPrinterLink;

// Paired Bluetooth printers. Data goes out in small pieces with a pause between them: the
// printers' receive buffers are small and drop what overflows.
class BluetoothTransport final : public PrinterTransport
{
public:
    static constexpr qsizetype chunkSize = 180;

    explicit BluetoothTransport(BluetoothPrinterLink &link,
                                std::chrono::milliseconds pause = std::chrono::milliseconds(20));

    QCoro::Task<> send(QString deviceId, QByteArray bytes) override;
    QCoro::Task<std::vector<DiscoveredPrinter>> discover() override;

private:
    void checkRadio();
    QCoro::Task<> connect(QString address);

    BluetoothPrinterLink &_link;
    std::chrono::milliseconds _pause;
    std::optional<QString> _connectedAddress;
};
