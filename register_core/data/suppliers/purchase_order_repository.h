#pragma once

#include "data/events/events_types.h"
#include "domain/suppliers/purchase_order.h"
#include "domain/suppliers/supplier_delivery.h"
#include "domain/suppliers/supplier_types.h"

#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class AppDatabase;
class Clock;
class Event;
class PurchaseOrderSender;
struct PurchaseOrderSavedReading;
class SupplierRepository;
class UlidGenerator;

namespace SQLite {
class Database;
} // namespace SQLite

// Orders of goods to suppliers: numbering, sending, cancelling, what has arrived of each line
// (read from the deliveries received against the order), and what to order next.
class PurchaseOrderRepository final
{
public:
    // `receiptPrefix` is this register's, part of every order number it gives.
    PurchaseOrderRepository(AppDatabase &database, SupplierRepository &suppliers, EventRecorder recordEvent,
                            const Clock &clock, UlidGenerator &ids, QString receiptPrefix);

    // Creates the tables; idempotent, run before first use.
    void migrate();

    // A new draft. Throws ArgumentError without lines.
    PurchaseOrder create(const QString &supplierId, const std::vector<SupplierDeliveryLine> &lines,
                         const std::optional<QString> &note = std::nullopt);
    // Marks the order sent through `channel`; by e-mail only once `sender` has delivered it, and a
    // failed send leaves the order as it was. Throws StateError for a cancelled order or e-mail
    // without a sender, ArgumentError for an e-mail recipient without "@".
    QCoro::Task<PurchaseOrder> send(PurchaseOrder order, PurchaseOrderSender *sender,
                                    std::optional<QString> recipient, PurchaseOrderChannel channel);
    // Throws StateError when every line has arrived.
    PurchaseOrder cancel(const PurchaseOrder &order);

    // Projects purchase_order.saved of other registers; later writes win.
    void applyEvent(const Event &event);

    std::optional<PurchaseOrder> findById(const QString &orderId);
    // Most recently updated first.
    std::vector<PurchaseOrder> list(bool openOnly = false,
                                    const std::optional<QString> &supplierId = std::nullopt);
    // What is still missing of the order, to receive against it.
    DeliveryDraft draftFor(const PurchaseOrder &order) const;

    // The reorder rule over every stocked product, furthest below its minimum first.
    std::vector<SuggestedPurchase> suggested();
    // The suggestions per supplier, by name; the group without supplier last.
    std::vector<ShoppingListGroup> shoppingList();
    // A draft order of a group; `quantities` replace the suggested ones, below 1 leaves a product
    // out. Throws StateError for the group without supplier.
    PurchaseOrder orderFromGroup(const ShoppingListGroup &group, const QHash<QString, qint64> &quantities);
    // Newest first.
    std::vector<PurchasePrice> priceHistory(const QString &productId, int limit = 100);
    // Each supplier's latest price of the product, cheapest first.
    std::vector<SupplierPriceQuote> compareSuppliers(const QString &productId);

private:
    PurchaseOrder save(const PurchaseOrder &order, std::optional<PurchaseOrderStatus> status = std::nullopt,
                       std::optional<PurchaseOrderChannel> channel = std::nullopt,
                       const std::optional<QString> &recipient = std::nullopt);
    void upsert(const PurchaseOrderSavedReading &order, const QString &source, Timestamp at);
    QString nextNumber();
    PurchaseOrder existing(const QString &orderId);
    std::optional<SupplierPriceQuote> bestOffer(const QString &productId);

    SQLite::Database &_db;
    SupplierRepository &_suppliers;
    EventRecorder _recordEvent;
    const Clock &_clock;
    UlidGenerator &_ids;
    QString _receiptPrefix;
};
