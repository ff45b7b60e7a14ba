// The registers of a branch sell from the same shelves: each one applies to its own stock its own
// sales and the sales, voids, refunds and movements the others record, exactly once per event.

#include "data/database/scoped_savepoint.h"
#include "data/sql_values.h"
#include "data/stock/stock_sqlite.h"
#include "data/stock/transfer_reference.h"
#include "domain/base/errors.h"
#include "domain/base/iso_date.h"
#include "domain/events/event.h"
#include "domain/events/inventory_movement_events.h"
#include "domain/events/sale_recorded.h"
#include "domain/events/sale_reversal_events.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <cmath>

namespace {

// What applying one event did: the number of stock changes and, for a sale whose effects were
// applied, a JSON map of what one unit of each sold product takes off the shelf. The later void or
// refund of that sale depends on this map being stored with the mark.
struct Applied
{
    int count = 0;
    std::optional<Json> moves;
};

// A row in the catalogue is enough, whether the product is active or not. Returns and movements
// ask this before touching stock; a sale does not.
bool isKnownProduct(StatementCache &statements, const QString &productId)
{
    SQLite::Statement &query = statements.prepared("SELECT 1 FROM products WHERE id = ?");
    ResetOnExit reset(query);
    query.bind(1, productId.toStdString());
    return query.executeStep();
}

// A mark is also written for an event that moved nothing, so finding one means the event was dealt
// with, not that stock changed.
bool isAlreadyApplied(StatementCache &statements, const QString &eventId)
{
    SQLite::Statement &query = statements.prepared("SELECT 1 FROM stock_applied_events WHERE event_id = ?");
    ResetOnExit reset(query);
    query.bind(1, eventId.toStdString());
    return query.executeStep();
}

// Lines of the catalogue's everyday "common" products are never stocked.
const char *const commonProductPrefix = "common-";

// What each product of one sale takes off the shelf: a product on several lines, or in several
// kits of the sale, is looked up once. The sale changes no catalogue or kit.
class UnitsOfSale final
{
public:
    explicit UnitsOfSale(const UnitsPerSold &unitsOf)
        : _unitsOf(unitsOf)
    {
    }

    // Stays valid until the next call.
    const std::vector<ProductQuantity> &of(const QString &productId)
    {
        // A product whose breakdown came back empty is listed too, so it is not looked up again on
        // its next line.
        for (const auto &[id, units] : _units) {
            if (id == productId) {
                return units;
            }
        }
        // Growing the list may move its elements, which ends the life of a reference handed out
        // earlier.
        return _units.emplace_back(productId, _unitsOf(productId)).second;
    }

private:
    // Held by reference: the caller's object must outlive this one.
    const UnitsPerSold &_unitsOf;
    // A sale has a handful of products: a list looked through beats a hash.
    std::vector<std::pair<QString, std::vector<ProductQuantity>>> _units;
};

// Writes one sale movement for each component of each stocked line. A line of 3 kits, each made of
// 2 A and 1 B, stores {kit: [[A, 2], [B, 1]]} in the moves, takes 6 A and 3 B off the shelf and
// adds 2 to the count.
Applied takeSale(StockSqlite &stock, const Event &event, const UnitsPerSold &unitsOf)
{
    const SaleRecorded sale = SaleRecorded::checkedInPlace(
        event.payload(), {{}, {"quantity"}, {}, SaleRecordedChecks::OtherElements::skip});
    const std::optional<QString> receipt = sale.receiptNumber();
    const std::optional<QString> cashier = sale.cashierName();
    Applied applied{0, Json::object()};
    // Read once, so that every line of the sale is costed under the same method.
    const CostingMethod costing = stock.costingMethod();
    UnitsOfSale unitsOfSale(unitsOf);
    for (const SaleRecordedLine &line : sale.lines()) {
        // A line skipped here, or one without units below, leaves no entry in the moves, so a
        // refund of it gives nothing back.
        if (!line.productId || line.productId->startsWith(QLatin1String(commonProductPrefix))) {
            continue;
        }
        const std::vector<ProductQuantity> &units = unitsOfSale.of(*line.productId);
        if (units.empty()) {
            continue;
        }
        // The pairs hold the amount for one unit sold, not for the line, because refundedAmounts
        // multiplies them by the quantity refunded. A second line of the same product writes the
        // same pairs again.
        Json pairs = Json::array();
        for (const ProductQuantity &unit : units) {
            pairs.push_back(Json::array({jsonValue(unit.productId), unit.quantity}));
        }
        (*applied.moves)[line.productId->toStdString()] = std::move(pairs);
        for (const ProductQuantity &unit : units) {
            const double taken = unit.quantity * line.quantity;
            // Each piece leaves at the stock's cost, read by the movement step with the new quantity.
            stock.applyChange({-taken, event.occurredAt(), unit.productId, taken, InventoryMovementType::sale,
                               std::nullopt, receipt, cashier, std::nullopt, std::nullopt, costing},
                              event.id());
            ++applied.count;
        }
    }
    return applied;
}

// The event id is the table's primary key and this is a plain insert, so marking an event twice is
// an error rather than a silent repeat. Callers check isAlreadyApplied first.
void markApplied(StatementCache &statements, const Event &event, const Applied &applied)
{
    SQLite::Statement &mark =
        statements.prepared("INSERT INTO stock_applied_events (event_id, type, moves) VALUES (?, ?, ?)");
    ResetOnExit reset(mark);
    mark.bind(1, event.id().toStdString());
    mark.bind(2, eventTypeKey(event.type()).toStdString());
    if (applied.moves) {
        mark.bind(3, dumpJson(*applied.moves));
    } else {
        // Stores NULL. A sale that was applied but took nothing stores an empty object instead,
        // and movesOfSale tells the two apart.
        mark.bind(3);
    }
    mark.exec();
}

// None when the sale has no mark here or was marked without its effects: in both cases its stock
// never left this register's count. The type condition keeps the mark of another kind of event
// from passing for a sale.
std::optional<Json> movesOfSale(SQLite::Database &connection, const QString &saleEventId)
{
    SQLite::Statement query(connection, "SELECT moves FROM stock_applied_events"
                                        " WHERE event_id = ? AND type = 'sale.recorded'");
    query.bind(1, saleEventId.toStdString());
    if (!query.executeStep() || query.getColumn("moves").isNull()) {
        return std::nullopt;
    }
    return parseJson(query.getColumn("moves").getString());
}

// Adds up the sale's own movements, so a void gives back what was really taken even if a kit has
// changed since. One A sold alone and 2 A inside a kit of the same sale come back as a single
// entry of 3.
std::vector<ProductQuantity> whatTheSaleTook(SQLite::Database &connection, const QString &saleEventId)
{
    SQLite::Statement query(connection, "SELECT product_id, SUM(quantity) AS q FROM stock_movements"
                                        " WHERE event_id = ? GROUP BY product_id");
    query.bind(1, saleEventId.toStdString());
    std::vector<ProductQuantity> taken;
    while (query.executeStep()) {
        taken.push_back({textOf(query.getColumn("product_id")), query.getColumn("q").getDouble()});
    }
    return taken;
}

// Works from the moves stored at the time of the sale, not from today's kits. With {kit: [[A, 2],
// [B, 1]]} and 2 kits refunded, it gives 4 A and 2 B. Entries are not merged, so two refunded
// lines sharing a component become two movements.
std::vector<ProductQuantity> refundedAmounts(const Json &payload, const Json &moves)
{
    std::vector<ProductQuantity> amounts;
    for (const SaleRefundedLineView &line : saleRefundedLineViews(payload)) {
        const std::optional<QString> productId = line.productId();
        if (!productId || !moves.contains(productId->toStdString())) {
            continue;
        }
        const double refunded = line.quantity();
        for (const Json &pair : moves.at(productId->toStdString())) {
            amounts.push_back(
                {QString::fromStdString(pair.at(0).get<std::string>()), pair.at(1).get<double>() * refunded});
        }
    }
    return amounts;
}

// A whole void returns the sum of the sale's movements; a refund returns just the lines its
// payload names.
enum class ReturnKind { wholeVoid, refund };

// The sale has to be applied before its return: when its moves are not found nothing is given
// back, and applyEvent marks the return as applied all the same.
Applied applyForeignReturn(StockSqlite &stock, SQLite::Database &connection, StatementCache &statements,
                           const Event &event, ReturnKind kind)
{
    const std::optional<QString> saleEventId = checkedReversedSaleEventId(event.payload());
    if (!saleEventId) {
        return {};
    }
    // A void needs this too, though it does not read the contents: their presence shows that the
    // sale's effects were applied here.
    const std::optional<Json> moves = movesOfSale(connection, *saleEventId);
    if (!moves) {
        return {};
    }
    const std::vector<ProductQuantity> amounts = kind == ReturnKind::wholeVoid
                                                     ? whatTheSaleTook(connection, *saleEventId)
                                                     : refundedAmounts(event.payload(), *moves);
    Applied applied;
    for (const ProductQuantity &amount : amounts) {
        // Written as a negated comparison so that an amount that is not a number is skipped along
        // with zero and negative ones.
        if (!(amount.quantity > 0) || !isKnownProduct(statements, amount.productId)) {
            continue;
        }
        // No unit cost, costing method, expiry or lot is given, so the goods come back without
        // touching the average cost or opening a lot.
        stock.applyChange({amount.quantity, event.occurredAt(), amount.productId, amount.quantity,
                           InventoryMovementType::refund, std::nullopt, std::nullopt, std::nullopt,
                           std::nullopt, std::nullopt},
                          event.id());
        ++applied.count;
    }
    return applied;
}

// Gives a count of 1 when stock moved, and an empty result for an unknown product, an unreadable
// type or a quantity that moves nothing. The caller marks the event in either case.
Applied applyForeignMovement(StockSqlite &stock, StatementCache &statements, const Event &event)
{
    const InventoryMovementView payload(event.payload());
    const std::optional<QString> productId = payload.productId();
    if (!productId || !isKnownProduct(statements, *productId)) {
        return {};
    }
    const double quantity = payload.quantity();
    const std::optional<qint64> unitCost = payload.unitCost();
    const std::optional<QString> reference = payload.reference();
    std::optional<InventoryMovement> movement;
    // An outgoing transfer, or a reference that is no transfer at all, takes the ordinary road
    // below.
    const std::optional<TransferReference> transfer = TransferReference::parse(reference);
    if (transfer && transfer->direction() == TransferDirection::incoming) {
        // Another register of this branch received a transfer: this register takes it in too,
        // unless it already received the same transfer itself.
        movement = stock.receiveTransfer(transfer->branchId(), *productId, transfer->ref(), unitCost,
                                         quantity, event.occurredAt());
    } else {
        const QString typeKey = payload.requiredType();
        InventoryMovementType type;
        // A type key this register does not recognise must not stop the event from being marked,
        // so the error ends here.
        try {
            type = inventoryMovementTypeFromKey(typeKey);
        } catch (const StateError &) {
            return {};
        }
        const double delta = deltaFor(type, quantity);
        // StockSqlite::record throws for such a quantity; here a throw would leave the event
        // unmarked, to be tried again.
        if (delta == 0 || !std::isfinite(delta)) {
            return {};
        }
        const std::optional<QString> expiry = payload.expiresAt();
        // An adjustment keeps its quantity as given, sign included; the other types store the size
        // alone and leave the direction to the delta.
        movement = stock.applyChange(
            {delta, event.occurredAt(), *productId,
             type == InventoryMovementType::adjustment ? quantity : std::abs(quantity), type, unitCost,
             reference, std::nullopt, expiry ? parseIsoDate(*expiry) : std::nullopt, payload.lot()});
    }
    if (!movement) {
        return {};
    }
    // The change above was made without an event id, so the movement is tied to its event now.
    stock.attachEvent(movement->id, event.id());
    return {1, std::nullopt};
}

} // namespace

// Looks at neither register nor branch, so it also serves this register's own sales, which
// applyEvent turns away. Without effects the sale is marked with no moves, and its later void or
// refund then returns nothing either.
int StockSqlite::applySale(const Event &sale, bool applyEffects, const UnitsPerSold &unitsOf)
{
    if (isAlreadyApplied(_statements, sale.id())) {
        return 0;
    }
    // The movements and the mark belong together: stock moved without its mark would be moved
    // again when the event came back.
    SavepointUnlessInUnit savepoint(_statements, "stock_apply_sale");
    const Applied applied = applyEffects ? takeSale(*this, sale, unitsOf) : Applied{};
    markApplied(_statements, sale, applied);
    savepoint.release();
    return applied.count;
}

int StockSqlite::applyEvent(const Event &event, bool applyEffects, const QString &branchId,
                            const QString &registerId, const UnitsPerSold &unitsOf)
{
    const EventType type = event.type();
    const bool stockEvent = type == EventType::saleRecorded || type == EventType::saleVoided
                            || type == EventType::saleRefunded || type == EventType::inventoryMovement;
    // This register's own events are not applied a second time, and other branches sell from other
    // shelves. Events turned away here get no mark.
    if (event.registerId() == registerId || event.branchId() != branchId || !stockEvent) {
        return 0;
    }
    if (type == EventType::saleRecorded) {
        return applySale(event, applyEffects, unitsOf);
    }
    if (isAlreadyApplied(_statements, event.id())) {
        return 0;
    }
    SavepointUnlessInUnit savepoint(_statements, "stock_apply_event");
    Applied applied;
    if (applyEffects) {
        switch (type) {
        case EventType::saleVoided:
            applied = applyForeignReturn(*this, _connection, _statements, event, ReturnKind::wholeVoid);
            break;
        case EventType::saleRefunded:
            applied = applyForeignReturn(*this, _connection, _statements, event, ReturnKind::refund);
            break;
        // Just inventory movements reach this branch: the filter above lets four types through,
        // and recorded sales have already returned.
        default:
            applied = applyForeignMovement(*this, _statements, event);
            break;
        }
    }
    // Marked even when nothing was applied, so the same event is not examined again.
    markApplied(_statements, event, applied);
    savepoint.release();
    return applied.count;
}
