#pragma once

#include <QtGlobal>

#include <optional>

// The primary drawer's limit: its maximum cash and whether passing it stops cash sales.
struct CashLimit
{
    std::optional<qint64> maxCash;
    bool blockCashSales = false;
};

// How the drawer stands against its limit.
struct CashLimitStatus
{
    qint64 cashInDrawer = 0;
    CashLimit limit;

    // Reaching the limit exactly is still within it.
    bool exceeded() const { return limit.maxCash && cashInDrawer > *limit.maxCash; }
    qint64 excess() const { return exceeded() ? cashInDrawer - *limit.maxCash : 0; }
    bool blocksCashSales() const { return exceeded() && limit.blockCashSales; }
};
