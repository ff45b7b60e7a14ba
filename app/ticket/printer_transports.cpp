/*
 * Fills the map from link kind to the transport that carries bytes over it.
 */
#include "ticket/printer_transports.h"

#include "ticket/bluetooth_transport.h"
#include "ticket/network_transport.h"
#include "ticket/spooler_transport.h"

PrinterTransports makePrinterTransports(const RawSpooler &spooler, PortDevices ports,
                                        BluetoothPrinterLink *bluetooth)
{
    PrinterTransports transports;
    transports.emplace(PrinterLinkKind::windows,
                       std::make_unique<SpoolerTransport>(spooler, std::move(ports)));
    transports.emplace(PrinterLinkKind::network, std::make_unique<NetworkTransport>());
    // Without a host link the bluetooth key is absent, so a lookup must allow for a missing kind;
    // none gets no entry either.
    if (bluetooth != nullptr) {
        transports.emplace(PrinterLinkKind::bluetooth, std::make_unique<BluetoothTransport>(*bluetooth));
    }
    return transports;
}
