#pragma once

#include "ticket/thermal_printer.h"

#include <memory>

// The printer service with one network link, the test's own, configured as the printer at `device`:
// what a sale prints reaches that link.
inline std::unique_ptr<ThermalPrinter> networkPrinterOver(std::unique_ptr<PrinterTransport> link,
                                                          TimerFactory &timers,
                                                          const CurrencyCatalog &currencies,
                                                          std::ostream &console, const QString &device)
{
    PrinterTransports transports;
    transports.emplace(PrinterLinkKind::network, std::move(link));
    PrinterSettings settings;
    settings.link = PrinterLinkKind::network;
    settings.deviceId = device;
    return std::make_unique<ThermalPrinter>(std::move(transports), timers, currencies, console, settings);
}
