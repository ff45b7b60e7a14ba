#include "data/history/sale_event_indexes.h"

#include <SQLiteCpp/Database.h>
#include <string>

void ensureSaleEventIndexes(SQLite::Database &connection)
{
    connection.exec(
        "CREATE INDEX IF NOT EXISTS idx_events_type_time ON events (type, occurred_at, sequence)");
    // Partial, so the JSON is read only for the few voids and refunds, never for other events.
    connection.exec(std::string("CREATE INDEX IF NOT EXISTS idx_events_voided_sale ON events (")
                    + saleReferenceSql + ") WHERE type = 'sale.voided'");
    connection.exec(std::string("CREATE INDEX IF NOT EXISTS idx_events_refunded_sale ON events (")
                    + saleReferenceSql + ") WHERE type = 'sale.refunded'");
    connection.exec(std::string("CREATE INDEX IF NOT EXISTS idx_events_sale_receipt ON events (")
                    + saleReceiptSql + ") WHERE type = 'sale.recorded'");
}
