#pragma once

#include "data/history/sale_record.h"
#include "ui/after_sale/sale_reprint.h"

#include <QCoro/QCoroTask>
#include <QString>

class CurrencyCatalog;
class LRoute;
class QWidget;
class ThermalPrinter;

// Where a past ticket can be printed again; without it the dialog offers no reprint.
struct SaleReprint
{
    ThermalPrinter *printer = nullptr;
    ReprintContext context{};
};

// Shows a past ticket, read-only, until the cashier closes it.
QCoro::Task<> showSaleReceipt(QWidget *context, SaleRecord sale, const CurrencyCatalog &currencies,
                              SaleReprint reprint = {});
// For a credit ticket sold on another register: says where to look instead.
void showSaleNotHere(QWidget *context, const QString &receiptNumber);

// The dialog's frame; shown by showSaleReceipt.
QWidget *saleReceiptFrame(const SaleRecord &sale, const CurrencyCatalog &currencies,
                          const SaleReprint &reprint, LRoute &route);
