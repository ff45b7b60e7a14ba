#pragma once

#include <string>

namespace SQLite {
class Database;
}

// `sale_products`: which products each of this register's recorded sales carried, and when: written
// after the sale's commit (`saleProductPairsPastMark`), kept in step with changed or removed events
// by triggers. The slow movers need the last sale of products that
// did not sell lately, which otherwise means reading every sale payload the register still
// holds. Created and filled from the stored sales once; idempotent.
void ensureSaleProductIndex(SQLite::Database &connection);

// The statement that writes the pairs of the sales of `events` past a rowid (bound as ?1) up to
// another (?2); a sale whose pairs are written already is left as it is.
std::string saleProductPairsPastMark();
