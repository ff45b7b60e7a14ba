// Transfers between branches: stock leaves the sending register once and enters each register of
// the receiving branch once, whichever road brings it there.

#include "data/stock/stock_sqlite.h"
#include "data/stock/transfer_reference.h"
#include "domain/base/errors.h"
#include "domain/events/inventory_movement_events.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <cmath>

InventoryMovement StockSqlite::sendTransfer(Timestamp at, const QString &productId, const QString &toBranchId,
                                            const QString &ref, double quantity)
{
    // The comparison is negated so that NaN, which compares false with everything, is refused
    // together with zero and negatives; infinity needs the separate check.
    if (!(quantity > 0) || !std::isfinite(quantity)) {
        throw ArgumentError(QStringLiteral("quantity"), QString::fromUtf8("Un traspaso mueve más que cero"));
    }
    const TransferReference reference(TransferDirection::outgoing, toBranchId, ref);
    // The list fills StockChange by position: signed delta first, the amount as it travels fourth.
    // Sending 5 gives delta -5 and quantity 5.
    return applyChange({-quantity, at, productId, quantity, InventoryMovementType::transfer,
                        costFor(productId), reference.encode(), std::nullopt, std::nullopt, std::nullopt});
}

std::optional<InventoryMovement> StockSqlite::receiveTransfer(const QString &fromBranchId,
                                                              const QString &productId, const QString &ref,
                                                              std::optional<qint64> unitCost, double quantity,
                                                              std::optional<Timestamp> at)
{
    // This text is both the key of the check below and what the movement stores, so the two must
    // stay identical for a second receipt to be recognised. Reference T7 from branch B1 gives
    // "transfer_in:B1:T7".
    const QString reference = TransferReference(TransferDirection::incoming, fromBranchId, ref).encode();
    {
        // The inner block ends the read of the kept statement before applyChange starts writing.
        SQLite::Statement &received =
            _statements.prepared("SELECT 1 FROM stock_movements WHERE product_id = ? AND reference = ?");
        ResetOnExit reset(received);
        received.bind(1, productId.toStdString());
        received.bind(2, reference.toStdString());
        if (received.executeStep()) {
            return std::nullopt;
        }
    }
    // Either sign is accepted, since arriving stock can only add.
    const double amount = std::abs(quantity);
    return applyChange({amount, at, productId, amount, InventoryMovementType::inbound, unitCost, reference,
                        std::nullopt, std::nullopt, std::nullopt});
}

std::optional<InventoryMovement> StockSqlite::receiveTransferEvent(const QString &myBranchId,
                                                                   const Json &payload,
                                                                   const QString &eventBranchId,
                                                                   const QString &typeKey)
{
    const InventoryMovementView movement(payload);
    if (typeKey != QLatin1String("inventory.movement") || movement.type() != QStringLiteral("transfer")) {
        return std::nullopt;
    }
    // The sender's text names the receiver, so it is turned round here: "transfer:B2:T7" in an
    // event of B1 becomes "transfer_in:B1:T7" at B2.
    const std::optional<TransferReference> reference = TransferReference::parse(movement.reference());
    if (!reference || reference->direction() != TransferDirection::outgoing
        || reference->branchId() != myBranchId) {
        return std::nullopt;
    }
    const QString productId = movement.requiredProductId();
    SQLite::Statement known(_connection, "SELECT 1 FROM products WHERE id = ?");
    known.bind(1, productId.toStdString());
    if (!known.executeStep()) {
        // Nothing is written for an unknown product, so a later attempt is not taken for a repeat.
        return std::nullopt;
    }
    const std::optional<qint64> unitCost = movement.unitCost();
    // No time is passed on, so the receipt is dated now and not when the stock was sent.
    return receiveTransfer(eventBranchId, productId, reference->ref(), unitCost, movement.quantity());
}
