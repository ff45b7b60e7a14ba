/*
 * Drives ThermalPrinter against a transport that acts out a script: each send takes the next
 * outcome and prints, throws or waits. Timers are fakes the test fires and the console is a string
 * stream, so a time-out needs no waiting. A test finishes a job with waitForTask, or holds the
 * task for a while to look at a job under way. Receipts that fail become incidents, which a
 * successful retry or a dismissal removes; labels and shift reports just return their failure, and
 * a report becomes an incident when it is handed in.
 */
#include "ticket/thermal_printer.h"

#include "app/ticket/sample_ticket.h"
#include "domain/cash/currency_catalog.h"
#include "support/fake_timers.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"
#include "ticket/job_time_limit.h"
#include "ticket/label_ticket.h"
#include "ticket/shift_close_report.h"

#include <QObject>
#include <qcoro/qcorosignal.h>

#include <deque>
#include <gtest/gtest.h>
#include <sstream>

namespace {

// Holds a send until the test lets it go, like a printer that does not answer.
class Gate final : public QObject
{
    Q_OBJECT

signals:
    // The class needs moc although it lives in a .cpp, hence the .moc include at the end of the
    // file.
    void opened();

public:
    // A signal is not remembered: it wakes the sends waiting now, and a send that hangs later
    // needs another call.
    void open() { emit opened(); }
};

// fails throws the printer's own exception with a text for the user, crashes throws a plain
// runtime_error, and hangs waits on the gate and then counts as printed.
enum class Outcome { prints, fails, crashes, hangs };

struct Sent
{
    QString deviceId;
    QByteArray bytes;
};

class ScriptedTransport final : public PrinterTransport
{
public:
    // One outcome per send, taken from the front; once it is empty, sends succeed. Leftovers carry
    // over to the next send.
    std::deque<Outcome> script;
    std::vector<Sent> sent;
    Gate gate;

    QCoro::Task<> send(QString deviceId, QByteArray bytes) override
    {
        // Recorded before the outcome is played, so failed and hanging sends count too.
        sent.push_back({deviceId, bytes});
        const Outcome outcome = script.empty() ? Outcome::prints : script.front();
        if (!script.empty()) {
            script.pop_front();
        }
        if (outcome == Outcome::fails) {
            // The number is that of the send within the test: a failure on the third send reads
            // "Sin papel 3."
            throw PrinterException(QStringLiteral("Sin papel %1.").arg(sent.size()),
                                   QStringLiteral("detalle"));
        }
        if (outcome == Outcome::crashes) {
            throw std::runtime_error("boom");
        }
        if (outcome == Outcome::hangs) {
            co_await qCoro(&gate, &Gate::opened);
        }
    }

    QCoro::Task<std::vector<DiscoveredPrinter>> discover() override { co_return {}; }
};

Ticket ticketNamed(const char *folio)
{
    Ticket ticket = sampleTicket();
    ticket.folio = QString::fromUtf8(folio);
    return ticket;
}

// The drawer is switched on so the tests can tell jobs that carry the pulse from jobs that must
// not.
PrinterSettings networkPrinter()
{
    PrinterSettings settings;
    settings.link = PrinterLinkKind::network;
    settings.deviceId = QStringLiteral("10.0.0.9");
    settings.openDrawer = true;
    return settings;
}

// The length is given because the third byte is zero and would end a C string.
const QByteArray drawerPulse("\x1b\x70\x00\x19\xfa", 5);

class ThermalPrinterTest : public ::testing::Test
{
protected:
    ThermalPrinterTest()
    {
        auto owned = std::make_unique<ScriptedTransport>();
        // The raw pointer is taken before the transport is moved away; ownership goes with the
        // move, so use it while the printer lives.
        transport = owned.get();
        PrinterTransports transports;
        // Network is the one link with a transport, which lets the tests below ask for links that
        // have none.
        transports.emplace(PrinterLinkKind::network, std::move(owned));
        printer = std::make_unique<ThermalPrinter>(std::move(transports), timers, currencies, console,
                                                   networkPrinter());
    }

    // Writes each incident as folio:attempts in list order, so one comparison covers which are
    // left, their order and their tries.
    QStringList incidentSummary() const
    {
        QStringList summary;
        for (const PrintIncident &incident : printer->incidents()) {
            summary.append(QStringLiteral("%1:%2").arg(incident.ticket.folio).arg(incident.attempts));
        }
        return summary;
    }

    // The printer gives out the ids, so a test looks them up by folio; -1 means no such incident.
    int idOf(const QString &folio) const
    {
        for (const PrintIncident &incident : printer->incidents()) {
            if (incident.ticket.folio == folio) {
                return incident.id;
            }
        }
        return -1;
    }

    FakeTimerFactory timers;
    CurrencyCatalog currencies;
    std::ostringstream console;
    ScriptedTransport *transport = nullptr;
    // Declared last and so destroyed first, while the timers, catalogue and console handed to it
    // still exist.
    std::unique_ptr<ThermalPrinter> printer;
};

} // namespace

TEST_F(ThermalPrinterTest, keepsEveryUnprintedTicketUntilItPrintsOrIsDismissed)
{
    struct Step
    {
        enum Kind { print, retry, dismiss } kind;
        const char *folio;
        Outcome outcome;
    };
    struct Row
    {
        const char *name;
        std::vector<Step> steps;
        QStringList expected;
    };
    // The first print counts as attempt one, so two failed retries make A:3. The last row lets B
    // crash instead of fail and dismisses it, which must leave A alone.
    const Row rows[] = {
        {"a later success keeps the earlier failure",
         {{Step::print, "A", Outcome::fails}, {Step::print, "B", Outcome::prints}},
         {QStringLiteral("A:1")}},
        {"a second failure joins the first",
         {{Step::print, "A", Outcome::fails}, {Step::print, "B", Outcome::fails}},
         {QStringLiteral("A:1"), QStringLiteral("B:1")}},
        {"failed retries count attempts",
         {{Step::print, "A", Outcome::fails},
          {Step::retry, "A", Outcome::fails},
          {Step::retry, "A", Outcome::fails}},
         {QStringLiteral("A:3")}},
        {"a retry that prints clears only its own ticket",
         {{Step::print, "A", Outcome::fails},
          {Step::print, "B", Outcome::fails},
          {Step::retry, "A", Outcome::prints}},
         {QStringLiteral("B:1")}},
        {"dismissing lets one ticket go",
         {{Step::print, "A", Outcome::fails},
          {Step::print, "B", Outcome::crashes},
          {Step::dismiss, "B", Outcome::prints}},
         {QStringLiteral("A:1")}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The rows share one printer, so what the previous row left is dismissed first. The loop
        // runs over a copy because dismiss changes the list.
        for (const PrintIncident &incident : std::vector<PrintIncident>(printer->incidents())) {
            printer->dismiss(incident.id);
        }
        for (const Step &step : row.steps) {
            transport->script.push_back(step.outcome);
            const QString folio = QString::fromUtf8(step.folio);
            if (step.kind == Step::print) {
                waitForTask(printer->printTicket(ticketNamed(step.folio)));
            } else if (step.kind == Step::retry) {
                waitForTask(printer->retry(idOf(folio)));
            } else {
                // A dismissal sends nothing, so the outcome queued above would otherwise reach the
                // next row's first send.
                transport->script.clear();
                printer->dismiss(idOf(folio));
            }
        }
        EXPECT_EQ(incidentSummary(), row.expected);
    }
}

TEST_F(ThermalPrinterTest, reportsTheFailureInTheResultAndTheBanner)
{
    transport->script = {Outcome::fails, Outcome::crashes};
    const TicketPrintResult result = waitForTask(printer->printTicket(ticketNamed("A-7")));
    EXPECT_EQ(result.status, TicketPrintStatus::failed);
    EXPECT_EQ(result.message, QStringLiteral("Sin papel 1."));
    ASSERT_EQ(printer->incidents().size(), 1u);
    EXPECT_EQ(printer->incidents()[0].bannerText(),
              QStringLiteral("El ticket A-7 no salió (la venta sí quedó cobrada). Sin papel 1."));
    EXPECT_EQ(printer->incidents()[0].actionLabel(), QStringLiteral("Reintentar"));

    // A failed retry returns false and replaces the message. The text of an unexpected exception,
    // boom, is not shown; a general sentence stands in for it.
    EXPECT_FALSE(waitForTask(printer->retry(printer->incidents()[0].id)));
    EXPECT_EQ(printer->incidents()[0].message, QStringLiteral("No se pudo imprimir el ticket."));
}

TEST_F(ThermalPrinterTest, offersAReprintWithoutDrawerAfterATimeOut)
{
    transport->script = {Outcome::hangs};
    // The job runs up to its first wait inside the call, so it already hangs in send when the task
    // comes back.
    QCoro::Task<TicketPrintResult> printing = printer->printTicket(ticketNamed("A-8"));
    EXPECT_FALSE(printing.isReady());
    EXPECT_TRUE(timers.hasActive(std::chrono::seconds(20)));
    // Fires the limit by hand; the send itself is still waiting on the gate.
    timers.fire(std::chrono::seconds(20));
    const TicketPrintResult result = waitForTask(std::move(printing));
    EXPECT_EQ(result.message,
              QStringLiteral("La impresora no contestó. Revisa que esté encendida y con papel."));
    ASSERT_EQ(printer->incidents().size(), 1u);
    // Copied, because the retry below removes the incident from the list.
    const PrintIncident incident = printer->incidents()[0];
    // After a time-out the paper may or may not have come out. The offer is therefore to reprint,
    // and the second job has no drawer pulse, so the drawer does not open twice for one sale.
    EXPECT_TRUE(incident.mayHavePrinted);
    EXPECT_EQ(incident.actionLabel(), QStringLiteral("Reimprimir"));
    EXPECT_EQ(transport->sent.size(), 1u) << "never retried on its own";

    EXPECT_TRUE(waitForTask(printer->retry(incident.id)));
    ASSERT_EQ(transport->sent.size(), 2u);
    EXPECT_TRUE(transport->sent[0].bytes.contains(drawerPulse));
    EXPECT_FALSE(transport->sent[1].bytes.contains(drawerPulse));
    EXPECT_TRUE(printer->incidents().empty());
    // Lets the abandoned first send end before the fixture goes.
    transport->gate.open();
}

TEST_F(ThermalPrinterTest, neitherHoldsTheNextSaleNorDoublesARetry)
{
    // In order: A fails, the retry of A hangs, B prints. The second retry of the same id comes
    // back false without a send, which is why the total is three.
    transport->script = {Outcome::fails, Outcome::hangs, Outcome::prints};
    waitForTask(printer->printTicket(ticketNamed("A")));
    const int id = printer->incidents()[0].id;
    QCoro::Task<bool> retrying = printer->retry(id);
    EXPECT_TRUE(printer->isRetrying(id));
    EXPECT_FALSE(waitForTask(printer->retry(id)));
    const TicketPrintResult next = waitForTask(printer->printTicket(ticketNamed("B")));
    EXPECT_EQ(next.status, TicketPrintStatus::printed);
    transport->gate.open();
    EXPECT_TRUE(waitForTask(std::move(retrying)));
    EXPECT_EQ(transport->sent.size(), 3u);
    EXPECT_TRUE(printer->incidents().empty());
}

TEST_F(ThermalPrinterTest, writesToTheConsoleAndSaysSoWithoutAPrinter)
{
    struct Row
    {
        const char *name;
        PrinterSettings settings;
    };
    PrinterSettings noDevice = networkPrinter();
    noDevice.deviceId.clear();
    PrinterSettings noLink = networkPrinter();
    noLink.link = PrinterLinkKind::none;
    for (const Row &row : {Row{"no device", noDevice}, Row{"no link", noLink}}) {
        SCOPED_TRACE(row.name);
        // Empties the stream, or the second row would be compared with both tickets.
        console.str({});
        printer->setSettings(row.settings);
        const TicketPrintResult result = waitForTask(printer->printTicket(sampleTicket()));
        // Having no printer is no failure: the text goes out at 32 columns and no incident is
        // kept.
        EXPECT_EQ(result.status, TicketPrintStatus::console);
        EXPECT_TRUE(result.message.startsWith(QStringLiteral("Sin impresora")));
        EXPECT_EQ(QString::fromStdString(console.str()),
                  sampleTicket().render(32, currencies) + QLatin1Char('\n'));
        EXPECT_TRUE(transport->sent.empty());
        EXPECT_TRUE(printer->incidents().empty());
    }
}

TEST_F(ThermalPrinterTest, failsAReceiptForALinkWithoutTransport)
{
    // A link and a device are set, so this is no console case; the missing transport makes it an
    // error.
    PrinterSettings bluetooth = networkPrinter();
    bluetooth.link = PrinterLinkKind::bluetooth;
    printer->setSettings(bluetooth);
    const TicketPrintResult result = waitForTask(printer->printTicket(sampleTicket()));
    EXPECT_EQ(result.message, QStringLiteral("No hay ninguna impresora configurada."));
}

TEST_F(ThermalPrinterTest, retryWithoutIncidentPrintsNothing)
{
    // True means nothing is left to retry, so an unknown id is no error.
    EXPECT_TRUE(waitForTask(printer->retry(42)));
    EXPECT_TRUE(transport->sent.empty());
}

TEST_F(ThermalPrinterTest, letsTheSettingsScreenSeeWhyATestCannotPrint)
{
    struct Row
    {
        const char *name;
        // Held as a function so the call is made inside the try block.
        std::function<QCoro::Task<>()> run;
        const char *message;
    };
    PrinterSettings none;
    PrinterSettings noDevice = networkPrinter();
    noDevice.deviceId.clear();
    const Row rows[] = {
        {"no link", [&] { return printer->printTest(none, QString()); },
         "Elige primero cómo se conecta la impresora."},
        {"no device", [&] { return printer->printTest(noDevice, QString()); },
         "Elige primero una impresora de la lista."},
        {"probe without network", [&] { return printer->probeNetwork(QStringLiteral("10.0.0.9")); },
         "Este equipo no tiene impresión en red."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        try {
            waitForTask(row.run());
            ADD_FAILURE() << "no failure";
        } catch (const PrinterException &error) {
            EXPECT_EQ(error.userMessage(), QString::fromUtf8(row.message));
        }
    }
    try {
        waitForTask(printer->discover(PrinterLinkKind::windows));
        ADD_FAILURE() << "no failure";
    } catch (const PrinterException &error) {
        EXPECT_EQ(error.userMessage(), QStringLiteral("Esa forma de conexión no existe en este equipo."));
    }
    EXPECT_TRUE(transport->sent.empty());
}

TEST_F(ThermalPrinterTest, sendsTheTestPageToTheEditedDevice)
{
    PrinterSettings edited = networkPrinter();
    // Differs from the device the printer was built with, which shows that the page goes to the
    // settings passed in.
    edited.deviceId = QStringLiteral("10.0.0.10");
    waitForTask(printer->printTest(edited, QStringLiteral("Tienda")));
    ASSERT_EQ(transport->sent.size(), 1u);
    EXPECT_EQ(transport->sent[0].deviceId, QStringLiteral("10.0.0.10"));
    // The text stops before the accented ó, whose byte depends on the code page.
    EXPECT_TRUE(transport->sent[0].bytes.contains("Prueba de impresi"));
}

TEST_F(ThermalPrinterTest, stopsALabelBatchAtTheFirstFailure)
{
    const ShelfLabel label{QStringLiteral("Pan"), 500, QStringLiteral("123"), QStringLiteral("unit"),
                           QString()};
    // Five labels and the third send fails: two printed, three sent, the last two not tried.
    transport->script = {Outcome::prints, Outcome::prints, Outcome::fails};
    const LabelPrintResult result = waitForTask(printer->printLabels(std::vector<ShelfLabel>(5, label)));
    EXPECT_EQ(result, (LabelPrintResult{2, 5, QStringLiteral("Sin papel 3."), false}));
    EXPECT_EQ(transport->sent.size(), 3U);

    // Unlike with a receipt, the exception's own text is shown.
    transport->script = {Outcome::crashes};
    EXPECT_EQ(waitForTask(printer->printLabels({label})).error, QStringLiteral("No se pudo imprimir. boom"));
}

// A label that travels as a ticket prints as the label job, never as a receipt, and a failure of it
// is only reported: no sale waits on a shelf label.
TEST_F(ThermalPrinterTest, aTicketCarryingALabelPrintsTheLabelAndKeepsNoIncident)
{
    const ShelfLabel label{QStringLiteral("Pan"), 500, QStringLiteral("2900000000018"),
                           QStringLiteral("unit"), QStringLiteral("Tienda")};
    ASSERT_TRUE(waitForTask(printer->printLabels({label})).printed == 1);
    TicketPrintResult result = waitForTask(printer->printTicket(LabelTicket(label, currencies)));
    EXPECT_EQ(result.status, TicketPrintStatus::printed);
    ASSERT_EQ(transport->sent.size(), 2U);
    EXPECT_EQ(transport->sent[1].bytes, transport->sent[0].bytes) << "the same bytes as the label job";

    transport->script = {Outcome::fails};
    result = waitForTask(printer->printTicket(LabelTicket(label, currencies)));
    EXPECT_EQ(result.status, TicketPrintStatus::failed);
    EXPECT_TRUE(printer->incidents().empty());

    // Without a link the console gets the label's text, not a receipt's.
    PrinterSettings none = networkPrinter();
    none.link = PrinterLinkKind::none;
    printer->setSettings(none);
    console.str({});
    result = waitForTask(printer->printTicket(LabelTicket(label, currencies)));
    EXPECT_EQ(result.status, TicketPrintStatus::console);
    EXPECT_EQ(QString::fromStdString(console.str()), labelText(label, 32, currencies) + QLatin1Char('\n'));
}

TEST_F(ThermalPrinterTest, aShiftCloseReportNeverFailsAndSaysWhereItWent)
{
    ShiftCloseReport report;
    report.businessName = QStringLiteral("Tienda");
    report.openedAt = Timestamp::parseIso(QStringLiteral("2025-03-07T14:00:00Z"));
    report.printedAt = QDateTime(QDate(2025, 3, 7), QTime(20, 30));
    struct Row
    {
        const char *name;
        Outcome outcome;
        TicketPrintStatus status;
        const char *message;
    };
    // A printer error is passed on as it is, anything else gets a sentence in front. The number is
    // 2 because the failing row is the second send of the test.
    const Row rows[] = {
        {"printed", Outcome::prints, TicketPrintStatus::printed, "Corte impreso."},
        {"printer error", Outcome::fails, TicketPrintStatus::failed, "Sin papel 2."},
        {"other error", Outcome::crashes, TicketPrintStatus::failed, "No se pudo imprimir el corte. boom"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        transport->script = {row.outcome};
        const TicketPrintResult result = waitForTask(printer->printShiftClose(report));
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(result.message, QString::fromUtf8(row.message));
    }
    // The failure is just returned; keeping it for a retry takes a call to keepShiftCloseIncident.
    EXPECT_TRUE(printer->incidents().empty());
    EXPECT_TRUE(transport->sent.front().bytes.contains("CORTE DE CAJA"));

    transport->script = {Outcome::hangs};
    auto hanging = printer->printShiftClose(report);
    timers.advance(ThermalPrinter::jobTimeLimit);
    EXPECT_EQ(waitForTask(std::move(hanging)).message, QStringLiteral("La impresora no contestó."));
}

TEST_F(ThermalPrinterTest, aKeptReportIsRetriedAsAReportUntilItPrints)
{
    ShiftCloseReport report;
    report.businessName = QStringLiteral("Tienda");
    report.openedAt = Timestamp::parseIso(QStringLiteral("2025-03-07T14:00:00Z"));
    report.printedAt = QDateTime(QDate(2025, 3, 7), QTime(20, 30));
    // Takes a failure that already happened, so attempts starts at one and the first failed retry
    // makes it two.
    printer->keepShiftCloseIncident(report, QStringLiteral("Tapa abierta."));
    ASSERT_EQ(printer->incidents().size(), 1u);
    const PrintIncident kept = printer->incidents()[0];
    EXPECT_EQ(kept.bannerText(), QStringLiteral("El corte no se imprimió: Tapa abierta."));
    EXPECT_EQ(kept.actionLabel(), QStringLiteral("Reintentar"));

    transport->script = {Outcome::fails, Outcome::prints};
    EXPECT_FALSE(waitForTask(printer->retry(kept.id)));
    ASSERT_EQ(printer->incidents().size(), 1u);
    EXPECT_EQ(printer->incidents()[0].attempts, 2);
    EXPECT_EQ(printer->incidents()[0].bannerText(), QStringLiteral("El corte no se imprimió: Sin papel 1."))
        << "the retry's own failure replaces the message";
    // The incident keeps its id through the failed retry, so the same one works again.
    EXPECT_TRUE(waitForTask(printer->retry(kept.id)));
    EXPECT_TRUE(printer->incidents().empty());
    ASSERT_EQ(transport->sent.size(), 2u);
    // The settings have the drawer switched on, and still no send may carry the pulse.
    for (const Sent &sent : transport->sent) {
        EXPECT_TRUE(sent.bytes.contains("CORTE DE CAJA")) << "the report, never an empty ticket";
        EXPECT_FALSE(sent.bytes.contains(drawerPulse)) << "a report opens no drawer";
    }
}

TEST_F(ThermalPrinterTest, withoutAPrinterTheReportAndLabelsGoToTheConsole)
{
    // Default settings have no link, so both jobs take the console path.
    printer->setSettings(PrinterSettings{});
    ShiftCloseReport report;
    report.businessName = QStringLiteral("Tienda");
    const TicketPrintResult result = waitForTask(printer->printShiftClose(report));
    EXPECT_EQ(result.status, TicketPrintStatus::console);
    EXPECT_EQ(result.message, QStringLiteral("Sin impresora: el corte se escribió en la consola."));
    const ShelfLabel label{QStringLiteral("Pan"), 500, QStringLiteral("123"), QStringLiteral("unit"),
                           QString()};
    // Written labels count as printed; the last flag says they went to the console.
    EXPECT_EQ(waitForTask(printer->printLabels({label, label})),
              (LabelPrintResult{2, 2, std::nullopt, true}));
    const QString written = QString::fromStdString(console.str());
    EXPECT_TRUE(written.contains(QStringLiteral("CORTE DE CAJA")));
    EXPECT_EQ(written.count(QStringLiteral("$5.00")), 2);
    EXPECT_TRUE(transport->sent.empty());
}

#include "thermal_printer_test.moc"
