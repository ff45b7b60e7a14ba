#pragma once

#include "ticket/port_devices.h"
#include "ticket/printer_transport.h"

class RawSpooler;

// Printers installed in the system, reached as raw spooler jobs, and COM/LPT ports written
// directly. The blocking work runs on short-lived worker threads that get their own copies.
class SpoolerTransport final : public PrinterTransport
{
public:
    // The spooler outlives the transport and every job it started.
    SpoolerTransport(const RawSpooler &spooler, PortDevices ports);

    QCoro::Task<> send(QString deviceId, QByteArray bytes) override;
    QCoro::Task<std::vector<DiscoveredPrinter>> discover() override;

private:
    const RawSpooler &_spooler;
    PortDevices _ports;
};
