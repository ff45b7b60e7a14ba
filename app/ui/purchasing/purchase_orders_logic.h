#pragma once

#include "domain/suppliers/purchase_order.h"

#include <QDate>
#include <QString>

#include <functional>
#include <vector>

// The segments above the orders table; the key is each segment's stored name.
enum class OrderFilter { all, draft, sent, received };

QString orderFilterKey(OrderFilter filter);

// The colour of an order's status tag.
enum class OrderTone { grey, green, blue, amber };

// What the list says of an order: cancelled wins, then what has arrived, then whether it went out.
QString orderStatusText(const PurchaseOrder &order);
// Grey for cancelled, green once all arrived, blue once sent, else amber.
OrderTone orderTone(const PurchaseOrder &order);

// The supplier's name of an order, or "Proveedor" when it no longer exists.
using SupplierNameOf = std::function<QString(const QString &supplierId)>;

// The orders a search (number or supplier, any case) and a filter leave, in the given order.
// "Recibidas" takes every order that has received something, whatever its status.
std::vector<PurchaseOrder> ordersShown(const std::vector<PurchaseOrder> &orders, const QString &search,
                                       OrderFilter filter, const SupplierNameOf &supplierName);

// "5 mar.": the local day and the month's abbreviation.
QString shortOrderDate(const QDate &day);

// The note that marks an order made from an approved recommendation.
QString recommendedOrderNote();
