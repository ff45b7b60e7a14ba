#pragma once

#include "domain/suppliers/purchase_order.h"
#include "exports/export_document.h"
#include "services/purchase_order_channels.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class BusinessSettingsRepository;
class Clock;
class FileSelectorPlugin;
class PurchaseOrderRepository;
class PurchaseOrderSender;
class SupplierRepository;

// What sending an order reaches outside the order's store: the e-mail sender (none without a
// server token), the launcher of links and files, and the save dialog the printed order falls back
// to when no PDF program opens it.
struct OrderSending
{
    SupplierRepository &suppliers;
    PurchaseOrderRepository &orders;
    BusinessSettingsRepository &settings;
    const Clock &clock;
    PurchaseOrderSender *emailSender = nullptr;
    LaunchExternal launch{};
    FileSelectorPlugin *files = nullptr;
    std::function<ExportBranding()> branding{};
};

// Asks for the channel and recipient, lets the channel do its work and only then marks the order
// sent; whatever fails leaves it a draft and says why. True when the order was marked sent.
QCoro::Task<bool> sendPurchaseOrder(QPointer<QWidget> screen, OrderSending sending, PurchaseOrder order);
