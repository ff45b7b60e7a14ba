#pragma once

#include "domain/catalog/product.h"
#include "domain/suppliers/supplier.h"
#include "domain/suppliers/supplier_delivery.h"
#include "session/reception_stores.h"

#include <QString>

#include <optional>
#include <vector>

// The delivery being counted in from one supplier: what was found, the lines with their quantity and
// cost, and the one recording of it. Nothing is stored before confirming.
class ReceiveGoodsLogic final
{
public:
    ReceiveGoodsLogic(const ReceptionStores &stores, Supplier supplier);

    const Supplier &supplier() const { return _supplier; }
    const DeliveryDraft &draft() const { return _draft; }
    qint64 total() const { return _draft.total(); }
    bool hasLines() const { return !_draft.lines().empty(); }
    // What the cashier should fix, in words; empty when nothing is wrong.
    const QString &error() const { return _error; }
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

    // Records the delivery as owed in full with the delivery-note reference (blank is none): the
    // delivery and, when the shop keeps inventory, one stock entry per line, all in one unit.
    // Returns the supplier as stored afterwards; none when there is nothing to record or a
    // recording is under way. A failure of the recording throws and leaves the draft to retry.
    std::optional<Supplier> confirm(const QString &reference);

private:
    bool inventoryOn() const;

    ReceptionStores _stores;
    Supplier _supplier;
    DeliveryDraft _draft;
    QString _error;
    bool _busy = false;
};
