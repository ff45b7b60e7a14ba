/*
 * Sends printer bytes to a Windows print queue or straight to a port, and lists the installed
 * printers. The blocking calls run through QtConcurrent while the coroutine waits; a worker
 * catches whatever is thrown and returns it as an exception pointer, which the coroutine rethrows
 * after co_await. send() picks the route from the device id: a port name goes to the port, other
 * text is taken as a printer name.
 */
#include "ticket/spooler_transport.h"

#include "ticket/raw_spooler.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <exception>

namespace {

// The worker hands its failure back as a value: an exception thrown inside a worker would reach
// the awaiting side wrapped, without the cashier's message.
std::exception_ptr printOnWorker(const RawSpooler *spooler, const QString &printerName,
                                 const QByteArray &bytes)
{
    try {
        spooler->printRaw(printerName, bytes);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

std::exception_ptr writeOnWorker(const QString &portName, const QString &devicePath, const QByteArray &bytes)
{
    try {
        writeToPort(portName, devicePath, bytes);
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Names and failure travel back together; when error is set, names is empty.
struct PrinterList
{
    QStringList names;
    std::exception_ptr error;
};

PrinterList listOnWorker(const RawSpooler *spooler)
{
    try {
        return {spooler->printerNames(), nullptr};
    } catch (...) {
        return {{}, std::current_exception()};
    }
}

void rethrowIfSet(const std::exception_ptr &error)
{
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace

SpoolerTransport::SpoolerTransport(const RawSpooler &spooler, PortDevices ports)
    : _spooler(spooler)
    , _ports(std::move(ports))
{
}

QCoro::Task<> SpoolerTransport::send(QString deviceId, QByteArray bytes)
{
    const QString name = deviceId.trimmed();
    if (name.isEmpty()) {
        throw PrinterException(QStringLiteral("No hay ninguna impresora de Windows elegida."));
    }
    if (PortDevices::isPortName(name)) {
        const std::optional<QString> path = _ports.devicePathFor(name);
        if (!path) {
            throw PrinterException(
                QStringLiteral("No se pudo escribir en el puerto %1. Revisa que la impresora esté "
                               "encendida y que ningún otro programa lo tenga ocupado.")
                    .arg(name),
                QStringLiteral("ese puerto no tiene dispositivo en este equipo"));
        }
        // QtConcurrent::run copies its arguments, so the worker holds its own strings and bytes.
        rethrowIfSet(co_await QtConcurrent::run(writeOnWorker, name.toUpper(), *path, bytes));
        co_return;
    }
    // Only the spooler's address is passed, so the spooler must stay alive until the job ends.
    rethrowIfSet(co_await QtConcurrent::run(printOnWorker, &_spooler, name, bytes));
}

QCoro::Task<std::vector<DiscoveredPrinter>> SpoolerTransport::discover()
{
    const PrinterList listed = co_await QtConcurrent::run(listOnWorker, &_spooler);
    // Has to come before the empty check, or a failing spooler would be reported as no printer
    // installed.
    rethrowIfSet(listed.error);
    const QStringList &names = listed.names;
    if (names.isEmpty()) {
        throw PrinterException(
            QStringLiteral("Windows no tiene ninguna impresora instalada. Conecta la impresora por "
                           "USB e instálala desde Configuración → Impresoras."));
    }
    std::vector<DiscoveredPrinter> printers;
    for (const QString &name : names) {
        // The printer name doubles as the id, because send() hands that id back to the spooler as
        // the name.
        printers.push_back({name, name});
    }
    co_return printers;
}
