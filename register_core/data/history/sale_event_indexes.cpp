#include "data/history/sale_event_indexes.h"

#include <SQLiteCpp/Database.h>
#include <string>

void ensureSaleEventIndexes(SQLite::Database &connection)
{
    // On the time's sortable form, the one every query orders and compares by.
    connection.exec("DROP INDEX IF EXISTS idx_events_type_time");
    connection.exec("CREATE INDEX IF NOT EXISTS idx_events_type_sorted_time ON events (type, "
                    "rtrim(occurred_at, 'Z'), sequence)");
    // Partial, so the JSON is read only for the few voids and refunds, never for other events.
    connection.exec(std::string("CREATE INDEX IF NOT EXISTS idx_events_voided_sale ON events (")
                    + saleReferenceSql + ") WHERE type = 'sale.voided'");
    connection.exec(std::string("CREATE INDEX IF NOT EXISTS idx_events_refunded_sale ON events (")
                    + saleReferenceSql + ") WHERE type = 'sale.refunded'");
    connection.exec(std::string("CREATE INDEX IF NOT EXISTS idx_events_sale_receipt ON events (")
                    + saleReceiptSql + ") WHERE type = 'sale.recorded'");
}
