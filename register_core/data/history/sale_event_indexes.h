#pragma once

namespace SQLite {
class Database;
}

// The sale a void or refund payload names, as SQL over `events`; the indexes below are built on
// this very expression, so queries that repeat it read the index instead of every payload.
inline constexpr char saleReferenceSql[] =
    "(CASE WHEN json_valid(payload) THEN json_extract(payload, '$.saleEventId') END)";

// A sale's receipt number read from its payload, as SQL over `events`: for the rows whose
// `receipt_number` column is empty, indexed on this very expression.
inline constexpr char saleReceiptSql[] =
    "(CASE WHEN json_valid(payload) THEN json_extract(payload, '$.receiptNumber') END)";

// The indexes that let history and reports read sales by time, find a sale by its receipt number
// and find a sale's voids and refunds without parsing every payload. Idempotent.
void ensureSaleEventIndexes(SQLite::Database &connection);
