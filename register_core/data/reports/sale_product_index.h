#pragma once

namespace SQLite {
class Database;
}

// `sale_products`: which products each of this register's recorded sales carried, and when,
// kept in step with `events` by triggers. The slow movers need the last sale of products that
// did not sell lately, which otherwise means reading every sale payload the register still
// holds. Created and filled from the stored sales once; idempotent.
void ensureSaleProductIndex(SQLite::Database &connection);
