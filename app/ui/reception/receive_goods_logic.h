#pragma once

#include "data/suppliers/supplier_repository.h"
#include "domain/catalog/product.h"
#include "domain/suppliers/purchase_order.h"
#include "domain/suppliers/supplier.h"
#include "domain/suppliers/supplier_delivery.h"
#include "session/reception_stores.h"

#include <QString>

#include <optional>
#include <vector>

// The delivery being counted in from one supplier, maybe against one of its orders: what was found,
// the lines with their quantity, cost, expiry and lot, and the one recording of it. Nothing is
// stored before confirming.
class ReceiveGoodsLogic final
{
public:
    // Against an order the lines start as what is still missing of it, at the order's costs.
    ReceiveGoodsLogic(const ReceptionStores &stores, Supplier supplier,
                      std::optional<PurchaseOrder> order = std::nullopt);

    const Supplier &supplier() const { return _supplier; }
    const std::optional<PurchaseOrder> &order() const { return _order; }
    // What the order asked of the product (its first line of it); none without an order or line.
    std::optional<double> orderedQuantity(const QString &productId) const;
    // The supplier's products still active in the catalogue, in the supplier's order.
    std::vector<Product> suppliedProducts() const;
    // Whether a cash payment would leave a drawer.
    bool isShiftOpen() const;
    const DeliveryDraft &draft() const { return _draft; }
    qint64 total() const { return _draft.total(); }
    bool hasLines() const { return !_draft.lines().empty(); }
    // What the cashier should fix, in words; empty when nothing is wrong.
    const QString &error() const { return _error; }
    // The text last looked up in vain, which may become a new product; none once a product is added.
    const std::optional<QString> &notFound() const { return _notFound; }
    bool isBusy() const { return _busy; }
    bool canConfirm() const { return hasLines() && !_busy; }

    // A code, else the first product whose description matches; false (with the error) when the
    // catalogue has neither.
    bool submitScan(const QString &text);
    // At most six products by description once two letters are typed.
    std::vector<Product> suggestionsFor(const QString &text) const;
    // One more of the product at the supplier's last cost, else its catalogue cost.
    void addProduct(const Product &product);

    // Typed texts: a refused text leaves the line as it was and sets the error. True when taken.
    bool typeQuantity(std::size_t index, const QString &text);
    bool typeUnitCost(std::size_t index, const QString &text);
    // One more or one less; down to nothing removes the line.
    void step(std::size_t index, int delta);
    // No date clears the expiry; a blank lot is none.
    void setExpiry(std::size_t index, const std::optional<QDate> &expiresAt, const QString &lot);

    // Records the delivery with the delivery-note reference (blank is none) and what is paid now
    // (nothing by default: all of it owed): a cash payment leaves the open shift's drawer, then the
    // delivery and, when the shop keeps inventory, one stock entry per line, all in one unit.
    // Returns the supplier as stored afterwards; none when there is nothing to record or a
    // recording is under way. A failure of the recording throws and leaves the draft to retry.
    std::optional<Supplier> confirm(const QString &reference, const DeliveryPayment &payment = {});

private:
    bool inventoryOn() const;

    ReceptionStores _stores;
    Supplier _supplier;
    std::optional<PurchaseOrder> _order;
    DeliveryDraft _draft;
    QString _error;
    std::optional<QString> _notFound;
    bool _busy = false;
};
