/*
 * Keeps the draft of one delivery and turns what the cashier scans, types or steps into changes of
 * its lines. Products are looked up in the catalogue, and a refused entry leaves a message in the
 * error text instead of changing the draft. The stores are read along the way, but the delivery is
 * handed to them in confirm alone, which also holds the busy flag against a second recording.
 */
#include "ui/reception/receive_goods_logic.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "data/suppliers/purchase_order_repository.h"
#include "domain/base/money.h"
#include "domain/base/typed_number.h"

#include <cmath>

namespace {

constexpr int receptionSuggestionLimit = 6;

// The number reader's own message is preferred; the general one covers numbers it could read but
// that are out of range here.
QString refusedQuantityMessage(const TypedNumber &typed)
{
    return typed.error.isEmpty()
               ? QStringLiteral("La cantidad que llegó tiene que ser un número mayor que cero.")
               : typed.error;
}

QString refusedCostMessage(const TypedNumber &typed)
{
    return typed.error.isEmpty()
               ? QStringLiteral("El costo tiene que ser un importe en pesos, de cero o más.")
               : typed.error;
}

} // namespace

// The draft is built from the members, not from the parameters, which have been moved from by
// then. The order and the supplier must therefore stay declared before the draft.
ReceiveGoodsLogic::ReceiveGoodsLogic(const ReceptionStores &stores, Supplier supplier,
                                     std::optional<PurchaseOrder> order)
    : _stores(stores)
    , _supplier(std::move(supplier))
    , _order(std::move(order))
    , _draft(_order ? _stores.orders.draftFor(*_order) : DeliveryDraft(_supplier.id))
{
}

std::optional<double> ReceiveGoodsLogic::orderedQuantity(const QString &productId) const
{
    if (!_order) {
        return std::nullopt;
    }
    for (const PurchaseOrderLine &line : _order->lines) {
        if (line.productId == productId) {
            return line.quantity;
        }
    }
    return std::nullopt;
}

std::vector<Product> ReceiveGoodsLogic::suppliedProducts() const
{
    std::vector<Product> supplied;
    for (const QString &id : _supplier.productIds) {
        // Ids the catalogue no longer finds are skipped, so the list can be shorter than the
        // supplier's.
        if (std::optional<Product> product = _stores.catalog.findById(id)) {
            supplied.push_back(std::move(*product));
        }
    }
    return supplied;
}

bool ReceiveGoodsLogic::isShiftOpen() const
{
    return _stores.shifts.currentOpen().has_value();
}

bool ReceiveGoodsLogic::submitScan(const QString &text)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty()) {
        return false;
    }
    // The code is tried before the description, so a text that is both picks the product with that
    // code.
    std::optional<Product> found = _stores.catalog.findByCode(wanted);
    if (!found) {
        const std::vector<Product> matches = _stores.catalog.findByDescription(wanted, 1);
        if (!matches.empty()) {
            found = matches.front();
        }
    }
    if (!found) {
        _error = QStringLiteral("No encontré «") + wanted + QStringLiteral("» en el catálogo");
        // Kept apart from the message so the text itself can be offered as the code of a new
        // product.
        _notFound = wanted;
        return false;
    }
    addProduct(*found);
    return true;
}

std::vector<Product> ReceiveGoodsLogic::suggestionsFor(const QString &text) const
{
    const QString wanted = text.trimmed();
    if (wanted.size() < 2) {
        return {};
    }
    return _stores.catalog.findByDescription(wanted, receptionSuggestionLimit);
}

void ReceiveGoodsLogic::addProduct(const Product &product)
{
    // The cost last paid to this supplier comes first, since the catalogue cost may stem from
    // another purchase.
    const qint64 cost = _stores.suppliers.lastCost(_supplier.id, product.id).value_or(product.cost);
    _draft.add(SupplierDeliveryLine{.productId = product.id,
                                    .description = product.description,
                                    .quantity = 1,
                                    .unitCost = cost,
                                    .expiresAt = std::nullopt,
                                    .lot = std::nullopt});
    _error.clear();
    _notFound.reset();
}

bool ReceiveGoodsLogic::typeQuantity(std::size_t index, const QString &text)
{
    if (index >= _draft.lines().size()) {
        return false;
    }
    const TypedNumber typed = readTypedNumber(text);
    // The reading is checked before its value is used. The finite test is needed too, because NaN
    // <= 0 is false and would pass as a quantity.
    if (!typed.ok() || !std::isfinite(*typed.value) || *typed.value <= 0) {
        _error = refusedQuantityMessage(typed);
        return false;
    }
    // updateAt sets quantity and cost together, so the cost is passed back as it was.
    _draft.updateAt(index, *typed.value, _draft.lines()[index].unitCost);
    _error.clear();
    return true;
}

bool ReceiveGoodsLogic::typeUnitCost(std::size_t index, const QString &text)
{
    if (index >= _draft.lines().size()) {
        return false;
    }
    const TypedNumber typed = readTypedNumber(text);
    // Zero is accepted here, unlike for the quantity: goods may arrive free of charge.
    if (!typed.ok() || !std::isfinite(*typed.value) || *typed.value < 0) {
        _error = refusedCostMessage(typed);
        return false;
    }
    // Typed pesos are kept as whole cents, so 12.5 becomes 1250.
    _draft.updateAt(index, _draft.lines()[index].quantity, centsFromPesos(*typed.value));
    _error.clear();
    return true;
}

void ReceiveGoodsLogic::step(std::size_t index, int delta)
{
    if (index >= _draft.lines().size()) {
        return;
    }
    const SupplierDeliveryLine &line = _draft.lines()[index];
    const double quantity = line.quantity + delta;
    // Quantities may be fractions, so a step can pass below zero: 0.5 less one is -0.5 and removes
    // the line. Later lines then move down one index.
    if (quantity <= 0) {
        _draft.removeAt(index);
    } else {
        _draft.updateAt(index, quantity, line.unitCost);
    }
    _error.clear();
}

void ReceiveGoodsLogic::setExpiry(std::size_t index, const std::optional<QDate> &expiresAt,
                                  const QString &lot)
{
    if (index >= _draft.lines().size()) {
        return;
    }
    const QString trimmed = lot.trimmed();
    _draft.setExpiryAt(index, expiresAt, trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed));
}

std::optional<Supplier> ReceiveGoodsLogic::confirm(const QString &reference, const DeliveryPayment &payment)
{
    if (!canConfirm()) {
        return std::nullopt;
    }
    // Stays set after a success, so this object records its delivery once; a failure is what
    // clears it.
    _busy = true;
    try {
        _draft.setReference(reference.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(reference));
        // The shift is read at the moment of recording, since it may have opened or closed while
        // the lines were captured.
        const std::optional<Shift> shift = _stores.shifts.currentOpen();
        const Supplier stored = _stores.suppliers.recordDelivery(
            _draft, inventoryOn() ? &_stores.stock : nullptr,
            shift ? std::optional<QString>(shift->id) : std::nullopt, payment,
            _order ? std::optional<QString>(_order->id) : std::nullopt);
        return stored;
    } catch (...) {
        // Nothing of the delivery was kept: the cashier may try again with the same lines.
        _busy = false;
        // Passed on so the caller can word the failure; the draft keeps its lines.
        throw;
    }
}

bool ReceiveGoodsLogic::inventoryOn() const
{
    // A register whose settings were never stored keeps inventory, as a new shop does.
    const std::optional<BusinessSettings> settings = _stores.settings.read();
    return !settings || settings->inventoryEnabled;
}
