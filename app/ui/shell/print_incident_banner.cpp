/*
 * Draws one held print incident as an amber row with two buttons and passes the cashier's choice
 * back to the printer. The constructor reads the incident's text, action label and retry state
 * once, so a later change shows only in a newly built banner. Dismissing goes straight to the
 * printer, while a retry runs as a detached coroutine that holds just a guarded printer pointer
 * and the incident id.
 */
#include "ui/shell/print_incident_banner.h"

#include "services/detached_task.h"
#include "ticket/thermal_printer.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/shell/shell_notices.h"

#include <QHBoxLayout>
#include <QPointer>

#include <algorithm>

namespace {

// Points into the printer's own vector: use the result at once, since a change to the incidents
// can leave it dangling. Null when no incident with that id is held any more.
const PrintIncident *incidentNamed(const ThermalPrinter &printer, int id)
{
    const std::vector<PrintIncident> &incidents = printer.incidents();
    const auto found = std::find_if(incidents.begin(), incidents.end(),
                                    [id](const PrintIncident &held) { return held.id == id; });
    return found == incidents.end() ? nullptr : &*found;
}

QCoro::Task<> retryIncident(QPointer<ThermalPrinter> printer, int incidentId)
{
    if (!printer) {
        co_return;
    }
    // The printer tells every banner how it went through its incidents; the answer adds nothing.
    QCoro::Task<bool> retrying = printer->retry(incidentId);
    co_await std::move(retrying);
}

} // namespace

PrintIncidentBanner::PrintIncidentBanner(ThermalPrinter &printer, int incidentId, QWidget *parent)
    : QFrame(parent)
    , _printer(printer)
    , _incidentId(incidentId)
{
    setObjectName(QStringLiteral("print-incident"));
    setStyleSheet(QStringLiteral("#print-incident { background: #FFF4DF; border-radius: 8px; }"));
    // An incident that is already gone leaves an empty text and the plain "Reintentar" label
    // below.
    const PrintIncident *incident = incidentNamed(printer, incidentId);
    const bool busy = printer.isRetrying(incidentId);
    QHBoxLayout *row = noticeRow(this, LIcons::printer(), QColor(0x8F, 0x5B, 0x00),
                                 incident != nullptr ? incident->bannerText() : QString(),
                                 QStringLiteral("print-incident-text"));

    auto *dismiss = new LSecondaryButton(
        LSecondaryButtonSpec{.key = QStringLiteral("print-incident-dismiss"),
                             .label = QStringLiteral("Seguir sin imprimir"),
                             .onPressed =
                                 busy ? std::function<void()>() : [this] { _printer.dismiss(_incidentId); },
                             .compact = true},
        this);
    dismiss->setObjectName(QStringLiteral("print-incident-dismiss"));
    // While a retry runs, both buttons are disabled and their handlers are empty.
    dismiss->setEnabled(!busy);
    row->addWidget(dismiss, 0, Qt::AlignVCenter);
    const QString action = incident != nullptr ? incident->actionLabel() : QStringLiteral("Reintentar");
    auto *again = new LPrimaryButton(
        LPrimaryButtonSpec{.key = QStringLiteral("print-incident-retry"),
                           .label = busy ? QStringLiteral("Imprimiendo…") : action,
                           .onPressed = busy ? std::function<void()>() : [this] { retry(); },
                           .compact = true},
        this);
    again->setObjectName(QStringLiteral("print-incident-retry"));
    again->setEnabled(!busy);
    row->addWidget(again, 0, Qt::AlignVCenter);
}

void PrintIncidentBanner::retry()
{
    // The task takes nothing from the banner itself, so deleting the banner does not stop a retry
    // under way.
    runDetached(retryIncident(QPointer<ThermalPrinter>(&_printer), _incidentId),
                QStringLiteral("reintentar impresión"));
}
