#pragma once

#include "intelligence/si_sale.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

class Timestamp;

namespace SQLite {
class Database;
}

// One stored sale as text, not yet decoded.
struct SiSaleRow
{
    std::string occurredAt;
    std::string payload;
};

// The sales of `si_history` recorded at or after a time and not voided, oldest first, read in one
// query; `lastRowid` marks how far the history had grown when they were read, so that what is added
// later can be caught up.
struct SiSaleRows
{
    std::vector<SiSaleRow> rows;
    std::unordered_set<std::string> voided;
    std::int64_t lastRowid = 0;
};

SiSaleRows readSaleRows(SQLite::Database &connection, const Timestamp &since);

// The engine's sales of stored rows, in their order; rows whose time does not read or whose payload
// teaches nothing are passed over. Touches no database, so it may run on a worker thread.
std::vector<SiSale> decodeSaleRows(const std::vector<SiSaleRow> &rows);
