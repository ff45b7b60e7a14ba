#pragma once

#include "intelligence/si_time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace SQLite {
class Database;
}

enum class SiCashEventType {
    sale,
    voided,
    close,
};

// One sale, void or shift close of the register's history, decoded once for every finding that
// reads it.
struct SiCashEvent
{
    SiCashEventType type = SiCashEventType::sale;
    SiInstant at;
    // Empty when neither the event nor, for a void, the voided sale names one.
    std::optional<std::string> cashier;
    // A close's counted and expected cash; a close missing either is no evidence of a shortage.
    std::optional<std::int64_t> countedCash;
    std::optional<std::int64_t> expectedCash;

    // Expected less counted when the close came up short, else 0.
    std::int64_t shortage() const;
};

// The sales, then the voids and shift closes, at or after `since`. A void without a
// cashier of its own is charged to the cashier of the sale it voids. Rows whose time does not read
// are passed over; a payload that does not read names no cashier and no cash.
std::vector<SiCashEvent> readCashHistory(SQLite::Database &connection, SiInstant since);
