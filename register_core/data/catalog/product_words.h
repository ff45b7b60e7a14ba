#pragma once

#include <QStringList>

#include <optional>
#include <string>
#include <vector>

class PreparedStatements;

namespace SQLite {
class Database;
}

// The distinct non-empty words of a folded description, in order of first appearance.
QStringList productWordsOf(const QString &foldedDescription);

// Words are stored folded, so a prefix search is a plain range on the binary index of `word`:
// every word that begins with `prefix` sorts in [lower, upper). SQLite's LIKE is case-insensitive
// and cannot use that index.
struct WordPrefixRange
{
    std::string lower;
    std::string upper;
};
WordPrefixRange wordPrefixRange(const QString &prefix);

// How many rows of `product_word` begin with the prefix, counted only up to `cap`: enough to tell
// a rare word from a broad one without reading every row of a broad one.
qint64 wordRowsUpTo(SQLite::Database &connection, const WordPrefixRange &range, int cap);
// How many product codes begin with the prefix, ASCII case ignored as LIKE does, counted only up
// to `cap`.
qint64 codesUpTo(SQLite::Database &connection, const WordPrefixRange &range, int cap);

// The distinct words of `product_word` that begin with the prefix, in byte order, at most
// `cap` + 1 of them: enough to tell a prefix of a few words from a broad one.
QStringList wordsUnder(SQLite::Database &connection, const WordPrefixRange &range, int cap);

// A product's words as its row of `product_search` holds them: the hex of each word's UTF-8
// bytes, separated by spaces.
std::string productSearchText(const QStringList &words);
// A typed folded word as the full-text query asks for it: the stored words it begins, one by one,
// when they were read (SQLite answers a few exact words far faster than a prefix it keeps no
// index for), or else every word beginning with it.
struct MatchedWord
{
    QString prefix;
    std::optional<QStringList> storedWords;
};
// The full-text query of products holding, for each typed word, a word it begins, as
// `product_search` stores words (the hex of their UTF-8 bytes).
std::string productSearchMatch(const std::vector<MatchedWord> &words);
// The rowids of the products `product_search` finds for the query, at most `cap` of them.
std::vector<qint64> productRowsUpTo(SQLite::Database &connection, const std::string &match, int cap);

// When a product's new full-text row is written. A full-text table writes out what it holds in
// memory at every savepoint, so a pull that wrote one row per event (each in a savepoint of its
// own) wrote thousands of tiny segments: a pulled page writes its rows once, at its end.
enum class SearchRowWrite { now, atPageEnd };

// Whether the product may already have word rows and a full-text row. A product row this register
// did not hold has neither: its words go with it through the foreign key, its full-text row through
// the delete trigger, so there is nothing to look up and take away first.
enum class WordsBefore { none, some };

// Replaces the product's rows of `product_word` with the words of its folded description, and its
// full-text row with one holding them (none when it has no words).
void rebuildProductWords(PreparedStatements &statements, const QString &productId,
                         const QString &foldedDescription, SearchRowWrite when = SearchRowWrite::now,
                         WordsBefore before = WordsBefore::some);
// Writes the full-text rows put off to the page's end, for the products still there.
void writePutOffSearchRows(SQLite::Database &connection);
// The table of put-off rows holds nothing between pages; without it the connection holds no
// temporary table, which lets an index build sort in helper threads. It comes back when used.
void dropPutOffSearchRows(SQLite::Database &connection);
