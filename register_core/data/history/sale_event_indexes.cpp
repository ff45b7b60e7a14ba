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
    // A sale recorded here carries its number in a column of its own, so its commit parses no
    // JSON; only rows written without it (recovery, older programs) are indexed on the payload.
    connection.exec("DROP INDEX IF EXISTS idx_events_sale_receipt");
    connection.exec("CREATE INDEX IF NOT EXISTS idx_events_receipt_number ON events (receipt_number)"
                    " WHERE type = 'sale.recorded' AND receipt_number IS NOT NULL");
    connection.exec(std::string("CREATE INDEX IF NOT EXISTS idx_events_unnumbered_receipt ON events (")
                    + saleReceiptSql + ") WHERE type = 'sale.recorded' AND receipt_number IS NULL");
}
