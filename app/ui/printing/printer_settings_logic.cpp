/*
 * Holds an editable copy of the printer settings and runs the four printer actions on it. The
 * setters all end in change(), which replaces the working copy, drops the last success text and
 * next step, and emits changed(). run() lets one action through at a time, leaves the work to
 * perform() and turns a thrown exception into error text; it emits changed() when the action
 * starts and again when it ends. The typed IP, port and Windows port texts live apart from the
 * working copy, so they survive when the device id derived from them is cleared or replaced.
 */
#include "ui/printing/printer_settings_logic.h"

#include "domain/base/user_error.h"
#include "ticket/network_transport.h"
#include "ticket/printer_settings_store.h"
#include "ticket/thermal_printer.h"

#include <QPointer>

namespace {

constexpr quint16 defaultPort = 9100;

std::optional<QString> successFor(PrinterSettingsLogic::Action action)
{
    switch (action) {
    case PrinterSettingsLogic::Action::save:
        return QStringLiteral("Configuración guardada.");
    case PrinterSettingsLogic::Action::test:
        return QStringLiteral("Salió la prueba. Revisa que los acentos y la ñ se lean bien.");
    case PrinterSettingsLogic::Action::probe:
        return QStringLiteral("La impresora contestó. Ya puedes imprimir la prueba.");
    case PrinterSettingsLogic::Action::search:
        // A search has no sentence of its own: the list of printers it found is the answer.
        break;
    }
    return std::nullopt;
}

} // namespace

PrinterSettingsLogic::PrinterSettingsLogic(ThermalPrinter &printer, QString businessName,
                                           QString settingsPath, QObject *parent)
    : QObject(parent)
    , _printer(printer)
    , _businessName(std::move(businessName))
    , _settingsPath(std::move(settingsPath))
    , _working(printer.settings())
{
}

bool PrinterSettingsLogic::linkEnabled(PrinterLinkKind kind) const
{
    // Having no printer needs no transport, so that choice stays open even when the printer
    // service has none at all.
    return kind == PrinterLinkKind::none || _printer.hasTransport(kind);
}

void PrinterSettingsLogic::initialiseNetworkFields()
{
    // _ip stands for both fields, since they are filled together. Once set, neither is read from
    // the device id again, or typed text would be lost.
    if (_ip) {
        return;
    }
    // A device id that does not parse as a network address, such as one kept from another link,
    // gives an empty IP and port 9100.
    const std::optional<NetworkAddress> address = NetworkTransport::parse(_working.deviceId);
    _ip = address ? address->host : QString();
    _port = QString::number(address ? address->port : defaultPort);
}

QString PrinterSettingsLogic::ipText()
{
    initialiseNetworkFields();
    return *_ip;
}

QString PrinterSettingsLogic::portText()
{
    initialiseNetworkFields();
    return *_port;
}

QString PrinterSettingsLogic::windowsPortText()
{
    if (!_windowsPort) {
        // Under another link the device id says nothing about a Windows port, so the field starts
        // empty.
        _windowsPort = _working.link == PrinterLinkKind::windows ? _working.deviceId : QString();
    }
    return *_windowsPort;
}

void PrinterSettingsLogic::change(const PrinterSettings::Changes &changes)
{
    _working = _working.copyWith(changes);
    _success.reset();
    _nextStep.reset();
    emit changed();
}

void PrinterSettingsLogic::chooseLink(PrinterLinkKind kind)
{
    if (!linkEnabled(kind)) {
        return;
    }
    // The printers found and the chosen device belong to the link being left, so both are dropped,
    // even when the same link is chosen again.
    _found.clear();
    change({.link = kind, .deviceId = QString(), .deviceName = QString()});
}

// Derives the device id from the two typed texts. Callers fill the fields first, because both
// optionals are dereferenced here unchecked.
void PrinterSettingsLogic::rebuildNetworkDevice()
{
    const QString host = _ip->trimmed();
    bool read = false;
    const uint port = _port->trimmed().toUInt(&read);
    // The port text itself is left as typed; only the id falls back. "9101" is used as it is,
    // while "", "abc", "0" and "70000" all give 9100.
    const auto chosenPort = static_cast<quint16>(read && port > 0 && port <= 65535 ? port : defaultPort);
    // Without a host there is no device: the empty id also turns canProbe() off.
    const QString device = host.isEmpty() ? QString() : NetworkTransport::deviceIdFor(host, chosenPort);
    change({.deviceId = device, .deviceName = device});
}

void PrinterSettingsLogic::setIp(const QString &text)
{
    initialiseNetworkFields();
    _ip = text;
    rebuildNetworkDevice();
}

void PrinterSettingsLogic::setPort(const QString &text)
{
    initialiseNetworkFields();
    _port = text;
    rebuildNetworkDevice();
}

void PrinterSettingsLogic::setWindowsPort(const QString &text)
{
    _windowsPort = text;
    change({.deviceId = text.trimmed(), .deviceName = text.trimmed()});
}

void PrinterSettingsLogic::choosePrinter(const DiscoveredPrinter &printer)
{
    change({.deviceId = printer.id, .deviceName = printer.name});
}

void PrinterSettingsLogic::setPaper(PaperWidth paper)
{
    change({.paper = paper});
}

void PrinterSettingsLogic::setCodePage(EscPosCodePage codePage)
{
    change({.codePage = codePage});
}

void PrinterSettingsLogic::setCut(bool on)
{
    change({.cut = on});
}

void PrinterSettingsLogic::setOpenDrawer(bool on)
{
    change({.openDrawer = on});
}

void PrinterSettingsLogic::setLabelBarcode(LabelBarcodeMode mode)
{
    change({.labelBarcode = mode});
}

void PrinterSettingsLogic::setLabelCut(bool on)
{
    change({.labelCut = on});
}

QCoro::Task<> PrinterSettingsLogic::perform(Action action)
{
    switch (action) {
    case Action::save:
        PrinterSettingsStore(_settingsPath).save(_working);
        // Handed over only after the file was written: if saving throws, the printer service keeps
        // its former settings.
        _printer.setSettings(_working);
        break;
    case Action::test:
        co_await _printer.printTest(_working, _businessName);
        break;
    case Action::probe:
        co_await _printer.probeNetwork(_working.deviceId);
        break;
    case Action::search: {
        // The screen may be closed during the search. The result therefore lands in a local first
        // and reaches the member only if this object still exists.
        QPointer<PrinterSettingsLogic> alive(this);
        const PrinterLinkKind link = _working.link;
        std::vector<DiscoveredPrinter> found = co_await _printer.discover(link);
        if (alive) {
            _found = std::move(found);
        }
        break;
    }
    }
}

QCoro::Task<> PrinterSettingsLogic::run(Action action)
{
    // A second call ends here without a signal and leaves the running action's state alone.
    if (_busy) {
        co_return;
    }
    QPointer<PrinterSettingsLogic> alive(this);
    _busy = true;
    _error.reset();
    _success.reset();
    _nextStep.reset();
    emit changed();
    std::optional<QString> failure;
    try {
        co_await perform(action);
    } catch (const PrinterException &error) {
        // This message is shown as it is; the two handlers below put a general sentence before
        // theirs.
        failure = error.userMessage();
    } catch (const UserError &error) {
        failure = QStringLiteral("No se pudo hablar con la impresora. ") + error.userMessage();
    } catch (const std::exception &error) {
        failure = QStringLiteral("No se pudo hablar con la impresora. ") + QString::fromUtf8(error.what());
    }
    // No member may be touched before this check, since the object can be destroyed while the
    // action is awaited. The failure text is a local of the coroutine, so it outlives the object.
    if (!alive) {
        co_return;
    }
    _busy = false;
    _error = failure;
    if (!failure) {
        _success = successFor(action);
        if (action == Action::probe) {
            _nextStep = Action::test;
        }
    }
    emit changed();
}
