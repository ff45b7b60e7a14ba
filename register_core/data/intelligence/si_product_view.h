#pragma once

#include "intelligence/si_product.h"

#include <vector>

class LocalTimeZone;

namespace SQLite {
class Database;
}

// The engine's view of the catalogue at `now`, read afresh from the register's tables: one product
// per catalogue row with its stock, dated lots, receipts of the last 60 days, cheapest running
// promotion, losses below cost of the last 28 days (voided sales left out) and last two supplier
// costs. Lots, stock and promotions that cannot be read are left empty and stock costs fall back to
// the catalogue's; an error reading the catalogue, receipts or sales reaches the caller.
std::vector<SiProduct> siProductView(SQLite::Database &connection, SiInstant now, const LocalTimeZone &zone);
// The same view without promotions, losses below cost and supplier costs, which take a month of sales
// to gather: catalogue figures, stock, dated lots and receipts, read as `siProductView` reads them.
std::vector<SiProduct> siStockView(SQLite::Database &connection, SiInstant now, const LocalTimeZone &zone);
