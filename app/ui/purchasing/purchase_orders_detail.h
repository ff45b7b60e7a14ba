#pragma once

#include "domain/suppliers/purchase_order.h"
#include "exports/export_document.h"
#include "exports/export_text.h"

#include <QColor>

#include <functional>
#include <optional>

class Clock;
class CurrencyCatalog;
class FileSelectorPlugin;
class LTextLabel;
class QWidget;

// Where the order's export saves its file and what heads it.
struct OrderExport
{
    FileSelectorPlugin &files;
    const Clock &clock;
    ExportBranding branding;
};

// One order's detail and the actions it offers: send only an open draft, receive and cancel only an
// open order, export always. Without onClose there is no close button.
struct OrderDetailSpec
{
    PurchaseOrder order;
    QString supplierName;
    const CurrencyCatalog &currencies;
    std::function<void()> onClose{};
    std::function<void()> onSend{};
    std::function<void()> onReceive{};
    std::optional<OrderExport> export_{};
    std::function<void()> onCancel{};
};

QWidget *buildOrderDetail(const OrderDetailSpec &spec);
// The status of an order as a tag in its tone.
QWidget *orderStatusTag(const PurchaseOrder &order);
const QString &orderPlusIcon();
// A text of the purchase-order tabs in one style, cut with "…" past its lines.
LTextLabel *orderLabel(const QString &text, qreal size, int weight, QRgb colour, int maxLines = 1);
