#pragma once

#include "data/catalog/catalog_types.h"

#include <string>
#include <vector>

namespace SQLite {
class Database;
}

// A FROM and WHERE clause over products `p`, with its text parameters in order.
struct CatalogFilterClause
{
    // `products p`, joined with `stock s` only when the filter reads the quantity: the join
    // costs a look-up per product even where nothing reads it.
    std::string from;
    std::string sql;
    std::vector<std::string> parameters;
};

// How the words of a search are matched; both give the same products.
enum class WordMatch {
    // Each product is checked on its own: cheap while the products are walked in the list's order
    // and matches are frequent.
    perProduct,
    // The products are gathered from the word and code indexes first: cheap when a word is rare,
    // whatever the order.
    gathered,
};

// The active flag, the filter's own condition, and one condition per folded word of `text`: the
// word begins a description word or the code (ASCII case ignored, every character literal).
CatalogFilterClause catalogFilterClause(SQLite::Database &connection, CatalogFilter filter,
                                        const QString &text, WordMatch match = WordMatch::gathered);

// The cheaper way to match the words of `text`: gathered when one of its words begins fewer than
// `rare` description words and codes, else per product.
WordMatch cheaperWordMatch(SQLite::Database &connection, const QString &text, int rare);
