#pragma once

#include "intelligence/si_time.h"

#include <chrono>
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

// Sales of one cashier (none when they name none) in one UTC hour, counted rather than listed.
struct SiCashSalesHour
{
    SiInstant hour;
    std::optional<std::string> cashier;
    std::int64_t sales = 0;
};

// The cash history with its older sales perhaps counted by hour.
struct SiCashHistory
{
    std::vector<SiCashEvent> events;
    // Sales that `events` leaves out, counted by the hour they fall in. Every one of them lies before
    // `now` less one window, and no hour counted holds `now` less a whole number of windows.
    std::vector<SiCashSalesHour> countedHours;
};

// The same history as `readCashHistory`, whose sales from `since` to the hour that holds
// `now - window` are counted by hour, save the hours that hold `since` or `now` less two windows or
// more, which are listed sale by sale: the counts are kept as sales are stored, and half a year is
// read from a few thousand rows. When the hourly counts do not hold every sale of the history (a
// time in another form), every sale is listed.
SiCashHistory readCashHistoryByHour(SQLite::Database &connection, SiInstant since, SiInstant now,
                                    std::chrono::days window);
