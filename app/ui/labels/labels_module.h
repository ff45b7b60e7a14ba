#pragma once

#include <QString>
#include <QWidget>

#include <functional>

struct ProductsStores;
class ThermalPrinter;

// The labels screen over the register's catalogue. Codes come from the block of this register's
// receipt prefix. Without a printer service the labels go to the console.
QWidget *labelsScreenFor(const ProductsStores &stores, const QString &receiptPrefix, ThermalPrinter *printer,
                         std::function<void(QWidget *context)> openPrinterSettings);
