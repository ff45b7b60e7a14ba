#pragma once

#include <QFrame>

class ThermalPrinter;

// Amber banner of one print incident: the ticket (or shift-close report) did not come out, the
// sale stands; offers to try again or to go on without it. It follows the printer's own state, so
// a banner made again while a retry runs still shows it busy.
class PrintIncidentBanner final : public QFrame
{
    Q_OBJECT

public:
    // The printer outlives the banner.
    PrintIncidentBanner(ThermalPrinter &printer, int incidentId, QWidget *parent = nullptr);

private:
    void retry();

    ThermalPrinter &_printer;
    int _incidentId;
};
