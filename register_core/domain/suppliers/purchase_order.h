#pragma once

#include "domain/base/json.h"
#include "domain/base/timestamp.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

enum class PurchaseOrderStatus {
    draft,
    sent,
    cancelled,
};

QString purchaseOrderStatusKey(PurchaseOrderStatus status);
// A key that names no status reads as a draft.
PurchaseOrderStatus purchaseOrderStatusFromKey(const QString &key);
QString purchaseOrderStatusLabel(PurchaseOrderStatus status);

enum class PurchaseOrderChannel {
    email,
    whatsapp, // a messaging link
    printed,
};

QString purchaseOrderChannelKey(PurchaseOrderChannel channel);
// A key that names no channel means the order was not sent through one.
std::optional<PurchaseOrderChannel> purchaseOrderChannelFromKey(const QString &key);
QString purchaseOrderChannelLabel(PurchaseOrderChannel channel);

enum class ReceiptStatus {
    pending,
    partial,
    received,
};

QString receiptStatusLabel(ReceiptStatus status);

// Cost × quantity in whole cents, halves away from zero.
qint64 lineAmount(qint64 unitCost, double quantity);

struct PurchaseOrderLine
{
    QString productId;
    QString description;
    double quantity = 0;
    qint64 unitCost = 0;
    double received = 0; // derived from the deliveries, never sent

    qint64 amount() const { return lineAmount(unitCost, quantity); }
};

// An order of goods to one supplier.
struct PurchaseOrder
{
    QString id;
    QString supplierId;
    QString number;
    PurchaseOrderStatus status = PurchaseOrderStatus::draft;
    std::vector<PurchaseOrderLine> lines;
    Timestamp updatedAt;
    std::optional<PurchaseOrderChannel> sentVia;
    std::optional<QString> sentTo;
    std::optional<QDate> expectedOn;
    std::optional<QString> note;

    qint64 total() const;
    ReceiptStatus receiptStatus() const;
    bool isOpen() const;
    // The message sent to the supplier.
    QString render(const QString &businessName, const QString &recipient) const;
};
