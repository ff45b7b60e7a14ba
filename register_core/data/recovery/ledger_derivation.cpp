/*
 * Rebuilds stock movements and drawer figures by replaying the events table in log order.
 * deriveLedgers prepares the tables, then reads rows in chunks and hands each event to LedgerWalk,
 * which turns it into stock changes, drawer cash or both. Sales, voids and refunds depend on what
 * came before them, through the open shift held by the drawer and the sale a void names, so events
 * must be applied in sequence. The whole walk runs in one transaction: an exception on the way
 * undoes the rows derived so far, and open shifts are settled only after the last event.
 */
#include "data/backup/backup_files.h"
#include "data/database/app_database.h"
#include "data/database/statement_cache.h"
#include "data/kits/kit_repository.h"
#include "data/recovery/cloud_recovery.h"
#include "data/recovery/drawer_ledger.h"
#include "data/recovery/logged_event_reader.h"
#include "data/settings/business_settings_repository.h"
#include "data/shifts/shift_repository.h"
#include "data/sql_values.h"
#include "data/stock/stock_sqlite.h"
#include "data/stock/transfer_reference.h"
#include "domain/base/clock.h"
#include "domain/base/errors.h"
#include "domain/cash/currency_catalog.h"
#include "domain/catalog/kit.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <unordered_map>

namespace {

// What a void needs of the sale it voids.
struct MetSale
{
    // Product ids and quantities as the sale's payload lists them. A line without a quantity is
    // kept with 0, which returnToStock later passes over.
    std::vector<std::pair<QString, double>> lines;
    // The amount the sale put into the drawer in primary currency, which the void takes out again.
    qint64 cash = 0;
};

// Calls `take` with each line of the payload that is an object; none when the payload has no lines.
template <typename Take> void forEachLine(const Json &payload, Take take)
{
    // A missing key and a null both mean no lines. Any other value that is not an array throws,
    // and deriveLedgers reports that together with the event's id.
    const auto found = payload.find("lines");
    if (found == payload.end() || found->is_null()) {
        return;
    }
    if (!found->is_array()) {
        throw TypeError(QStringLiteral("lines"), QStringLiteral("«lines» no es una lista"));
    }
    for (const Json &line : *found) {
        if (line.is_object()) {
            take(line);
        }
    }
}

QString primaryCurrency(SQLite::Database &connection)
{
    // The table is looked for first because preparing a SELECT on a missing table throws. Without
    // the table, its row or a value in it, the walk falls back on MXN.
    if (BackupFiles::hasTable(connection, "money_settings")) {
        SQLite::Statement row(connection, "SELECT primary_currency FROM money_settings WHERE id = 1");
        if (row.executeStep() && !row.getColumn(0).isNull()) {
            return textOf(row.getColumn(0));
        }
    }
    return QStringLiteral("MXN");
}

// A business that never said otherwise keeps stock.
bool keepsStock(AppDatabase &database, const ReplayTools &tools)
{
    CurrencyCatalog formatting;
    BusinessSettingsRepository settings(database, std::nullopt, formatting, tools.clock, tools.ids);
    settings.migrate();
    const std::optional<BusinessSettings> read = settings.read();
    return !read || read->inventoryEnabled;
}

// Only sales are booked by the shift their payload names; an absent shift gives nullopt, for which
// addCash books nothing.
std::optional<QString> shiftIdOf(const Json &payload)
{
    return jsonOptionalString(payload, "shiftId");
}

// Holds the state that one event leaves for the next: the drawer's open shift, and lookups of
// products and kits already made. One instance serves one walk, with apply called in log order and
// closeLeftovers once at the end.
class LedgerWalk
{
public:
    // Members are built in the order they are declared, so _primary must stay declared before
    // _drawer, whose constructor receives it. Building the walk also migrates the business
    // settings, which is why deriveLedgers does it before opening its transaction.
    LedgerWalk(AppDatabase &database, const ReplayTools &tools)
        : _stock(database.connection(), tools.clock, tools.ids)
        , _kits(database.connection())
        , _statements(database.connection())
        , _stockOn(keepsStock(database, tools))
        , _primary(primaryCurrency(database.connection()))
        , _drawer(database.connection(), _primary)
    {
    }

    void apply(const LoggedEvent &event)
    {
        const Json &payload = event.payload;
        switch (event.type) {
        case EventType::saleRecorded:
            sale(event, payload);
            break;
        case EventType::saleVoided:
            voided(event, payload);
            break;
        case EventType::saleRefunded:
            // Stock keeping governs only the goods. The cash below leaves the drawer either way.
            if (_stockOn) {
                forEachLine(payload, [&](const Json &line) {
                    returnToStock(jsonString(line, "productId"), jsonNumber(line, "quantity"),
                                  event.occurredAt);
                });
            }
            // The refund is charged to the shift open now, not to the one that made the sale. A
            // cashAmount of 150 is added as -150, and a missing one counts as 0.
            _drawer.addCash(_drawer.openShift(), -jsonOptionalTruncated(payload, "cashAmount").value_or(0));
            break;
        // A movement logged in its own right is applied even when stock keeping is off, unlike the
        // changes implied by sales, voids and refunds.
        case EventType::inventoryMovement:
            movement(event, payload);
            break;
        case EventType::shiftOpened:
            _drawer.opened(event, payload);
            break;
        case EventType::shiftClosed:
            _drawer.closed(event, payload);
            break;
        case EventType::registerCashMovement:
            _drawer.cashMovement(event, payload);
            break;
        // A payment without a method counts as cash. One with another method settles credit but
        // puts nothing in the drawer.
        case EventType::creditPayment:
            if (jsonOptionalString(payload, "method").value_or(QStringLiteral("cash"))
                == QStringLiteral("cash")) {
                _drawer.addCash(_drawer.openShift(), jsonOptionalTruncated(payload, "amount").value_or(0));
            }
            break;
        default:
            break;
        }
    }

    void closeLeftovers() { _drawer.closeLeftovers(); }

private:
    void sale(const LoggedEvent &event, const Json &payload)
    {
        const std::optional<QString> receipt = jsonOptionalString(payload, "receiptNumber");
        forEachLine(payload, [&](const Json &line) {
            const QString productId = jsonString(line, "productId");
            const double quantity = jsonOptionalNumber(line, "quantity").value_or(0);
            // This return leaves only the current line: the other lines still run, and so does the
            // cash step after the loop.
            if (!_stockOn || quantity <= 0) {
                return;
            }
            // Today's catalogue does not rewrite history: a product deactivated later still sold.
            for (const ProductQuantity &unit : unitsOf(productId)) {
                // A kit with 2 of a component, sold 3 times, takes 2 * 3 = 6 of it.
                const double taken = unit.quantity * quantity;
                // The signed change comes first and the plain quantity fourth, so the 6 above is
                // passed as -6 and 6. The event id goes in with the change, while movement() has
                // to attach it afterwards.
                _stock.applyChange({-taken, event.occurredAt, unit.productId, taken,
                                    InventoryMovementType::sale, _stock.costFor(unit.productId), receipt,
                                    std::nullopt, std::nullopt, std::nullopt},
                                   event.id);
            }
        });
        // The cash belongs to the shift named in the sale, whereas a later void pays out of the
        // shift open at that time. A cash sale of 500 in shift A, voided during shift B, leaves
        // +500 in A and -500 in B.
        _drawer.addCash(shiftIdOf(payload), ShiftRepository::saleCashEffect(payload, _primary));
    }

    void voided(const LoggedEvent &event, const Json &payload)
    {
        const std::optional<MetSale> met = saleBefore(event, jsonString(payload, "saleEventId"));
        // A void whose sale is absent or comes later in the log changes neither stock nor cash,
        // since the walk applied nothing that it could undo.
        if (!met) {
            return;
        }
        if (_stockOn) {
            for (const auto &[productId, quantity] : met->lines) {
                returnToStock(productId, quantity, event.occurredAt);
            }
        }
        _drawer.addCash(_drawer.openShift(), -met->cash);
    }

    // The sale a void names, when the walk met it before the void. Sales are read again from the
    // log rather than kept: few are voided, and the log of a whole business does not fit in memory.
    std::optional<MetSale> saleBefore(const LoggedEvent &event, const QString &saleId)
    {
        // Declared outside the block so that the parsed payload outlives the query. The column
        // must be parsed while its row is current, and leaving the block frees the cached
        // statement for the next void.
        Json sale;
        {
            // "Before" follows the reader's own order, sequence first and rowid on a tie. For a
            // void at sequence 7, rowid 20, a sale at sequence 7, rowid 19 is found and one at
            // rowid 21 is not. An id that belongs to another type of event finds nothing.
            SQLite::Statement &query = _statements.prepared(
                "SELECT s.payload FROM events s, events v WHERE s.id = ? AND s.type = 'sale.recorded'"
                " AND v.rowid = ? AND (s.sequence < v.sequence OR (s.sequence = v.sequence AND s.rowid < "
                "v.rowid))");
            ResetOnExit reset(query);
            query.bind(1, utf8(saleId));
            query.bind(2, static_cast<int64_t>(event.rowId));
            if (!query.executeStep()) {
                return std::nullopt;
            }
            sale = LoggedEventReader::payloadOf(query.getColumn(0));
        }
        MetSale met;
        forEachLine(sale, [&](const Json &line) {
            met.lines.emplace_back(jsonString(line, "productId"),
                                   jsonOptionalNumber(line, "quantity").value_or(0));
        });
        // Worked out with the same function and currency as in sale(), so the void removes exactly
        // what the sale added.
        met.cash = ShiftRepository::saleCashEffect(sale, _primary);
        return met;
    }

    // A return carries the time of the void or refund, not of the rebuild.
    void returnToStock(const QString &productId, double quantity, Timestamp at)
    {
        // Zero or negative quantities and products absent from the catalogue are passed over
        // without an error, so one such line does not stop the rebuild.
        if (quantity <= 0 || !isKnown(productId)) {
            return;
        }
        // Voids and refunds are both recorded under the refund type.
        _stock.record(productId, InventoryMovementType::refund, quantity, MovementDetails{at});
    }

    void movement(const LoggedEvent &event, const Json &payload)
    {
        const QString productId = jsonString(payload, "productId");
        if (!isKnown(productId)) {
            return;
        }
        const double quantity = jsonNumber(payload, "quantity");
        const std::optional<QString> reference = jsonOptionalString(payload, "reference");
        // An absent cost and a null one both become nullopt, so that an unknown cost is not taken
        // for a cost of 0.
        const std::optional<qint64> unitCost = payload.contains("unitCost") && !payload["unitCost"].is_null()
                                                   ? std::optional(jsonRounded(payload, "unitCost"))
                                                   : std::nullopt;
        std::optional<InventoryMovement> moved;
        // Only ArgumentError is swallowed here. Any other exception reaches deriveLedgers, which
        // stops the walk and names the event.
        try {
            // The reference decides the path. When it parses as a transfer, the direction comes
            // from it and the payload's type is not read; otherwise the type is read and the same
            // reference is tried as a reason key.
            if (const std::optional<TransferReference> transfer = TransferReference::parse(reference)) {
                if (transfer->direction() == TransferDirection::outgoing) {
                    moved = _stock.sendTransfer(event.occurredAt, productId, transfer->branchId(),
                                                transfer->ref(), quantity);
                } else {
                    moved = _stock.receiveTransfer(transfer->branchId(), productId, transfer->ref(), unitCost,
                                                   quantity, event.occurredAt);
                }
            } else {
                const InventoryMovementType type = inventoryMovementTypeFromKey(jsonString(payload, "type"));
                MovementDetails details{event.occurredAt};
                details.reason = inventoryReasonFromKey(reference);
                details.unitCost = unitCost;
                moved = _stock.record(productId, type, quantity, details);
            }
        } catch (const ArgumentError &) {
            // A movement that moves nothing.
            return;
        }
        // Only a movement that was really made has an id to tie to the event.
        if (moved) {
            _stock.attachEvent(moved->id, event.id);
        }
    }

    // Products as the rebuilt catalogue has them, deactivated ones too: a sale made while a product
    // was on sale moved its stock, whatever became of the product later. The walk writes neither
    // products nor kits, so each is looked up once.
    bool isKnown(const QString &productId)
    {
        // Unknown ids are remembered as false too, so a missing product costs one query however
        // many lines mention it.
        const auto found = _known.find(productId);
        if (found != _known.end()) {
            return found->second;
        }
        SQLite::Statement &query = _statements.prepared("SELECT 1 FROM products WHERE id = ?");
        ResetOnExit reset(query);
        query.bind(1, utf8(productId));
        return _known.emplace(productId, query.executeStep()).first->second;
    }

    // What one sold unit takes off the shelf: an active kit's components, else the product itself.
    const std::vector<ProductQuantity> &unitsOf(const QString &productId)
    {
        // The returned reference points into the map. Elements of an unordered_map stay in place
        // when it grows, so later insertions do not invalidate it.
        const auto found = _units.find(productId);
        if (found != _units.end()) {
            return found->second;
        }
        std::vector<ProductQuantity> units;
        const std::optional<Kit> kit = _kits.kitOf(productId);
        // An inactive kit is treated as an ordinary product and takes one of itself per unit sold.
        if (kit && kit->active) {
            for (const KitComponent &component : kit->components) {
                // Components missing from the catalogue are dropped. If none is known, the list is
                // empty and selling the kit moves no stock.
                if (isKnown(component.productId)) {
                    units.push_back({component.productId, component.quantity});
                }
            }
        } else if (isKnown(productId)) {
            units.push_back({productId, 1});
        }
        return _units.emplace(productId, std::move(units)).first->second;
    }

    StockSqlite _stock;
    KitRepository _kits;
    StatementCache _statements;
    bool _stockOn = true;
    QString _primary;
    DrawerLedger _drawer;
    std::unordered_map<QString, bool> _known;
    std::unordered_map<QString, std::vector<ProductQuantity>> _units;
};

// Rows read per chunk, unreadable ones included. It bounds how many parsed payloads are in memory
// at once.
constexpr std::size_t walkChunk = 2000;

} // namespace

void deriveLedgers(AppDatabase &database, const ReplayTools &tools)
{
    SQLite::Database &connection = database.connection();
    // The migrations, and the walk that follows, come before the transaction, so a rollback
    // removes derived rows but not the tables.
    StockSqlite(connection, tools.clock, tools.ids).migrate();
    KitRepository(connection).migrate();
    LedgerWalk walk(database, tools);
    SQLite::Transaction unit(connection);
    // The register's own events and the kept ones are exactly what the rebuilt log holds. A chunk
    // is read whole before any of it is applied, so an unreadable event is what a failure names.
    LoggedEventReader log(connection);
    std::vector<LoggedEvent> chunk;
    chunk.reserve(walkChunk);
    // Describes the first unreadable row. Once set, no further chunk is applied.
    std::optional<QString> unreadable;
    const auto walkChunkOf = [&] {
        // Checked before any event of the chunk is applied. Chunks applied earlier are rolled back
        // when the exception destroys the uncommitted transaction.
        if (unreadable) {
            throw StateError(QStringLiteral("No se pudo leer el evento %1.").arg(*unreadable));
        }
        for (const LoggedEvent &event : chunk) {
            try {
                walk.apply(event);
            } catch (const std::exception &error) {
                throw StateError(
                    QStringLiteral("No se pudo rehacer el evento %1 (%2): %3")
                        .arg(event.id, eventTypeKey(event.type), QString::fromUtf8(error.what())));
            }
        }
        // clear keeps the reserved capacity, so the next chunk reuses the same storage.
        chunk.clear();
    };
    std::size_t read = 0;
    while (log.next()) {
        std::variant<LoggedEvent, QString> row = log.current();
        if (auto *event = std::get_if<LoggedEvent>(&row)) {
            chunk.push_back(std::move(*event));
        } else if (!unreadable) {
            unreadable = std::get<QString>(row);
        }
        // Counts rows rather than the size of the chunk, because unreadable rows are never pushed
        // into it.
        if (++read == walkChunk) {
            walkChunkOf();
            read = 0;
        }
    }
    // Applies the last, partial chunk: 4500 rows go as 2000, 2000 and 500. It also reports an
    // unreadable row found in that remainder; with nothing left over it does nothing.
    walkChunkOf();
    // Which shift is the last one is known only after the final event, and this must precede the
    // commit to be part of it.
    walk.closeLeftovers();
    unit.commit();
}
