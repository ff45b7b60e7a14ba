/*
 * Sends print data to a paired Bluetooth printer through the platform link. Each send checks
 * permission and radio, reuses or opens the connection, then writes the bytes piece by piece. The
 * remembered address ties the sends together: it is set only after a successful connection and
 * cleared when connecting or writing fails. Failures reach the caller as PrinterException with a
 * text for the user.
 */
#include "ticket/bluetooth_transport.h"

#include "ticket/bluetooth_printer_link.h"

#include <qcoro/qcorotimer.h>

BluetoothTransport::BluetoothTransport(BluetoothPrinterLink &link, std::chrono::milliseconds pause)
    : _link(link)
    , _pause(pause)
{
}

void BluetoothTransport::checkRadio()
{
    // Permission comes before the radio state, so a user lacking both is told about the permission
    // first.
    if (!_link.permissionGranted()) {
        throw PrinterException(
            QStringLiteral("Falta el permiso de Bluetooth. Acéptalo cuando Android lo pregunte, o "
                           "actívalo en los permisos de la aplicación."));
    }
    if (!_link.radioOn()) {
        throw PrinterException(QStringLiteral("El Bluetooth está apagado. Enciéndelo para imprimir."));
    }
}

QCoro::Task<> BluetoothTransport::connect(QString address)
{
    // Both tests are needed: the address tells which printer was connected last, the link whether
    // that connection still stands.
    if (_connectedAddress == address && _link.isConnected()) {
        co_return;
    }
    if (_connectedAddress) {
        _link.disconnect();
    }
    // Cleared before the attempt, so a failed connection does not leave the former printer
    // remembered as connected.
    _connectedAddress.reset();
    if (!co_await _link.connectTo(address)) {
        throw PrinterException(QStringLiteral(
            "No se pudo conectar con la impresora. Revisa que esté encendida y cerca del equipo."));
    }
    _connectedAddress = address;
}

QCoro::Task<> BluetoothTransport::send(QString deviceId, QByteArray bytes)
{
    if (deviceId.isEmpty()) {
        throw PrinterException(QStringLiteral("No hay ninguna impresora Bluetooth elegida."));
    }
    checkRadio();
    co_await connect(deviceId);
    // 400 bytes go out as pieces of 180, 180 and 40, with two pauses between them. Empty data
    // connects but writes nothing.
    for (qsizetype start = 0; start < bytes.size(); start += chunkSize) {
        if (!co_await _link.write(bytes.mid(start, chunkSize))) {
            // The next send connects anew: this connection is no longer trusted.
            _connectedAddress.reset();
            throw PrinterException(
                QStringLiteral("La impresora dejó de responder a media impresión. Revisa que "
                               "tenga papel y esté encendida."));
        }
        if (start + chunkSize < bytes.size()) {
            co_await QCoro::sleepFor(_pause);
        }
    }
}

QCoro::Task<std::vector<DiscoveredPrinter>> BluetoothTransport::discover()
{
    checkRadio();
    std::vector<DiscoveredPrinter> printers;
    for (const PairedBluetoothDevice &device : _link.pairedDevices()) {
        // The address becomes the id that send later expects as deviceId; a device without a name
        // is listed under its address.
        printers.push_back({device.address, device.name.isEmpty() ? device.address : device.name});
    }
    if (printers.empty()) {
        throw PrinterException(
            QStringLiteral("No hay ninguna impresora emparejada. Empareja la impresora desde los "
                           "ajustes de Bluetooth del equipo y vuelve a buscar."));
    }
    co_return printers;
}
