#pragma once

#include "data/events/events_types.h"
#include "domain/suppliers/supplier.h"
#include "domain/suppliers/supplier_delivery.h"
#include "domain/suppliers/supplier_types.h"

#include <QString>

#include <optional>
#include <vector>

class AppDatabase;
class CashMovementRepository;
class Clock;
class Event;
class StockSqlite;
class UlidGenerator;

namespace SQLite {
class Database;
} // namespace SQLite

// One received delivery as the deliveries list shows it.
struct SupplierDeliverySummary
{
    QString id;
    int lines = 0;
    Timestamp occurredAt;
    qint64 paidAmount = 0;
    std::optional<QString> reference;
    QString supplierName;
    qint64 total = 0;
};

// How a delivery is paid when it is received.
struct DeliveryPayment
{
    qint64 amount = 0; // cents paid now; 0 leaves the whole total owed
    SupplierPaymentMethod method = SupplierPaymentMethod::cash;
    std::optional<QString> reference = std::nullopt;
};

// The shop's suppliers, what each supplies, the goods received from them and what was paid, and
// from those each supplier's balance. Local writes record their event and write their rows in
// one recording; events of other registers come in through applyEvent.
class SupplierRepository final
{
public:
    // `cash` takes a cash payment out of the open shift's drawer.
    SupplierRepository(AppDatabase &database, EventRecorder recordEvent, EventUnit together,
                       CashMovementRepository &cash, const Clock &clock, UlidGenerator &ids);

    // Creates the tables; idempotent, run before first use.
    void migrate();

    Supplier save(const Supplier &supplier);
    // Throws StateError for an unknown id.
    Supplier deactivate(const QString &supplierId);
    // Receives goods: a cash payment during an open shift leaves the drawer first, then the
    // delivery, then one inbound stock movement per line when `stock` is given (inventory on).
    // All of it is kept or none of it. Throws ArgumentError for an empty draft or a paid amount
    // outside 0…total.
    Supplier recordDelivery(const DeliveryDraft &draft, StockSqlite *stock,
                            const std::optional<QString> &shiftId, const DeliveryPayment &payment,
                            const std::optional<QString> &purchaseOrderId = std::nullopt);
    // Throws ArgumentError for an amount below one cent.
    Supplier pay(qint64 amount, const QString &supplierId, SupplierPaymentMethod method,
                 const QString &reference, const std::optional<QString> &shiftId);

    // Projects supplier.saved, supplier.delivery and supplier.payment of other registers.
    void applyEvent(const Event &event);

    // Active suppliers by name, letter case aside.
    std::vector<Supplier> list();
    std::optional<Supplier> findById(const QString &supplierId);
    std::vector<Supplier> suppliersOf(const QString &productId);
    qint64 balanceOf(const QString &supplierId);
    // Deliveries and payments, newest first.
    std::vector<SupplierMovement> history(const QString &supplierId);
    // The latest 200 deliveries.
    std::vector<SupplierDeliverySummary> deliveries();
    std::vector<SupplierDeliveryLine> deliveryLines(const QString &deliveryId);
    std::optional<qint64> lastCost(const QString &supplierId, const QString &productId);
    std::optional<SupplierDeliveryLine> lastDelivery(const QString &supplierId, const QString &productId);
    // The supplier whose delivery of the product lies within a minute of `at`.
    std::optional<QString> deliveredBy(const QString &productId, Timestamp at);

private:
    void upsert(const Supplier &supplier, const QString &source, Timestamp at);
    void insertDelivery(const QString &deliveryId, const QString &supplierId, qint64 total, qint64 paidAmount,
                        const std::optional<QString> &method, const std::optional<QString> &reference,
                        const Event &event, const std::optional<QString> &purchaseOrderId,
                        const std::vector<SupplierDeliveryLine> &lines, bool ignoreExisting);
    void insertPayment(const QString &eventId, const QString &supplierId, qint64 amount,
                       const QString &method, const std::optional<QString> &reference, Timestamp at);
    QString cashOut(qint64 amount, const QString &shiftId, const QString &supplierId);
    Supplier existing(const QString &supplierId);

    SQLite::Database &_db;
    EventRecorder _recordEvent;
    EventUnit _together;
    CashMovementRepository &_cash;
    const Clock &_clock;
    UlidGenerator &_ids;
};
