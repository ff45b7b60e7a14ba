// Seeding the catalogue from the starter catalogue, and taking unpriced seeded products out again.

#include "data/catalog/catalog_sqlite.h"
#include "data/catalog/product_row.h"
#include "data/catalog/product_words.h"
#include "data/database/core_schema.h"
#include "data/database/indexes_set_aside.h"
#include "data/database/scoped_pragma.h"
#include "data/database/scoped_savepoint.h"
#include "data/sql_values.h"
#include "data/starter_catalog/base_catalog_types.h"
#include "domain/base/text_fold.h"

#include <QSet>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <optional>
#include <tuple>

namespace {

const char *const insertSeeded = R"sql(
INSERT OR IGNORE INTO products (id, code, description, normalized_description, price, cost, unit,
    department, updated_at, source)
VALUES (?, ?, ?, ?, 0, 0, 'unit', ?, '1970-01-01T00:00:00.000Z', 'base'))sql";

// The product ids that some `product.saved` of the log names, read in one pass over the log.
QSet<QString> idsSavedInLog(SQLite::Database &connection)
{
    SQLite::Statement query(connection, "SELECT DISTINCT json_extract(payload, '$.productId') AS product_id"
                                        " FROM events WHERE type = 'product.saved' AND json_valid(payload)");
    QSet<QString> ids;
    while (query.executeStep()) {
        const SQLite::Column column = query.getColumn("product_id");
        if (column.isText()) {
            ids.insert(textOf(column));
        }
    }
    return ids;
}

// A starter catalogue outgrows SQLite's default page cache several times over, and a bulk write
// past the cache spills and re-reads pages throughout: the write runs with a 64 MB cache.
const char *const bulkWriteCacheSize = "-65536";

// From this many entries on, a seed into a catalogue no larger than itself builds the indexes at
// its end.
constexpr qsizetype largeSeed = 500;

// A product the seed inserted, with the words of its description.
struct SeededProduct
{
    std::string id;
    std::string description;
    std::vector<std::string> words;
};

enum class WordRowOrder { byWord, byProduct };

// Word rows go in after the products, in the order of the index that takes them at its end instead
// of at thousands of scattered places: by word while the word indexes are live, by product and word
// (the key of the table's own primary index) while they are set aside.
void insertWordRows(SQLite::Database &connection, std::vector<SeededProduct> &seeded, WordRowOrder order)
{
    // A seeded product is active and unpriced: its word rows carry that copy from the start.
    SQLite::Statement insertWord(connection, "INSERT OR IGNORE INTO product_word (product_id, word, active,"
                                             " priced, description) VALUES (?, ?, 1, 0, ?)");
    const auto insertOne = [&insertWord](const SeededProduct &product, const std::string &word) {
        insertWord.bind(1, product.id);
        insertWord.bind(2, word);
        insertWord.bind(3, product.description);
        insertWord.exec();
        insertWord.reset();
    };
    if (order == WordRowOrder::byProduct) {
        const auto byId = [](const SeededProduct &left, const SeededProduct &right) {
            return left.id < right.id;
        };
        if (!std::is_sorted(seeded.begin(), seeded.end(), byId)) {
            std::sort(seeded.begin(), seeded.end(), byId);
        }
        for (SeededProduct &product : seeded) {
            std::sort(product.words.begin(), product.words.end());
            for (const std::string &word : product.words) {
                insertOne(product, word);
            }
        }
        return;
    }
    struct WordOf
    {
        const std::string *word;
        const SeededProduct *product;
    };
    std::vector<WordOf> words;
    for (const SeededProduct &product : seeded) {
        for (const std::string &word : product.words) {
            words.push_back({&word, &product});
        }
    }
    std::sort(words.begin(), words.end(), [](const WordOf &left, const WordOf &right) {
        return std::tie(*left.word, left.product->id) < std::tie(*right.word, right.product->id);
    });
    for (const WordOf &word : words) {
        insertOne(*word.product, *word.word);
    }
}

} // namespace

int CatalogSqlite::seedUnpriced(const std::vector<BaseCatalogEntry> &entries)
{
    const ScopedPragma cache(_connection, "cache_size", bulkWriteCacheSize);
    const bool large = std::ssize(entries) >= largeSeed && std::ssize(entries) >= count();
    std::optional<IndexSortThreads> sortThreads;
    if (large) {
        sortThreads.emplace(_connection);
    }
    ScopedSavepoint savepoint(_connection, "catalog_seed");
    // A seed as large as the catalogue it joins builds the catalogue's indexes once at its end
    // rather than growing each of them row by row in random key order. The order triggers go aside
    // too: a seeded product is new, its word rows go in after it with their copy of its order, so
    // both would only look up rows to find nothing to change. A failed seed undoes the drops.
    std::optional<IndexesSetAside> setAside;
    if (large) {
        setAside.emplace(_connection, std::initializer_list<const char *>{"products", "product_word"});
        _connection.exec("DROP TRIGGER IF EXISTS product_word_order_new");
        _connection.exec("DROP TRIGGER IF EXISTS products_order_new");
    }
    SQLite::Statement insert(_connection, insertSeeded);
    // A product inserted here is new, so its words are exactly those of its description.
    SQLite::Statement insertSearch(_connection, "INSERT INTO product_search (rowid, words) VALUES (?, ?)");
    std::vector<SeededProduct> seeded;
    seeded.reserve(entries.size());
    for (const BaseCatalogEntry &entry : entries) {
        const QString code = entry.code.trimmed();
        const QString description = entry.description.trimmed();
        if (code.isEmpty() || description.isEmpty()) {
            continue;
        }
        SeededProduct product{baseProductId(code).toStdString(), description.toStdString(), {}};
        const QString folded = foldText(description);
        insert.bind(1, product.id);
        insert.bind(2, code.toStdString());
        insert.bind(3, product.description);
        insert.bind(4, folded.toStdString());
        bindOptional(insert, 5, entry.department.isEmpty() ? std::nullopt : std::optional(entry.department));
        const int changed = insert.exec();
        insert.reset();
        if (changed == 0) {
            continue;
        }
        const QStringList productWords = productWordsOf(folded);
        for (const QString &word : productWords) {
            product.words.push_back(word.toStdString());
        }
        if (!productWords.isEmpty()) {
            insertSearch.bind(1, _connection.getLastInsertRowid());
            insertSearch.bind(2, productSearchText(productWords));
            insertSearch.exec();
            insertSearch.reset();
        }
        seeded.push_back(std::move(product));
    }
    insertWordRows(_connection, seeded, large ? WordRowOrder::byProduct : WordRowOrder::byWord);
    if (setAside) {
        addProductWordOrderTriggers(_connection);
        // The cache size sets the share of the rows each helper thread sorts at a time: runs of 4 MB
        // keep every helper busy over the word rows of a starter catalogue, where larger runs left
        // most of the sorting to this thread.
        const ScopedPragma sortRuns(_connection, "cache_size", "-4096");
        setAside->restore();
    }
    savepoint.release();
    if (!seeded.empty()) {
        announce();
    }
    return static_cast<int>(seeded.size());
}

namespace {

// Written as the grid's order index states its price column, so the unpriced active products are
// one range of that index and the id is read from it too, without the table.
const char *const unpricedBaseCondition =
    " FROM products WHERE active = 1 AND (COALESCE(branch_price, price) > 0) = 0 AND id LIKE 'base-%'";

} // namespace

std::vector<Product> CatalogSqlite::unpricedBase() const
{
    SQLite::Statement query(_connection,
                            "SELECT " + productColumns() + unpricedBaseCondition + " ORDER BY rowid");
    return products(query);
}

qint64 CatalogSqlite::unpricedBaseCount() const
{
    SQLite::Statement query(_connection, std::string("SELECT count(*)") + unpricedBaseCondition);
    query.executeStep();
    return query.getColumn(0).getInt64();
}

bool CatalogSqlite::hasUnpricedBase() const
{
    SQLite::Statement query(_connection,
                            std::string("SELECT EXISTS (SELECT 1") + unpricedBaseCondition + ")");
    query.executeStep();
    return query.getColumn(0).getInt() == 1;
}

std::vector<Product> CatalogSqlite::removeUnpricedBase()
{
    const std::vector<Product> unpriced = unpricedBase();
    std::vector<Product> kept;
    if (!unpriced.empty()) {
        const QSet<QString> saved = idsSavedInLog(_connection);
        const ScopedPragma cache(_connection, "cache_size", bulkWriteCacheSize);
        ScopedSavepoint savepoint(_connection, "catalog_remove_unpriced_base");
        SQLite::Statement removeWords(_connection, "DELETE FROM product_word WHERE product_id = ?");
        SQLite::Statement removeProduct(_connection, "DELETE FROM products WHERE id = ?");
        for (const Product &product : unpriced) {
            if (saved.contains(product.id)) {
                kept.push_back(product);
                continue;
            }
            for (SQLite::Statement *statement : {&removeWords, &removeProduct}) {
                statement->bind(1, product.id.toStdString());
                statement->exec();
                statement->reset();
            }
        }
        savepoint.release();
    }
    announce();
    return kept;
}
