/*
 * Maintains two word indexes over product descriptions and builds the queries that read them.
 * `product_word` has a row per product and word and is searched by byte range; `product_search` is
 * a full-text table with one row of hex tokens per product. `rebuildProductWords` refreshes both
 * for one product. Its full-text row may wait in a temporary table until `writePutOffSearchRows`
 * copies it over, so that call has to follow the page's last rebuild.
 */
#include "product_words.h"

#include "data/catalog/prepared_statements.h"
#include "domain/base/json.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

// Only the space character separates words: "pan de pan" gives "pan" and "de".
QStringList productWordsOf(const QString &foldedDescription)
{
    QStringList words;
    for (const QString &word : foldedDescription.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!words.contains(word)) {
            words.append(word);
        }
    }
    return words;
}

WordPrefixRange wordPrefixRange(const QString &prefix)
{
    WordPrefixRange range{prefix.toStdString(), prefix.toStdString()};
    // The smallest byte string above every extension of the prefix: drop trailing 0xFF bytes (never
    // present in UTF-8) and raise the last byte by one.
    while (!range.upper.empty() && static_cast<unsigned char>(range.upper.back()) == 0xFF) {
        range.upper.pop_back();
    }
    if (range.upper.empty()) {
        // An empty prefix matches every word: no UTF-8 text contains 0xFF, so this bound lies
        // above them all.
        range.upper = std::string(1, '\xFF');
    } else {
        // "pan" ends in 0x6E, which becomes 0x6F: the range runs from "pan" up to "pao", with
        // "panela" inside and "pao" outside.
        range.upper.back() = static_cast<char>(static_cast<unsigned char>(range.upper.back()) + 1);
    }
    return range;
}

namespace {

// `sql` must hold exactly two placeholders, lower then upper, because the cap is bound as the
// third. The LIMIT sits inside the subquery, so reading stops early: 5000 matches with a cap of
// 200 count as 200.
qint64 rowsUpTo(SQLite::Database &connection, const std::string &sql, const WordPrefixRange &range, int cap)
{
    SQLite::Statement counting(connection, "SELECT count(*) FROM (" + sql + " LIMIT ?)");
    counting.bind(1, range.lower);
    counting.bind(2, range.upper);
    counting.bind(3, cap);
    counting.executeStep();
    return counting.getColumn(0).getInt64();
}

} // namespace

qint64 wordRowsUpTo(SQLite::Database &connection, const WordPrefixRange &range, int cap)
{
    return rowsUpTo(connection, "SELECT 1 FROM product_word WHERE word >= ? AND word < ?", range, cap);
}

qint64 codesUpTo(SQLite::Database &connection, const WordPrefixRange &range, int cap)
{
    // Only the column is lowered here, so the range must come from a prefix already in lower case.
    return rowsUpTo(connection, "SELECT 1 FROM products WHERE lower(code) >= ? AND lower(code) < ?", range,
                    cap);
}

namespace {

std::string productSearchToken(const QString &word)
{
    // Hex leaves only digits and the letters a to f, so a word cannot bring quotes or operators
    // into the query. Two digits per byte keep prefixes intact: "pan" is 70616e and "panela" is
    // 70616e656c61.
    return word.toUtf8().toHex().toStdString();
}

} // namespace

std::string productSearchText(const QStringList &words)
{
    std::string text;
    for (const QString &word : words) {
        text += text.empty() ? "" : " ";
        text += productSearchToken(word);
    }
    return text;
}

// Typed words are joined with AND, the stored words of each with OR. "pan" alone gives
// ("70616e"*); with "pan" and "panela" read as its stored words it gives ("70616e" OR
// "70616e656c61").
std::string productSearchMatch(const std::vector<MatchedWord> &words)
{
    std::string match;
    for (const MatchedWord &word : words) {
        match += match.empty() ? "(" : " AND (";
        if (word.storedWords && !word.storedWords->isEmpty()) {
            for (qsizetype index = 0; index < word.storedWords->size(); ++index) {
                match += index == 0 ? "\"" : " OR \"";
                match += productSearchToken(word.storedWords->at(index)) + "\"";
            }
        } else {
            // An empty list of stored words also comes here, so a group always has a term between
            // its parentheses.
            match += "\"" + productSearchToken(word.prefix) + "\"*";
        }
        match += ")";
    }
    return match;
}

std::vector<qint64> productRowsUpTo(SQLite::Database &connection, const std::string &match, int cap)
{
    // No order is asked for, so callers must not read one into the rows, nor into which ones the
    // cap leaves out.
    SQLite::Statement matching(connection,
                               "SELECT rowid FROM product_search WHERE product_search MATCH ? LIMIT ?");
    matching.bind(1, match);
    matching.bind(2, cap);
    std::vector<qint64> rows;
    while (matching.executeStep()) {
        rows.push_back(matching.getColumn(0).getInt64());
    }
    return rows;
}

QStringList wordsUnder(SQLite::Database &connection, const WordPrefixRange &range, int cap)
{
    // Each next word is one step down the word index, however many rows the previous one has.
    SQLite::Statement next(connection, "SELECT word FROM product_word WHERE word >= ? AND word < ?"
                                       " AND word > ? ORDER BY word LIMIT 1");
    QStringList words;
    std::string above;
    // Runs while the list holds `cap` words or fewer, so it can end one over: with a cap of 3, a
    // fourth word shows that there are more.
    while (words.size() <= cap) {
        // SQLite refuses new bindings on a statement that is still mid-run, so the reset comes
        // first.
        next.reset();
        next.bind(1, range.lower);
        next.bind(2, range.upper);
        // Stored words are never empty: every one is above "".
        next.bind(3, above);
        if (!next.executeStep()) {
            break;
        }
        above = next.getColumn(0).getString();
        words.append(QString::fromStdString(above));
    }
    return words;
}

namespace {

// Keyed by the product's rowid: a later save of the same product in the page replaces its row.
const char *const createPutOffRows =
    "CREATE TEMP TABLE IF NOT EXISTS product_search_put_off (rowid INTEGER PRIMARY KEY, words TEXT)";

} // namespace

void dropPutOffSearchRows(SQLite::Database &connection)
{
    connection.exec("DROP TABLE IF EXISTS temp.product_search_put_off");
}

void writePutOffSearchRows(SQLite::Database &connection)
{
    // The table may have been dropped or never made on this connection, and the statements below
    // need it.
    connection.exec(createPutOffRows);
    // NULL `words` marks a product left without words, which gets no row.
    connection.exec("INSERT INTO product_search (rowid, words) SELECT o.rowid, o.words"
                    " FROM temp.product_search_put_off o WHERE o.words IS NOT NULL"
                    " AND EXISTS (SELECT 1 FROM products p WHERE p.rowid = o.rowid) ORDER BY o.rowid");
    // Emptied so that the next page does not insert these rows again.
    connection.exec("DELETE FROM temp.product_search_put_off");
}

// The product must already be in `products`: the inserts below take its rowid, flags and
// description from there, and add nothing if it is missing.
void rebuildProductWords(PreparedStatements &statements, const QString &productId,
                         const QString &foldedDescription, SearchRowWrite when, WordsBefore before)
{
    const std::string id = productId.toStdString();
    if (before == WordsBefore::some) {
        SQLite::Statement &remove = statements.statement("DELETE FROM product_word WHERE product_id = ?");
        remove.bind(1, id);
        remove.exec();
    }
    const QStringList words = productWordsOf(foldedDescription);
    // All the words in one statement, in order of first appearance. Each row takes its copy of the
    // product's order columns as it goes in, so the order trigger finds nothing to rewrite.
    SQLite::Statement &insert = statements.statement(
        "INSERT OR IGNORE INTO product_word (product_id, word, active, priced, description)"
        " SELECT p.id, w.value, p.active, COALESCE(p.branch_price, p.price) > 0, p.description"
        " FROM products p, json_each(?) w WHERE p.id = ? ORDER BY w.key");
    // json_each gives each element's array index as `key`, which the ORDER BY uses to keep the
    // sequence.
    Json wordList = Json::array();
    for (const QString &word : words) {
        wordList.push_back(word.toStdString());
    }
    insert.bind(1, wordList.dump());
    insert.bind(2, id);
    insert.exec();
    // Done at once even when the new row is put off, so the plain INSERT at the page's end meets
    // no old row.
    if (before == WordsBefore::some) {
        SQLite::Statement &clear = statements.statement(
            "DELETE FROM product_search WHERE rowid = (SELECT rowid FROM products WHERE id = ?)");
        clear.bind(1, id);
        clear.exec();
    }
    if (when == SearchRowWrite::atPageEnd) {
        // Has to run before the next statement is prepared: SQLite rejects an INSERT that names a
        // table which does not exist.
        statements.statement(createPutOffRows).exec();
        SQLite::Statement &putOff =
            statements.statement("INSERT OR REPLACE INTO temp.product_search_put_off (rowid, words)"
                                 " SELECT rowid, ? FROM products WHERE id = ?");
        // The product is stored with NULL rather than skipped, to replace words put off by an
        // earlier save in the same page.
        if (words.isEmpty()) {
            putOff.bind(1);
        } else {
            putOff.bind(1, productSearchText(words));
        }
        putOff.bind(2, id);
        putOff.exec();
    } else if (!words.isEmpty()) {
        SQLite::Statement &write = statements.statement(
            "INSERT INTO product_search (rowid, words) SELECT rowid, ? FROM products WHERE id = ?");
        write.bind(1, productSearchText(words));
        write.bind(2, id);
        write.exec();
    }
}
