/*
 * Raises the register's own receipt and sequence counters to the marks in a server progress
 * object; a missing or zero mark leaves its counter alone.
 */
#include "server_progress.h"

#include "data/identity/receipt_counter_sqlite.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

void applyServerProgress(const Json &progress, ReceiptCounterSqlite &receipts, SQLite::Database &connection)
{
    const std::optional<QString> prefix = jsonOptionalString(progress, "receiptPrefix");
    const qint64 lastReceipt = jsonOptionalTruncated(progress, "lastReceiptSequence").value_or(0);
    const qint64 lastSequence = jsonOptionalTruncated(progress, "lastSequence").value_or(0);
    // A receipt mark kept under another prefix belongs to a different numbering, so it must not
    // move this one.
    if (prefix == receipts.receiptPrefix() && lastReceipt > 0) {
        receipts.ensureAtLeast(lastReceipt);
    }
    if (lastSequence > 0) {
        // With 120 stored, a reported 95 leaves 120 and a reported 150 gives 150.
        SQLite::Statement raise(connection, "UPDATE sequence_counter SET value = max(value, ?) WHERE id = 1");
        raise.bind(1, static_cast<int64_t>(lastSequence));
        raise.exec();
    }
}
