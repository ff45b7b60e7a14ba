#pragma once

#include <QStringList>

#include <string>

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

// Replaces the product's rows of `product_word` with the words of its folded description.
void rebuildProductWords(SQLite::Database &connection, const QString &productId, const QString &foldedDescription);
