#pragma once

#include "ticket/label_ticket.h"

#include <QByteArray>
#include <QString>

#include <vector>

// What a sheet prints of one label, its price already written out, so a worker thread can paint it.
struct SheetLabel
{
    QString description;
    QString priceText;
    QString code;
    QString businessName;
};

// A page printer (an office printer, or a PDF): label tickets are gathered onto sheets of labels,
// three across and seven down on a letter page, put out whole once the run is over.
class LabelSheetPrinter final : public Printer
{
public:
    // The currencies outlive the printer.
    explicit LabelSheetPrinter(const CurrencyCatalog &currencies);

    // A ticket without a label is refused with UserError: a sheet holds labels only.
    QCoro::Task<> printTicket(Ticket ticket) override;
    const std::vector<SheetLabel> &labels() const { return _labels; }

private:
    const CurrencyCatalog &_currencies;
    std::vector<SheetLabel> _labels;
};

// The labels in order on as many letter-size pages as they fill, as a PDF.
QByteArray labelSheetsPdf(const std::vector<SheetLabel> &labels);
// The sheets on one of the computer's printers; blocks, so it runs on a worker thread. Throws
// PrinterException when the printer is gone or refuses the job.
void printLabelSheets(const QString &printerName, const std::vector<SheetLabel> &labels);
// The computer's printers by name; blocks, so it runs on a worker thread.
QStringList pagePrinterNames();
