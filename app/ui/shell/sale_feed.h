#pragma once

#include "domain/business/business_settings.h"
#include "domain/business/cashier.h"
#include "ui/after_sale/sale_reprint.h"
#include "ui/sale/catalogue/catalogue_inputs.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class Register;
class SaleHistoryRepository;
class SaleStockReturns;
class SaleServices;
class QuickListRanking;
class QWidget;

// Products the catalogue search offers per keystroke.
inline constexpr int catalogueSearchLimit = 24;

// The sale history over the open register: voids and refunds take cash out of the open shift's
// drawer, put goods back when the business keeps inventory and reach customer credit.
struct ShellSaleHistory
{
    std::unique_ptr<SaleStockReturns> returns;
    std::unique_ptr<SaleHistoryRepository> history;

    ShellSaleHistory();
    ShellSaleHistory(ShellSaleHistory &&) noexcept;
    ShellSaleHistory &operator=(ShellSaleHistory &&) noexcept;
    ~ShellSaleHistory();
};
ShellSaleHistory saleHistoryFor(Register &reg, bool inventory);
// What a reprint of this register's sales takes besides the sale: the business's name and profile,
// the catalogue units, the tax switch and, while invoicing is enabled, its legend.
ReprintContext reprintContextFor(Register &reg, const std::optional<BusinessSettings> &settings);
// The catalogue unit of a product still active, read when asked.
std::function<std::optional<QString>(const QString &productId)> productUnitOf(Register &reg);
// The invoicing legend printed under tickets, as the server last set it; none while invoicing is off.
std::optional<QString> invoiceLegendOf(Register &reg);

// The catalogue column's answers from the open register: the description search, the department
// lists, the ranking, the card texts and, while `inventoryKept` answers yes, the stock (a kit's
// that of its components). The switch is asked at each card, so the cards follow it at once.
CatalogueColumnInputs catalogueColumnFor(Register &reg, const SaleServices &services,
                                         QuickListRanking &ranking, std::function<bool()> inventoryKept,
                                         std::function<void()> syncNow);

// Opens the refund of one receipt of the history and records what the cashier gives back. A
// receipt no longer found, or a refund the history refuses, is told in a toast and records nothing.
QCoro::Task<> refundReceipt(QPointer<QWidget> context, Register &reg, SaleHistoryRepository &history,
                            Cashier cashier, QString receiptNumber, bool restock);
