// Searching descriptions as the cashier types: three roads to the first products of the grid that
// hold every typed word, chosen by how many products the words reach.

#include "data/catalog/catalog_sqlite.h"
#include "data/catalog/product_row.h"
#include "data/catalog/product_words.h"
#include "data/catalog/word_search.h"
#include "data/sql_values.h"
#include "domain/base/text_fold.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <optional>
#include <utility>

namespace {

// The grid's order with the id breaking ties, as the sale-order index holds it.
const char *const saleOrder = " ORDER BY (COALESCE(branch_price, price) > 0) DESC, description, id";
// A word prefix reaching this many products counts as broad.
constexpr int broadWord = 20000;
// How many word rows, in the grid's order (about four per product), a search of broad words checks
// before the rarest word leads.
constexpr int walkWindow = 8000;
// Below this many products holding every word, all of them are gathered and sorted; from it on,
// they come often enough among the rarest word's products read in the grid's order.
constexpr int fewMatches = 1500;
// A prefix over at most this many distinct words has each read in the grid's order and merged,
// and is asked of the full-text index word by word.
constexpr int mergedWords = 16;
// The full-text index keeps prefixes of one and two bytes (its hex words' prefixes of 2 and 4),
// which it answers faster than the words under them one by one.
constexpr int indexedPrefixBytes = 2;

// "?,?,…" with one mark per value bound.
std::string searchBindMarks(std::size_t count)
{
    std::string marks = "?";
    for (std::size_t index = 1; index < count; ++index) {
        marks += ",?";
    }
    return marks;
}

// The condition on word row `m`'s copy of the price, leading with " AND" when there is one.
std::string pricedWordRow(PricedRows priced)
{
    switch (priced) {
    case PricedRows::priced:
        return " AND m.priced = 1";
    case PricedRows::unpriced:
        return " AND m.priced = 0";
    case PricedRows::any:
        break;
    }
    return {};
}

// The same condition on a row of `products`.
std::string pricedProduct(PricedRows priced)
{
    switch (priced) {
    case PricedRows::priced:
        return " AND COALESCE(branch_price, price) > 0";
    case PricedRows::unpriced:
        return " AND COALESCE(branch_price, price) <= 0";
    case PricedRows::any:
        break;
    }
    return {};
}

// The typed word prefixes, the rarest first, each with how many word rows it reaches, counted on
// the word index only up to `broadWord` and no further than the rarest counted before it: past
// that a word cannot lead.
class TypedPrefixes final
{
public:
    TypedPrefixes(SQLite::Database &connection, const QStringList &words)
    {
        qint64 rarest = broadWord;
        for (const QString &word : words) {
            Prefix prefix{word, wordPrefixRange(word), 0};
            prefix.reach = wordRowsUpTo(connection, prefix.range, static_cast<int>(rarest));
            rarest = std::min(rarest, prefix.reach);
            _prefixes.push_back(std::move(prefix));
        }
        std::stable_sort(_prefixes.begin(), _prefixes.end(),
                         [](const Prefix &left, const Prefix &right) { return left.reach < right.reach; });
    }

    // Some typed word begins no stored word, so no product holds them all.
    bool anyUnknown() const { return _prefixes.front().reach == 0; }
    bool allBroad() const { return _prefixes.front().reach >= broadWord; }
    const WordPrefixRange &rarest() const { return _prefixes.front().range; }

    // The full-text query of the products holding every word; a prefix longer than the index
    // keeps and under a few stored words asks for those words.
    std::string fullTextMatch(SQLite::Database &connection) const
    {
        std::vector<MatchedWord> matched;
        for (const Prefix &prefix : _prefixes) {
            std::optional<QStringList> stored;
            if (prefix.word.toUtf8().size() > indexedPrefixBytes) {
                stored = wordsUnder(connection, prefix.range, mergedWords);
                if (stored->size() > mergedWords) {
                    stored.reset();
                }
            }
            matched.push_back({prefix.word, stored});
        }
        return productSearchMatch(matched);
    }

    // The condition that the product of the word row `m` holds every word from the second rarest
    // on, each checked on the product's own word rows.
    std::string othersHeld() const
    {
        std::string sql;
        for (std::size_t word = 1; word < _prefixes.size(); ++word) {
            sql += " AND EXISTS (SELECT 1 FROM product_word w WHERE w.product_id = m.product_id"
                   " AND w.word >= ? AND w.word < ?)";
        }
        return sql;
    }

    // Binds the ranges of the words from `from` on after parameter `index`; returns the last
    // parameter bound.
    int bindFrom(SQLite::Statement &query, int index, std::size_t from) const
    {
        for (std::size_t word = from; word < _prefixes.size(); ++word) {
            query.bind(++index, _prefixes[word].range.lower);
            query.bind(++index, _prefixes[word].range.upper);
        }
        return index;
    }

private:
    struct Prefix
    {
        QString word;
        WordPrefixRange range;
        qint64 reach;
    };
    std::vector<Prefix> _prefixes;
};

// Reads product ids until `limit` distinct ones are found; a product with two words under the
// prefix comes twice in a row. Returns how many rows were read.
int readDistinctIds(SQLite::Statement &query, int limit, QStringList &ids)
{
    int read = 0;
    while (ids.size() < limit && query.executeStep()) {
        ++read;
        const QString id = textOf(query.getColumn(0));
        if (!ids.contains(id)) {
            ids.append(id);
        }
    }
    return read;
}

// Every word reaches many products (the first letters typed): the first word rows in the grid's
// order usually hold the answer, so a window of them is checked on the grid index alone. The
// window comes in the index's order and the answer is sorted again, so the first `limit` products
// found are the first in the grid. A window with fewer than `limit` proves nothing: no answer then.
std::optional<QStringList> idsInGridWindow(SQLite::Database &connection, const TypedPrefixes &prefixes,
                                           int limit, PricedRows priced)
{
    SQLite::Statement walking(connection,
                              "SELECT m.product_id FROM (SELECT product_id, word FROM product_word m"
                              " WHERE active = 1"
                                  + pricedWordRow(priced)
                                  + " ORDER BY priced DESC, description, product_id"
                                    " LIMIT ?) AS m WHERE m.word >= ? AND m.word < ?"
                                  + prefixes.othersHeld());
    walking.bind(1, walkWindow);
    prefixes.bindFrom(walking, 1, 0);
    QStringList ids;
    readDistinctIds(walking, limit, ids);
    return ids.size() >= limit ? std::optional(ids) : std::nullopt;
}

// Many products hold every word, so they come often among the rarest word's: the rarest word's
// rows in the grid's order, read from the word index alone and checked against the other words;
// more rows are read until `limit` products are found or the rows run out. Each distinct word
// under the prefix is read in the grid's order on its own and SQLite merges them, so the first
// rows found are the first in the grid and no more are read; a prefix spread over many words is
// read as one range and sorted. The unary plus keeps the planner on the word index: walking the
// grid index instead reads every row when the word's products come late.
QStringList idsLedByRarestWord(SQLite::Database &connection, const TypedPrefixes &prefixes, int limit,
                               PricedRows priced)
{
    const QStringList leadWords = wordsUnder(connection, prefixes.rarest(), mergedWords);
    const bool merged = leadWords.size() <= mergedWords;
    std::string sql;
    if (merged) {
        for (qsizetype word = 0; word < leadWords.size(); ++word) {
            sql += word == 0 ? "" : " UNION ALL ";
            sql += "SELECT m.product_id, m.priced, m.description FROM product_word m WHERE m.word = ?"
                   " AND m.active = 1"
                   + pricedWordRow(priced) + prefixes.othersHeld();
        }
        sql += " ORDER BY 2 DESC, 3, 1 LIMIT ?";
    } else {
        sql = "SELECT m.product_id FROM product_word m WHERE m.word >= ? AND m.word < ? AND +m.active = 1"
              + pricedWordRow(priced) + prefixes.othersHeld()
              + " ORDER BY m.priced DESC, m.description, m.product_id LIMIT ?";
    }
    SQLite::Statement leading(connection, sql);
    const auto bindLeading = [&](int rows) {
        leading.reset();
        int index = 0;
        if (merged) {
            for (const QString &word : leadWords) {
                leading.bind(++index, word.toStdString());
                index = prefixes.bindFrom(leading, index, 1);
            }
        } else {
            leading.bind(++index, prefixes.rarest().lower);
            leading.bind(++index, prefixes.rarest().upper);
            index = prefixes.bindFrom(leading, index, 1);
        }
        leading.bind(index + 1, rows);
    };
    for (int rows = limit * 2;; rows *= 4) {
        bindLeading(rows);
        QStringList ids;
        const int read = readDistinctIds(leading, limit, ids);
        if (ids.size() >= limit || read < rows) {
            leading.reset();
            return ids;
        }
    }
}

// The first `limit` of the products of the rowids, in the grid's order. The unary plus keeps the
// planner on the rows named rather than walking the grid's index.
QStringList idsOfRows(SQLite::Database &connection, const std::vector<qint64> &rows, int limit,
                      PricedRows priced)
{
    if (rows.empty()) {
        return {};
    }
    SQLite::Statement query(connection, "SELECT id FROM products WHERE rowid IN ("
                                            + searchBindMarks(rows.size()) + ") AND +active = 1"
                                            + pricedProduct(priced) + saleOrder + " LIMIT ?");
    int index = 0;
    for (const qint64 row : rows) {
        query.bind(++index, static_cast<std::int64_t>(row));
    }
    query.bind(++index, limit);
    return idsRead(query);
}

} // namespace

QStringList idsRead(SQLite::Statement &query)
{
    QStringList ids;
    while (query.executeStep()) {
        ids.append(textOf(query.getColumn(0)));
    }
    return ids;
}

QStringList idsHoldingEveryWord(SQLite::Database &connection, const QStringList &words, int limit,
                                PricedRows priced)
{
    if (words.isEmpty() || limit <= 0) {
        return {};
    }
    const TypedPrefixes prefixes(connection, words);
    if (prefixes.anyUnknown()) {
        return {};
    }
    if (prefixes.allBroad()) {
        if (std::optional<QStringList> ids = idsInGridWindow(connection, prefixes, limit, priced)) {
            return std::move(*ids);
        }
    }
    // Few products hold every word: SQLite intersects the words on the full-text rows and those
    // products are sorted.
    const std::vector<qint64> matches =
        productRowsUpTo(connection, prefixes.fullTextMatch(connection), fewMatches);
    if (matches.size() < static_cast<std::size_t>(fewMatches)) {
        return idsOfRows(connection, matches, limit, priced);
    }
    return idsLedByRarestWord(connection, prefixes, limit, priced);
}

std::vector<Product> CatalogSqlite::findByDescription(const QString &text, int limit) const
{
    const QStringList words = foldText(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return productsByIds(idsHoldingEveryWord(_connection, words, limit, PricedRows::any));
}

std::vector<Product> CatalogSqlite::productsByIds(const QStringList &ids) const
{
    if (ids.isEmpty()) {
        return {};
    }
    SQLite::Statement query(_connection, "SELECT " + productColumns() + " FROM products WHERE id IN ("
                                             + searchBindMarks(static_cast<std::size_t>(ids.size())) + ")"
                                             + saleOrder);
    int index = 0;
    for (const QString &id : ids) {
        query.bind(++index, id.toStdString());
    }
    return products(query);
}
