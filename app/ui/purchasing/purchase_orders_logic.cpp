/*
 * Decides how purchase orders are named, coloured, filtered and dated on screen, without touching
 * widgets or stores. An order carries two states, its own status and how much of it has been
 * received, and the functions here weigh them in a fixed order. Text and tone are decided
 * separately, so a new status has to be added to both, and to the filter.
 */
#include "ui/purchasing/purchase_orders_logic.h"

#include <array>

namespace {

bool everyLineReceived(const PurchaseOrder &order)
{
    return order.receiptStatus() == ReceiptStatus::received;
}

} // namespace

QString orderFilterKey(OrderFilter filter)
{
    switch (filter) {
    case OrderFilter::all:
        return QStringLiteral("todas");
    case OrderFilter::draft:
        return QStringLiteral("borrador");
    case OrderFilter::sent:
        return QStringLiteral("enviada");
    case OrderFilter::received:
        return QStringLiteral("recibida");
    }
    return QStringLiteral("todas");
}

QString orderStatusText(const PurchaseOrder &order)
{
    // Cancellation is tested first, so an order cancelled after a partial delivery still reads
    // "Cancelada". After that, anything received outranks sent or draft.
    if (order.status == PurchaseOrderStatus::cancelled) {
        return QStringLiteral("Cancelada");
    }
    if (order.receiptStatus() != ReceiptStatus::pending) {
        return receiptStatusLabel(order.receiptStatus());
    }
    return order.status == PurchaseOrderStatus::sent ? QStringLiteral("Enviada") : QStringLiteral("Borrador");
}

OrderTone orderTone(const PurchaseOrder &order)
{
    if (order.status == PurchaseOrderStatus::cancelled) {
        return OrderTone::grey;
    }
    // Only a complete receipt turns the tag green. A partly received order has the receipt's label
    // as its text but keeps the blue or amber of its status.
    if (everyLineReceived(order)) {
        return OrderTone::green;
    }
    return order.status == PurchaseOrderStatus::sent ? OrderTone::blue : OrderTone::amber;
}

std::vector<PurchaseOrder> ordersShown(const std::vector<PurchaseOrder> &orders, const QString &search,
                                       OrderFilter filter, const SupplierNameOf &supplierName)
{
    const QString query = search.trimmed().toLower();
    std::vector<PurchaseOrder> shown;
    for (const PurchaseOrder &order : orders) {
        if (!query.isEmpty()) {
            // Number and name are joined and lowercased like the query, so either can match, in
            // part and in any case. An empty search skips this and the supplier lookup.
            const QString haystack =
                (order.number + QLatin1Char(' ') + supplierName(order.supplierId)).toLower();
            if (!haystack.contains(query)) {
                continue;
            }
        }
        const bool pending = order.receiptStatus() == ReceiptStatus::pending;
        // "Enviada" drops an order as soon as something arrives, and "recibida" takes it over,
        // partial deliveries included. The received filter looks only at the receipt, so a
        // cancelled order with deliveries is kept there too.
        const bool kept =
            filter == OrderFilter::all
            || (filter == OrderFilter::draft && order.status == PurchaseOrderStatus::draft)
            || (filter == OrderFilter::sent && order.status == PurchaseOrderStatus::sent && pending)
            || (filter == OrderFilter::received && !pending);
        if (kept) {
            shown.push_back(order);
        }
    }
    return shown;
}

QString shortOrderDate(const QDate &day)
{
    static const std::array<const char *, 12> months{"ene", "feb", "mar", "abr", "may", "jun",
                                                     "jul", "ago", "sep", "oct", "nov", "dic"};
    // An invalid date has month 0, which would index position -1 and make at() throw. A valid 5
    // March uses index 2 and gives "5 mar.".
    if (!day.isValid()) {
        return QString();
    }
    return QString::number(day.day()) + QLatin1Char(' ') + QLatin1String(months.at(day.month() - 1))
           + QLatin1Char('.');
}

// buildOrderDetail() recognises a recommended order by comparing its note with this text. Changing
// it would make orders already saved with the old text lose their banner and show it as an
// ordinary note.
QString recommendedOrderNote()
{
    return QStringLiteral("Sales Intelligence");
}
