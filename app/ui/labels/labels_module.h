#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class FileSelectorPlugin;
struct ProductsStores;
class ThermalPrinter;

// The labels screen over the register's catalogue. Codes come from the block of this register's
// receipt prefix. Without a printer service the ticket printer's labels go to the console; sheets
// of labels go to the computer's page printers, or to a PDF saved through the file selector.
QWidget *labelsScreenFor(const ProductsStores &stores, const QString &receiptPrefix, ThermalPrinter *printer,
                         std::function<void(QWidget *context)> openPrinterSettings,
                         FileSelectorPlugin *files);
