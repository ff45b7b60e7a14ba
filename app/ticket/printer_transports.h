#pragma once

#include "ticket/port_devices.h"
#include "ticket/thermal_printer.h"

class BluetoothPrinterLink;
class RawSpooler;

// One transport per link kind this system can serve: the spooler and ports, the network, and
// Bluetooth when the host provides a link. The spooler and the link outlive the transports.
PrinterTransports makePrinterTransports(const RawSpooler &spooler, PortDevices ports,
                                        BluetoothPrinterLink *bluetooth);
