#pragma once

#include <QStringList>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

// Which products a word search keeps by their price, as the word rows carry it: the products
// list filters on it, the sale's grid does not.
enum class PricedRows { any, priced, unpriced };

// The ids of the first `limit` active products in the grid's order (priced first, then by
// description and id) whose description words begin with every one of the folded `words`.
QStringList idsHoldingEveryWord(SQLite::Database &connection, const QStringList &words, int limit,
                                PricedRows priced);

// The first column of every row the query gives, as text: the ids a search found, in its order.
QStringList idsRead(SQLite::Statement &query);
