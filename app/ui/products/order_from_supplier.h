#pragma once

#include "domain/catalog/product.h"
#include "domain/suppliers/supplier.h"
#include "ui/design/overlay/l_form_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class LRoute;
class LTextController;
class LTextField;
class PurchaseOrderRepository;
class StockSqlite;
class SupplierRepository;

// What a new order proposes: what is missing under the minimum, rounded up, and at least one.
double proposedOrderQuantity(double stock, double minimum);
// A typed order quantity: a finite number above zero, with "," read as the decimal point.
std::optional<double> readOrderQuantity(const QString &text);

// For a known supplier: asks how much of the product to order, creates the purchase order and
// says so; nothing for an unknown supplier or a dismissed question.
QCoro::Task<> orderProductFrom(QPointer<QWidget> context, SupplierRepository &suppliers, StockSqlite &stock,
                               PurchaseOrderRepository &orders, QString supplierId, Product product);
