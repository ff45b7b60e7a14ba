/*
 * Keeps purchase orders from suggestion to delivery. Every change made here goes through save(),
 * which records an event and writes the tables from that event; orders from elsewhere enter
 * through applyEvent() and end in the same upsert(). What has arrived is not stored with the order
 * but summed from supplier deliveries whenever one is read. The buying side builds on this: recent
 * sales, minimums and sent orders give suggested quantities, past delivery prices choose the
 * supplier, and the grouped list becomes new orders through create().
 */
#include "data/suppliers/purchase_order_repository.h"

#include "data/catalog/last_writer_wins.h"
#include "data/database/app_database.h"
#include "data/database/scoped_savepoint.h"
#include "data/sql_values.h"
#include "data/suppliers/purchase_order_sender.h"
#include "data/suppliers/supplier_repository.h"
#include "domain/base/clock.h"
#include "domain/base/errors.h"
#include "domain/base/iso_date.h"
#include "domain/base/ulid.h"
#include "domain/events/event.h"
#include "domain/events/payload_values.h"
#include "domain/events/supplier_events.h"

#include <QSet>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <cmath>

namespace {

// The parent table comes first because the lines refer to it. Amounts are REAL so that fractions
// can be ordered, while unit costs stay whole numbers.
const char *const orderDdl[] = {
    "CREATE TABLE IF NOT EXISTS purchase_orders ("
    " id TEXT PRIMARY KEY,"
    " supplier_id TEXT NOT NULL,"
    " number TEXT NOT NULL,"
    " status TEXT NOT NULL DEFAULT 'draft',"
    " sent_via TEXT,"
    " sent_to TEXT,"
    " expected_on TEXT,"
    " note TEXT,"
    " updated_at TEXT NOT NULL,"
    " source TEXT NOT NULL DEFAULT 'register')",
    "CREATE TABLE IF NOT EXISTS purchase_order_lines ("
    " purchase_order_id TEXT NOT NULL REFERENCES purchase_orders (id) ON DELETE CASCADE,"
    " product_id TEXT NOT NULL,"
    " description TEXT NOT NULL,"
    " quantity REAL NOT NULL,"
    " unit_cost INTEGER NOT NULL)",
};

// Thirty days back, for the average daily sales of the reorder rule.
constexpr qint64 salesWindowSeconds = 2592000;

// A blank recipient is recorded as absent, so that sent_to does not hold an empty text that looks
// like an address.
std::optional<QString> emptyToNull(const std::optional<QString> &text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

} // namespace

PurchaseOrderRepository::PurchaseOrderRepository(AppDatabase &database, SupplierRepository &suppliers,
                                                 EventRecorder recordEvent, const Clock &clock,
                                                 UlidGenerator &ids, QString receiptPrefix)
    : _db(database.connection())
    , _suppliers(suppliers)
    , _recordEvent(std::move(recordEvent))
    , _clock(clock)
    , _ids(ids)
    , _receiptPrefix(std::move(receiptPrefix))
{
}

// Can run again on an existing database, since each statement skips a table already there. Reading
// an order also needs the supplier delivery tables, which are not created here.
void PurchaseOrderRepository::migrate()
{
    for (const char *statement : orderDdl) {
        _db.exec(statement);
    }
}

QString PurchaseOrderRepository::nextNumber()
{
    const auto numberFor = [this](qint64 count) {
        // The count is padded to four digits: 13 gives "0013" after the prefix, and 10000 simply
        // grows to five.
        return QStringLiteral("OC-%1-%2").arg(_receiptPrefix).arg(count, 4, 10, QLatin1Char('0'));
    };
    qint64 count = _db.execAndGet("SELECT count(*) FROM purchase_orders").getInt64() + 1;
    // Counting rows alone can meet a number already given (orders restored or pulled under this
    // prefix); a number names one order, so the next free one is taken.
    SQLite::Statement taken(_db, "SELECT 1 FROM purchase_orders WHERE number = ?");
    for (;;) {
        bindText(taken, 1, numberFor(count));
        const bool used = taken.executeStep();
        // The statement must be reset before the next turn can bind another number to it.
        taken.reset();
        if (!used) {
            return numberFor(count);
        }
        ++count;
    }
}

// Writes the order exactly as the reading gives it, replacing what was stored under the same id.
// It does not compare times, so a caller with an event that may be old must decide first, as
// applyEvent() does.
void PurchaseOrderRepository::upsert(const PurchaseOrderSavedReading &order, const QString &source,
                                     Timestamp at)
{
    const QString &id = order.purchaseOrderId;
    // The savepoint holds the header and its lines together: it is released only after the last
    // line is in, so an order is not kept with half its lines.
    ScopedSavepoint savepoint(_db, "purchase_order_upsert");
    // The conflict clause updates the row in place. Replacing it would delete the parent row
    // first, and with foreign keys enforced that would cascade to its lines.
    SQLite::Statement row(_db,
                          "INSERT INTO purchase_orders (id, supplier_id, number, status, sent_via, sent_to, "
                          "expected_on, note, updated_at, source) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                          "ON CONFLICT (id) DO UPDATE SET supplier_id = excluded.supplier_id, "
                          "number = excluded.number, status = excluded.status, "
                          "sent_via = excluded.sent_via, sent_to = excluded.sent_to, "
                          "expected_on = excluded.expected_on, note = excluded.note, "
                          "updated_at = excluded.updated_at, source = excluded.source");
    bindText(row, 1, id);
    bindText(row, 2, order.supplierId.value_or(QString()));
    bindText(row, 3, order.number.value_or(id));
    bindText(row, 4, order.status.value_or(QStringLiteral("draft")));
    bindOptional(row, 5, order.sentVia);
    bindOptional(row, 6, order.sentTo);
    bindOptional(row, 7, order.expectedOn);
    bindOptional(row, 8, order.note);
    bindText(row, 9, at.toIso());
    bindText(row, 10, source);
    row.exec();

    // The reading carries the full set of lines, so the old ones go first; otherwise a removed
    // line would survive and the others would be doubled. Inserting in the reading's order also
    // fixes the rowid order that findById() sorts by.
    SQLite::Statement clear(_db, "DELETE FROM purchase_order_lines WHERE purchase_order_id = ?");
    bindText(clear, 1, id);
    clear.exec();
    SQLite::Statement insertLine(
        _db, "INSERT INTO purchase_order_lines (purchase_order_id, product_id, description, "
             "quantity, unit_cost) VALUES (?, ?, ?, ?, ?)");
    for (const PurchaseOrderSavedLine &line : order.lines) {
        bindText(insertLine, 1, id);
        bindText(insertLine, 2, line.productId);
        bindText(insertLine, 3, line.description);
        insertLine.bind(4, line.quantity);
        insertLine.bind(5, static_cast<int64_t>(line.unitCost));
        insertLine.exec();
        // A finished statement has to be reset before it can be bound and run for the next line.
        insertLine.reset();
    }
    savepoint.release();
}

// Records the change as an event and stores the order from that event's own payload, source and
// time. The row is therefore the same as another register would build from the event. The order
// returned is read back from the tables, not the object passed in.
PurchaseOrder PurchaseOrderRepository::save(const PurchaseOrder &order,
                                            std::optional<PurchaseOrderStatus> status,
                                            std::optional<PurchaseOrderChannel> channel,
                                            const std::optional<QString> &recipient)
{
    const Json payload = purchaseOrderSavedPayload(order, status, channel, emptyToNull(recipient));
    _recordEvent(EventType::purchaseOrderSaved, payload, [&](const Event &event) {
        upsert(PurchaseOrderSavedReading::fromJson(event.payload()), event.source(), event.occurredAt());
    });
    return existing(order.id);
}

PurchaseOrder PurchaseOrderRepository::create(const QString &supplierId,
                                              const std::vector<SupplierDeliveryLine> &lines,
                                              const std::optional<QString> &note)
{
    if (lines.empty()) {
        throw ArgumentError(QStringLiteral("Una orden sin renglones no es una orden"));
    }
    PurchaseOrder order;
    // The id and number are fixed before saving because both travel in the event; later saves of
    // this order find its row by that id.
    order.id = _ids.next().toLower();
    order.supplierId = supplierId;
    order.number = nextNumber();
    for (const SupplierDeliveryLine &line : lines) {
        // The last value is the received amount, which starts at 0 and is worked out from
        // deliveries when the order is read back.
        order.lines.push_back(
            PurchaseOrderLine{line.productId, line.description, line.quantity, line.unitCost, 0});
    }
    order.updatedAt = _clock.now();
    order.note = note;
    return save(order);
}

// Order and recipient are taken by value because the coroutine may be suspended while the mail
// goes out, when a caller's references could already be gone. The sender is a plain pointer and
// must stay alive until the task ends.
QCoro::Task<PurchaseOrder> PurchaseOrderRepository::send(PurchaseOrder order, PurchaseOrderSender *sender,
                                                         std::optional<QString> recipient,
                                                         PurchaseOrderChannel channel)
{
    if (order.status == PurchaseOrderStatus::cancelled) {
        throw StateError(QStringLiteral("La orden está cancelada"));
    }
    if (channel == PurchaseOrderChannel::email) {
        // The email checks run before anything is sent or saved. Other channels skip them and need
        // neither a sender nor a recipient; for those the order is just marked as sent.
        if (sender == nullptr) {
            throw StateError(QStringLiteral("El envío por correo no está disponible en esta caja"));
        }
        if (!recipient || !recipient->contains(QLatin1Char('@'))) {
            throw ArgumentError(QStringLiteral("Falta el correo del proveedor"));
        }
        // The mail goes first: if it throws, the save below is not reached and the order keeps its
        // former status.
        co_await sender->sendEmail(order, *recipient);
    }
    co_return save(order, PurchaseOrderStatus::sent, channel, recipient);
}

// Only a fully received order is refused, so one that arrived in part can still be cancelled. The
// check trusts the received amounts in the object passed in, so it should be freshly read.
PurchaseOrder PurchaseOrderRepository::cancel(const PurchaseOrder &order)
{
    if (order.receiptStatus() == ReceiptStatus::received) {
        throw StateError(QStringLiteral("La orden ya se recibió completa"));
    }
    return save(order, PurchaseOrderStatus::cancelled);
}

// Brings in an order saved elsewhere under last-writer-wins: a stored row stays unless the event
// wins by time and source. An order not yet known, or one whose stored time cannot be read, takes
// the event as it comes.
void PurchaseOrderRepository::applyEvent(const Event &event)
{
    if (event.type() != EventType::purchaseOrderSaved) {
        return;
    }
    const PurchaseOrderSavedReading order = PurchaseOrderSavedReading::fromJson(event.payload());
    SQLite::Statement stored(_db, "SELECT updated_at FROM purchase_orders WHERE id = ?");
    bindText(stored, 1, order.purchaseOrderId);
    if (stored.executeStep()) {
        const std::optional<Timestamp> storedAt = optionalTime(stored.getColumn(0));
        if (storedAt && !newWins(event.occurredAt(), event.source(), *storedAt)) {
            return;
        }
    }
    // Ends the read of the row before upsert() writes to the same table.
    stored.reset();
    upsert(order, event.source(), event.occurredAt());
}

// For callers that need the order to be there: a missing id is an error here, while findById()
// returns nothing.
PurchaseOrder PurchaseOrderRepository::existing(const QString &orderId)
{
    if (std::optional<PurchaseOrder> order = findById(orderId)) {
        return *order;
    }
    throw StateError(QStringLiteral("No existe la orden ") + orderId);
}

std::optional<PurchaseOrder> PurchaseOrderRepository::findById(const QString &orderId)
{
    SQLite::Statement query(_db,
                            "SELECT id, supplier_id, number, status, sent_via, sent_to, expected_on, note, "
                            "updated_at FROM purchase_orders WHERE id = ?");
    bindText(query, 1, orderId);
    if (!query.executeStep()) {
        return std::nullopt;
    }
    PurchaseOrder order;
    order.id = textOf(query.getColumn(0));
    order.supplierId = textOf(query.getColumn(1));
    order.number = textOf(query.getColumn(2));
    order.status = purchaseOrderStatusFromKey(textOf(query.getColumn(3)));
    if (const std::optional<QString> via = optionalText(query.getColumn(4))) {
        order.sentVia = purchaseOrderChannelFromKey(*via);
    }
    order.sentTo = optionalText(query.getColumn(5));
    if (const std::optional<QString> expected = optionalText(query.getColumn(6))) {
        order.expectedOn = parseIsoDate(*expected);
    }
    order.note = optionalText(query.getColumn(7));
    order.updatedAt = Timestamp::parseIso(textOf(query.getColumn(8)));
    query.reset();

    // Arrived amounts are added up per product over the deliveries that name this order. Because
    // they live outside the order's own rows, saving the order again does not lose them.
    QHash<QString, double> received;
    SQLite::Statement arrived(_db, "SELECT l.product_id, sum(l.quantity) FROM supplier_delivery_lines l "
                                   "JOIN supplier_deliveries d ON d.id = l.delivery_id "
                                   "WHERE d.purchase_order_id = ? GROUP BY l.product_id");
    bindText(arrived, 1, orderId);
    while (arrived.executeStep()) {
        received.insert(textOf(arrived.getColumn(0)), arrived.getColumn(1).getDouble());
    }
    SQLite::Statement lines(_db,
                            "SELECT product_id, description, quantity, unit_cost FROM purchase_order_lines "
                            "WHERE purchase_order_id = ? ORDER BY rowid");
    bindText(lines, 1, orderId);
    while (lines.executeStep()) {
        PurchaseOrderLine line;
        line.productId = textOf(lines.getColumn(0));
        line.description = textOf(lines.getColumn(1));
        line.quantity = lines.getColumn(2).getDouble();
        line.unitCost = lines.getColumn(3).getInt64();
        // A product with no delivery yet gets 0.
        line.received = received.value(line.productId, 0);
        order.lines.push_back(std::move(line));
    }
    return order;
}

std::vector<PurchaseOrder> PurchaseOrderRepository::list(bool openOnly,
                                                         const std::optional<QString> &supplierId)
{
    std::vector<PurchaseOrder> orders;
    // The trailing Z is cut before sorting because times are compared as text: "10:00:00Z" would
    // sort after "10:00:00.5Z", although it is earlier. Without the Z the shorter text sorts
    // first, as it should.
    SQLite::Statement ids(_db, supplierId
                                   ? "SELECT id FROM purchase_orders WHERE supplier_id = ? "
                                     "ORDER BY rtrim(updated_at, 'Z') DESC"
                                   : "SELECT id FROM purchase_orders ORDER BY rtrim(updated_at, 'Z') DESC");
    if (supplierId) {
        bindText(ids, 1, *supplierId);
    }
    while (ids.executeStep()) {
        std::optional<PurchaseOrder> order = findById(textOf(ids.getColumn(0)));
        // Whether an order is open is asked of the loaded object, so openOnly shortens the result
        // but not the reading: each order still costs its own queries.
        if (order && (!openOnly || order->isOpen())) {
            orders.push_back(std::move(*order));
        }
    }
    return orders;
}

// Prepares a delivery with what is still to come, at the ordered cost. With 10 ordered and 4
// received the line asks for 6; a line that is complete or over-delivered is left out, so the
// draft may have no lines.
DeliveryDraft PurchaseOrderRepository::draftFor(const PurchaseOrder &order) const
{
    std::vector<SupplierDeliveryLine> missing;
    for (const PurchaseOrderLine &line : order.lines) {
        const double left = line.quantity - line.received;
        if (left > 0) {
            SupplierDeliveryLine delivery;
            delivery.productId = line.productId;
            delivery.description = line.description;
            delivery.quantity = left;
            delivery.unitCost = line.unitCost;
            missing.push_back(std::move(delivery));
        }
    }
    return DeliveryDraft(order.supplierId, std::move(missing));
}

std::vector<PurchasePrice> PurchaseOrderRepository::priceHistory(const QString &productId, int limit)
{
    std::vector<PurchasePrice> prices;
    // The suppliers are joined loosely so that a purchase from one no longer in the table still
    // counts; its id then serves as the name. Within one moment the line entered last comes first.
    SQLite::Statement query(
        _db, "SELECT d.supplier_id, s.name, d.occurred_at, l.quantity, l.unit_cost "
             "FROM supplier_delivery_lines l JOIN supplier_deliveries d ON d.id = l.delivery_id "
             "LEFT JOIN suppliers s ON s.id = d.supplier_id WHERE l.product_id = ? "
             "ORDER BY rtrim(d.occurred_at, 'Z') DESC, l.rowid DESC LIMIT ?");
    bindText(query, 1, productId);
    query.bind(2, limit);
    while (query.executeStep()) {
        PurchasePrice price;
        price.supplierId = textOf(query.getColumn(0));
        price.supplierName = optionalText(query.getColumn(1)).value_or(price.supplierId);
        price.occurredAt = Timestamp::parseIso(textOf(query.getColumn(2)));
        price.quantity = query.getColumn(3).getDouble();
        price.unitCost = query.getColumn(4).getInt64();
        prices.push_back(std::move(price));
    }
    return prices;
}

// Gives one quote per supplier, at the last price paid and not the lowest ever. If A charged 1000
// and later 1200, and B charged 1100, the result is B at 1100, then A at 1200. Suppliers found
// only beyond the newest 1000 delivery lines do not appear.
std::vector<SupplierPriceQuote> PurchaseOrderRepository::compareSuppliers(const QString &productId)
{
    std::vector<SupplierPriceQuote> quotes;
    QSet<QString> seen;
    for (const PurchasePrice &price : priceHistory(productId, 1000)) {
        // The history runs from newest to oldest, so the first price met for a supplier is its
        // current one.
        if (seen.contains(price.supplierId)) {
            continue;
        }
        seen.insert(price.supplierId);
        quotes.push_back(
            SupplierPriceQuote{price.supplierId, price.supplierName, price.unitCost, price.occurredAt});
    }
    // A stable sort leaves equal prices in history order, so the supplier bought from most
    // recently comes first.
    std::stable_sort(
        quotes.begin(), quotes.end(),
        [](const SupplierPriceQuote &a, const SupplierPriceQuote &b) { return a.unitCost < b.unitCost; });
    return quotes;
}

std::optional<SupplierPriceQuote> PurchaseOrderRepository::bestOffer(const QString &productId)
{
    QSet<QString> linked;
    for (const Supplier &supplier : _suppliers.suppliersOf(productId)) {
        linked.insert(supplier.id);
    }
    // Quotes come cheapest first, so the first one from a supplier still linked to the product is
    // the best. A cheaper quote from an unlinked supplier is passed over.
    for (const SupplierPriceQuote &quote : compareSuppliers(productId)) {
        if (linked.contains(quote.supplierId)) {
            return quote;
        }
    }
    return std::nullopt;
}

// Proposes what to buy so that the shelf covers a week of sales plus the minimum. Selling 60 in
// thirty days needs 14 a week; with a minimum of 10, 5 on hand and 4 on the way, 14 + 10 - 5 - 4
// gives 15.
std::vector<SuggestedPurchase> PurchaseOrderRepository::suggested()
{
    const QString since = _clock.now().plusSeconds(-salesWindowSeconds).toIso();
    SQLite::Statement hasMovements(_db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
    hasMovements.bind(1, "stock_movements");
    // A database may not have the movements table yet; sales then count as 0 and the minimum alone
    // drives the suggestion.
    const bool movements = hasMovements.executeStep();

    QHash<QString, double> pending;
    for (const PurchaseOrder &order : list(true)) {
        // Drafts have not been asked of a supplier, so only sent orders reduce what is suggested.
        if (order.status != PurchaseOrderStatus::sent) {
            continue;
        }
        for (const PurchaseOrderLine &line : order.lines) {
            // The floor at 0 keeps an over-delivered line from raising the need of its product.
            pending[line.productId] += std::max(0.0, line.quantity - line.received);
        }
    }

    // Sale movements carry a negative delta, hence abs. The query has a parameter only in this
    // form, which is why the bind below depends on the same flag.
    const std::string sold = movements ? "coalesce((SELECT sum(abs(m.delta)) FROM stock_movements m "
                                         "WHERE m.product_id = p.id AND m.type = 'sale' AND "
                                         "rtrim(m.occurred_at, 'Z') >= rtrim(?, 'Z')), 0)"
                                       : "0";
    // A product without a stock row counts as 0 on hand. The unit test leaves out services, and
    // also rows whose unit is null, since that comparison is not true in SQL.
    SQLite::Statement products(_db, "SELECT p.id, p.description, p.cost, coalesce(p.min_stock, 0), "
                                    "coalesce(s.quantity, 0), "
                                        + sold
                                        + " FROM products p LEFT JOIN stock s ON s.product_id = p.id "
                                          "WHERE p.unit <> 'service'");
    if (movements) {
        bindText(products, 1, since);
    }
    std::vector<SuggestedPurchase> suggestions;
    while (products.executeStep()) {
        const double minimum = products.getColumn(3).getDouble();
        const double soldQuantity = products.getColumn(5).getDouble();
        // With neither a minimum nor recent sales there is no target to fill, so the product is
        // skipped even when its stock is below zero.
        if (minimum <= 0 && soldQuantity <= 0) {
            continue;
        }
        const QString productId = textOf(products.getColumn(0));
        const double onHand = products.getColumn(4).getDouble();
        // The tiny subtraction keeps a result that is exactly whole from rounding up.
        const auto quantity = static_cast<qint64>(
            std::ceil(soldQuantity / 30 * 7 + minimum - onHand - pending.value(productId, 0) - 0.000000001));
        if (quantity <= 0) {
            continue;
        }
        SuggestedPurchase suggestion;
        suggestion.productId = productId;
        suggestion.description = textOf(products.getColumn(1));
        suggestion.onHand = onHand;
        suggestion.minStock = minimum;
        suggestion.quantity = quantity;
        // The catalog cost is a starting value, replaced below when a linked supplier has a known
        // price.
        suggestion.unitCost = products.getColumn(2).getInt64();
        suggestions.push_back(std::move(suggestion));
    }
    // The product query is finished before the supplier lookups below run their own queries for
    // each suggestion.
    products.reset();

    for (SuggestedPurchase &suggestion : suggestions) {
        // A linked supplier with a past price wins and brings that price along. Failing that, the
        // first linked supplier is named and the catalog cost stays; with no link at all the
        // suggestion keeps no supplier.
        if (const std::optional<SupplierPriceQuote> offer = bestOffer(suggestion.productId)) {
            suggestion.unitCost = offer->unitCost;
            suggestion.supplierId = offer->supplierId;
            suggestion.supplierName = offer->supplierName;
        } else if (const std::vector<Supplier> linked = _suppliers.suppliersOf(suggestion.productId);
                   !linked.empty()) {
            suggestion.supplierId = linked.front().id;
            suggestion.supplierName = linked.front().name;
        }
    }
    // The worst shortage comes first: 2 on hand against a minimum of 10 is -8 and precedes 4
    // against 5, which is -1. Equal gaps are ordered by description.
    std::stable_sort(suggestions.begin(), suggestions.end(),
                     [](const SuggestedPurchase &a, const SuggestedPurchase &b) {
                         const double gapA = a.onHand - a.minStock;
                         const double gapB = b.onHand - b.minStock;
                         if (gapA != gapB) {
                             return gapA < gapB;
                         }
                         return a.description < b.description;
                     });
    return suggestions;
}

// Splits the suggestions by supplier. Inside a group they keep the order of urgency from
// suggested(), while the groups themselves are sorted by name.
std::vector<ShoppingListGroup> PurchaseOrderRepository::shoppingList()
{
    std::vector<ShoppingListGroup> groups;
    std::optional<ShoppingListGroup> withoutSupplier;
    for (SuggestedPurchase &suggestion : suggested()) {
        // Suggestions without a supplier are gathered apart, so that their group can be put after
        // the sorted ones whatever its name.
        if (!suggestion.supplierId) {
            if (!withoutSupplier) {
                withoutSupplier = ShoppingListGroup{std::nullopt, ShoppingListGroup::noSupplierName(), {}};
            }
            withoutSupplier->suggestions.push_back(std::move(suggestion));
            continue;
        }
        auto group = std::find_if(groups.begin(), groups.end(), [&](const ShoppingListGroup &candidate) {
            return candidate.supplierId == suggestion.supplierId;
        });
        if (group == groups.end()) {
            groups.push_back(
                ShoppingListGroup{suggestion.supplierId, suggestion.supplierName.value_or(QString()), {}});
            // Adding a group may move the vector's storage, so the iterator is taken again instead
            // of reusing the old one.
            group = std::prev(groups.end());
        }
        group->suggestions.push_back(std::move(suggestion));
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const ShoppingListGroup &a, const ShoppingListGroup &b) {
                         return a.supplierName < b.supplierName;
                     });
    if (withoutSupplier) {
        groups.push_back(std::move(*withoutSupplier));
    }
    return groups;
}

// Turns one supplier's group into a draft order, with quantities a person may have changed, keyed
// by product id. A product not in that map keeps its suggested amount.
PurchaseOrder PurchaseOrderRepository::orderFromGroup(const ShoppingListGroup &group,
                                                      const QHash<QString, qint64> &quantities)
{
    if (!group.supplierId) {
        throw StateError(QStringLiteral("Sin proveedor no hay a quién pedirle"));
    }
    std::vector<SupplierDeliveryLine> lines;
    for (const SuggestedPurchase &suggestion : group.suggestions) {
        const qint64 quantity = quantities.value(suggestion.productId, suggestion.quantity);
        // A quantity of 0 is how a product is dropped from the order. If every line is dropped,
        // create() throws ArgumentError and nothing is saved.
        if (quantity < 1) {
            continue;
        }
        SupplierDeliveryLine line;
        line.productId = suggestion.productId;
        line.description = suggestion.description;
        line.quantity = static_cast<double>(quantity);
        line.unitCost = suggestion.unitCost;
        lines.push_back(std::move(line));
    }
    return create(*group.supplierId, lines);
}
