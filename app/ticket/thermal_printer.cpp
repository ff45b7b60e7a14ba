/*
 * Turns tickets, shift-close reports and shelf labels into printer bytes and sends them over the
 * transport that matches the current settings, or writes them to the console when no printer is
 * configured. Sends are coroutines under a shared time limit, and the attempt methods turn
 * exceptions into a Failure value. A failed ticket is kept in the incident list, from which retry
 * runs it again and then removes or updates it. Since this object can be destroyed or its list
 * changed during a wait, code that touches members after one checks a QPointer first.
 */
#include "ticket/thermal_printer.h"

#include "ticket/job_time_limit.h"
#include "ticket/network_transport.h"
#include "ticket/shift_close_report.h"

#include <QPointer>

#include <algorithm>
#include <memory>

namespace {

const QString noAnswer = QStringLiteral("La impresora no contestó. Revisa que esté encendida y con papel.");
const QString shortNoAnswer = QStringLiteral("La impresora no contestó.");

// A UserError carries text written for the user, so that is preferred over what().
QString detailOf(const std::exception &error)
{
    if (const auto *user = dynamic_cast<const UserError *>(&error)) {
        return user->userMessage();
    }
    return QString::fromUtf8(error.what());
}

// The list lands in shared storage: a listing that outlives its time limit still has somewhere
// to write.
QCoro::Task<> collect(QCoro::Task<std::vector<DiscoveredPrinter>> listing,
                      std::shared_ptr<std::vector<DiscoveredPrinter>> into)
{
    *into = co_await listing;
}

} // namespace

ThermalPrinter::ThermalPrinter(PrinterTransports transports, TimerFactory &timers,
                               const CurrencyCatalog &currencies, std::ostream &console,
                               PrinterSettings settings, QObject *parent)
    : QObject(parent)
    , _transports(std::move(transports))
    , _timers(timers)
    , _currencies(currencies)
    , _console(console, currencies)
    , _settings(std::move(settings))
{
}

// The returned pointer is borrowed from the map, which keeps ownership. Null means that no
// transport is registered for this kind of link, and callers turn that into their own message.
PrinterTransport *ThermalPrinter::transportFor(PrinterLinkKind kind) const
{
    const auto found = _transports.find(kind);
    return found == _transports.end() ? nullptr : found->second.get();
}

// Printing jobs all pass through here, so the limit applies equally to tickets, reports, labels
// and test pages. Running past it surfaces as JobTimedOut, which callers tell apart from a refusal
// by the printer.
QCoro::Task<> ThermalPrinter::sendBounded(PrinterTransport &transport, QString deviceId, QByteArray bytes)
{
    co_await withTimeLimit(transport.send(std::move(deviceId), std::move(bytes)), _timers, jobTimeLimit);
}

QCoro::Task<> ThermalPrinter::sendConfigured(QByteArray bytes)
{
    // Link and device are read when the job starts, so a retry after a settings change goes to the
    // newly chosen printer.
    PrinterTransport *transport = transportFor(_settings.link);
    if (transport == nullptr) {
        throw PrinterException(QStringLiteral("No hay ninguna impresora configurada."));
    }
    co_await sendBounded(*transport, _settings.deviceId, std::move(bytes));
}

// The console case is settled here and not left to attemptReport, which would return no failure
// and make the result read as printed. A failure is only returned; keeping it as an incident is a
// separate call to keepShiftCloseIncident.
QCoro::Task<TicketPrintResult> ThermalPrinter::printShiftClose(ShiftCloseReport report)
{
    if (!_settings.configured()) {
        _console.printText(report.textForColumns(paperColumns(_settings.paper)));
        co_return TicketPrintResult{TicketPrintStatus::console,
                                    QStringLiteral("Sin impresora: el corte se escribió en la consola.")};
    }
    auto shared = std::make_shared<const ShiftCloseReport>(std::move(report));
    QCoro::Task<std::optional<Failure>> job = attemptReport(std::move(shared));
    const std::optional<Failure> failure = co_await std::move(job);
    if (failure) {
        co_return TicketPrintResult{TicketPrintStatus::failed, failure->message};
    }
    co_return TicketPrintResult{TicketPrintStatus::printed, QStringLiteral("Corte impreso.")};
}

QCoro::Task<std::optional<ThermalPrinter::Failure>>
ThermalPrinter::attemptReport(std::shared_ptr<const ShiftCloseReport> report)
{
    // A retry can get here after the printer was removed from the settings. Writing to the console
    // then counts as success, so the incident is dismissed.
    if (!_settings.configured()) {
        _console.printText(report->textForColumns(paperColumns(_settings.paper)));
        co_return std::nullopt;
    }
    try {
        co_await sendConfigured(
            escPosShiftClose(*report, _settings.codePage, _settings.cut, _settings.paper));
        co_return std::nullopt;
    } catch (const PrinterException &error) {
        co_return Failure{error.userMessage(), false};
    } catch (const JobTimedOut &) {
        // Only a timeout sets the flag: the job was already handed over, so paper may still come
        // out. The other failures leave it false.
        co_return Failure{shortNoAnswer, true};
    } catch (const std::exception &error) {
        co_return Failure{QStringLiteral("No se pudo imprimir el corte. ") + detailOf(error), false};
    }
}

void ThermalPrinter::keepShiftCloseIncident(ShiftCloseReport report, const QString &message)
{
    PrintIncident incident;
    incident.id = _nextIncidentId++;
    // The filled report pointer is what makes retry choose attemptReport over the ticket path.
    incident.report = std::make_shared<const ShiftCloseReport>(std::move(report));
    incident.message = message;
    _incidents.push_back(std::move(incident));
    emit incidentsChanged();
}

QCoro::Task<LabelPrintResult> ThermalPrinter::printLabels(std::vector<ShelfLabel> labels)
{
    const int total = static_cast<int>(labels.size());
    // The copy keeps paper, code page, cut and barcode choice the same for the whole batch, even
    // if setSettings is called while a label is being sent.
    const PrinterSettings settings = _settings;
    if (!settings.configured()) {
        for (const ShelfLabel &label : labels) {
            _console.printText(labelText(label, paperColumns(settings.paper), _currencies));
        }
        co_return LabelPrintResult{total, total, std::nullopt, true};
    }
    int printed = 0;
    // The service may be destroyed while a label is being sent. The loop checks this before each
    // label because sendConfigured and the currencies are reached through this object.
    QPointer<ThermalPrinter> alive(this);
    for (const ShelfLabel &label : labels) {
        if (!alive) {
            co_return LabelPrintResult{printed, total, QStringLiteral("La impresión se interrumpió."), false};
        }
        try {
            co_await sendConfigured(escPosLabel(label, settings.labelBarcode, settings.codePage,
                                                settings.labelCut, settings.paper, _currencies));
        } catch (const PrinterException &error) {
            co_return LabelPrintResult{printed, total, error.userMessage(), false};
        } catch (const JobTimedOut &) {
            co_return LabelPrintResult{printed, total, shortNoAnswer, false};
        } catch (const std::exception &error) {
            co_return LabelPrintResult{printed, total,
                                       QStringLiteral("No se pudo imprimir. ") + detailOf(error), false};
        }
        // Counted only after the send returns, so if the third of five labels fails, the result
        // says 2 of 5.
        ++printed;
    }
    co_return LabelPrintResult{printed, total, std::nullopt, false};
}

// Builds and sends one receipt, giving back nothing on success and a Failure otherwise. Building
// the bytes sits inside the try as well, so an exception there also ends as a Failure and not in
// the caller.
QCoro::Task<std::optional<ThermalPrinter::Failure>> ThermalPrinter::attempt(Ticket ticket, bool pulseDrawer)
{
    try {
        EscPosOptions options = EscPosOptions::of(_settings);
        // The drawer opens only if the settings ask for it and the caller allows it. A first print
        // passes true; a reprint passes false.
        options.openDrawer = options.openDrawer && pulseDrawer;
        const QByteArray bytes = escPosTicket(ticket, options, _currencies, &_logos);
        PrinterTransport *transport = transportFor(_settings.link);
        if (transport == nullptr) {
            throw PrinterException(QStringLiteral("No hay ninguna impresora configurada."));
        }
        co_await sendBounded(*transport, _settings.deviceId, bytes);
        co_return std::nullopt;
    } catch (const PrinterException &error) {
        co_return Failure{error.userMessage(), false};
    } catch (const JobTimedOut &) {
        // The flag is stored with the incident and later decides whether a retry may pulse the
        // drawer.
        co_return Failure{noAnswer, true};
    } catch (const std::exception &) {
        co_return Failure{QStringLiteral("No se pudo imprimir el ticket."), false};
    }
}

QCoro::Task<TicketPrintResult> ThermalPrinter::printTicket(Ticket ticket)
{
    if (ticket.label) {
        // A label is no sale's receipt: a failure is reported, never kept as an incident.
        QCoro::Task<LabelPrintResult> printing = printLabels({*ticket.label});
        const LabelPrintResult result = co_await std::move(printing);
        if (result.error) {
            co_return TicketPrintResult{TicketPrintStatus::failed, *result.error};
        }
        if (result.toConsole) {
            co_return TicketPrintResult{
                TicketPrintStatus::console,
                QStringLiteral("Sin impresora: la etiqueta se escribió en la consola.")};
        }
        co_return TicketPrintResult{TicketPrintStatus::printed, QStringLiteral("Etiqueta impresa.")};
    }
    if (!_settings.configured()) {
        _console.printTicket(ticket, paperColumns(_settings.paper));
        co_return TicketPrintResult{TicketPrintStatus::console,
                                    QStringLiteral("Sin impresora: el ticket se escribió en la consola.")};
    }
    QPointer<ThermalPrinter> alive(this);
    // The ticket is passed as a copy because the original is still needed for the incident if the
    // attempt fails.
    const std::optional<Failure> failure = co_await attempt(ticket, true);
    if (!failure) {
        co_return TicketPrintResult{TicketPrintStatus::printed, QStringLiteral("Ticket impreso.")};
    }
    // The incident list exists only while the service does. If the service is gone, the caller
    // still gets the failure, but nothing is recorded.
    if (alive) {
        PrintIncident incident{
            _nextIncidentId++, std::move(ticket), failure->message, 1, failure->timedOut, nullptr};
        _incidents.push_back(std::move(incident));
        emit incidentsChanged();
    }
    co_return TicketPrintResult{TicketPrintStatus::failed, failure->message};
}

QCoro::Task<TicketPrintResult> ThermalPrinter::reprintTicket(Ticket ticket)
{
    if (!_settings.configured()) {
        _console.printTicket(ticket, paperColumns(_settings.paper));
        co_return TicketPrintResult{TicketPrintStatus::console,
                                    QStringLiteral("Sin impresora: el ticket se escribió en la consola.")};
    }
    // No member is touched after this wait, so no QPointer check is needed here.
    const std::optional<Failure> failure = co_await attempt(std::move(ticket), false);
    if (!failure) {
        co_return TicketPrintResult{TicketPrintStatus::printed, QStringLiteral("Ticket impreso.")};
    }
    co_return TicketPrintResult{TicketPrintStatus::failed, failure->message};
}

QCoro::Task<bool> ThermalPrinter::retry(int incidentId)
{
    const auto found =
        std::find_if(_incidents.begin(), _incidents.end(),
                     [incidentId](const PrintIncident &incident) { return incident.id == incidentId; });
    if (found == _incidents.end()) {
        co_return true;
    }
    // One job per incident at a time: a second call while the first still waits would put the same
    // receipt on paper twice.
    if (_retrying.contains(incidentId)) {
        co_return false;
    }
    // A copy, because the list may grow or shrink during the wait and would leave the iterator
    // dangling.
    const PrintIncident incident = *found;
    // Marked before the first wait, so that a second call already sees it, and announced so that
    // listeners can read isRetrying.
    _retrying.insert(incidentId);
    emit incidentsChanged();
    QPointer<ThermalPrinter> alive(this);
    // A ticket that may already have come out is reprinted without opening the drawer again.
    QCoro::Task<std::optional<Failure>> job =
        incident.report ? attemptReport(incident.report) : attempt(incident.ticket, !incident.mayHavePrinted);
    const std::optional<Failure> failure = co_await std::move(job);
    // With the service gone there is no list or mark left to update, so only the outcome is
    // returned.
    if (!alive) {
        co_return !failure;
    }
    // Cleared before dismiss or replaceIncident, whose signal then finds the incident no longer
    // retrying.
    _retrying.remove(incidentId);
    if (!failure) {
        dismiss(incidentId);
        co_return true;
    }
    replaceIncident(incident.again(failure->message, failure->timedOut));
    co_return false;
}

// Overwrites the entry with the same id in place, so its position in the list stays. The signal
// goes out even without a match, since retry has just cleared its mark.
void ThermalPrinter::replaceIncident(const PrintIncident &incident)
{
    // The cashier may have let it go while the retry ran: it is not brought back.
    for (PrintIncident &held : _incidents) {
        if (held.id == incident.id) {
            held = incident;
        }
    }
    emit incidentsChanged();
}

// Signals only when something was removed, so an unknown id is harmless. It does not stop a retry
// that is already running.
void ThermalPrinter::dismiss(int incidentId)
{
    const auto removed =
        std::remove_if(_incidents.begin(), _incidents.end(),
                       [incidentId](const PrintIncident &incident) { return incident.id == incidentId; });
    if (removed != _incidents.end()) {
        _incidents.erase(removed, _incidents.end());
        emit incidentsChanged();
    }
}

// Works from the settings passed in and leaves the stored ones alone. Unlike the ticket methods it
// lets exceptions through, so the caller must catch them.
QCoro::Task<> ThermalPrinter::printTest(PrinterSettings settings, QString businessName)
{
    PrinterTransport *transport = transportFor(settings.link);
    if (transport == nullptr) {
        throw PrinterException(QStringLiteral("Elige primero cómo se conecta la impresora."));
    }
    if (settings.deviceId.isEmpty()) {
        throw PrinterException(QStringLiteral("Elige primero una impresora de la lista."));
    }
    co_await sendBounded(*transport, settings.deviceId,
                         escPosTestPage(businessName, EscPosOptions::of(settings)));
}

QCoro::Task<std::vector<DiscoveredPrinter>> ThermalPrinter::discover(PrinterLinkKind kind)
{
    PrinterTransport *transport = transportFor(kind);
    if (transport == nullptr) {
        throw PrinterException(QStringLiteral("Esa forma de conexión no existe en este equipo."));
    }
    auto found = std::make_shared<std::vector<DiscoveredPrinter>>();
    co_await withTimeLimit(collect(transport->discover(), found), _timers, jobTimeLimit);
    // Returned as a copy: a listing that outlived its limit shares this vector.
    co_return *found;
}

QCoro::Task<> ThermalPrinter::probeNetwork(QString deviceId)
{
    // Probing belongs to NetworkTransport, hence the cast. It gives null both when no network
    // transport is registered and when the registered one is of another type.
    auto *network = dynamic_cast<NetworkTransport *>(transportFor(PrinterLinkKind::network));
    if (network == nullptr) {
        throw PrinterException(QStringLiteral("Este equipo no tiene impresión en red."));
    }
    co_await withTimeLimit(network->probe(std::move(deviceId)), _timers, jobTimeLimit);
}
