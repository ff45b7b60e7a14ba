/*
 * Builds the two functions that write a pulled event into the local stores. The first routes it by
 * type to the customers or the kits and ignores other types; the second passes every event to the
 * stock, and may record a movement of this register's own in answer to a transfer. Both capture
 * the register by reference, so it must outlive them.
 */
#include "startup/register_pull_appliers.h"

#include "data/customers/customer_repository.h"
#include "data/database/app_database.h"
#include "data/kits/kit_repository.h"
#include "data/stock/stock_sqlite.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

// Stock follows sales only while the business keeps inventory; a business without settings yet does.
bool inventoryEnabled(AppDatabase &database)
{
    SQLite::Statement query(database.connection(), "SELECT inventory_enabled FROM business_settings WHERE id = 1");
    if (!query.executeStep() || query.getColumn(0).isNull()) {
        return true;
    }
    return query.getColumn(0).getInt() != 0;
}

PullApplier businessDispatcher(Register &reg)
{
    return [&reg](const Event &event) {
        switch (event.type()) {
        case EventType::customerSaved:
        case EventType::saleRecorded:
        case EventType::creditPayment:
        case EventType::saleVoided:
        case EventType::saleRefunded:
            reg.customers().applyEvent(event);
            break;
        case EventType::kitSaved:
            reg.kits().applyKitEvent(event);
            break;
        default:
            break;
        }
    };
}

PullApplier stockApplier(Register &reg)
{
    return [&reg](const Event &event) {
        const QString branchId = reg.identity().branchId;
        const QString registerId = reg.identity().registerId;
        // The inventory setting is read again for each event, so a change to it counts from the
        // next event on.
        reg.stock().applyEvent(event, inventoryEnabled(reg.database()), branchId, registerId);
        if (event.type() != EventType::inventoryMovement) {
            return;
        }
        const auto received = reg.stock().receiveTransferEvent(branchId, event.payload(), event.branchId(),
                                                               QStringLiteral("inventory.movement"));
        // A value here means the transfer was received by this branch; the receipt is recorded as
        // a new event, so that it is published like a local movement.
        if (received) {
            reg.record(EventType::inventoryMovement, StockSqlite::payloadFor(*received));
        }
    };
}

} // namespace

std::vector<PullApplier> registerPullAppliers(Register &reg)
{
    // Reading the members here creates their tables before the first pulled event needs them.
    reg.customers();
    reg.kits();
    return {businessDispatcher(reg), stockApplier(reg)};
}
