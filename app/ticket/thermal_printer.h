#pragma once

#include "ticket/console_printer.h"
#include "ticket/escpos_documents.h"
#include "ticket/print_incident.h"
#include "ticket/printer_settings.h"
#include "ticket/printer_transport.h"
#include "ticket/shelf_label.h"

#include <QObject>
#include <QSet>

#include <chrono>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

class CurrencyCatalog;
class TimerFactory;
struct ShiftCloseReport;

using PrinterTransports = std::map<PrinterLinkKind, std::unique_ptr<PrinterTransport>>;

// The one object through which the register prints. Each job is bounded in time; a receipt that
// fails becomes an incident instead of an error, and the sale it belongs to stands.
class ThermalPrinter final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds jobTimeLimit{20};

    // The timers, currencies and console outlive the service.
    ThermalPrinter(PrinterTransports transports, TimerFactory &timers, const CurrencyCatalog &currencies,
                   std::ostream &console, PrinterSettings settings = {}, QObject *parent = nullptr);

    const PrinterSettings &settings() const { return _settings; }
    // Whether this computer can reach a printer over that kind of link.
    bool hasTransport(PrinterLinkKind kind) const { return transportFor(kind) != nullptr; }
    void setSettings(const PrinterSettings &settings) { _settings = settings; }

    // Never fails: a failure is recorded as an incident and reported in the result. Returns at the
    // first wait, so the next sale goes on while the printer works. A ticket that carries a shelf
    // label prints as one label job, and its failure is only reported.
    QCoro::Task<TicketPrintResult> printTicket(Ticket ticket);
    // A copy of a past ticket: the drawer stays shut (no money changes hands) and a failure is only
    // reported, since the sale's own receipt already came out or has its incident.
    QCoro::Task<TicketPrintResult> reprintTicket(Ticket ticket);
    // True when the ticket printed (its incident is gone), or when there is no such incident.
    // A retry already running for the incident is not doubled: that call gives false.
    QCoro::Task<bool> retry(int incidentId);
    void dismiss(int incidentId);
    const std::vector<PrintIncident> &incidents() const { return _incidents; }
    bool isRetrying(int incidentId) const { return _retrying.contains(incidentId); }

    // Never fails and raises no incident: its caller decides whether to try again.
    QCoro::Task<TicketPrintResult> printShiftClose(ShiftCloseReport report);
    // A report that failed every try becomes an incident, retried like a receipt's.
    void keepShiftCloseIncident(ShiftCloseReport report, const QString &message);
    // One job per label, in order; the batch stops at the first failure and says how many went out.
    QCoro::Task<LabelPrintResult> printLabels(std::vector<ShelfLabel> labels);

    // Tries settings still being edited; throws PrinterException or JobTimedOut.
    QCoro::Task<> printTest(PrinterSettings settings, QString businessName);
    QCoro::Task<std::vector<DiscoveredPrinter>> discover(PrinterLinkKind kind);
    QCoro::Task<> probeNetwork(QString deviceId);

signals:
    void incidentsChanged();

private:
    struct Failure
    {
        QString message;
        bool timedOut = false;
    };

    QCoro::Task<std::optional<Failure>> attempt(Ticket ticket, bool pulseDrawer);
    QCoro::Task<std::optional<Failure>> attemptReport(std::shared_ptr<const ShiftCloseReport> report);
    QCoro::Task<> sendBounded(PrinterTransport &transport, QString deviceId, QByteArray bytes);
    // Sends with the current settings' link and device; throws what the transport throws.
    QCoro::Task<> sendConfigured(QByteArray bytes);
    PrinterTransport *transportFor(PrinterLinkKind kind) const;
    void replaceIncident(const PrintIncident &incident);

    PrinterTransports _transports;
    TimerFactory &_timers;
    const CurrencyCatalog &_currencies;
    ConsolePrinter _console;
    PrinterSettings _settings;
    LogoRasters _logos;
    std::vector<PrintIncident> _incidents;
    QSet<int> _retrying;
    int _nextIncidentId = 1;
};
