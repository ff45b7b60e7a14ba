#include "product_words.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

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
        range.upper = std::string(1, '\xFF');
    } else {
        range.upper.back() = static_cast<char>(static_cast<unsigned char>(range.upper.back()) + 1);
    }
    return range;
}

namespace {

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
    return rowsUpTo(connection, "SELECT 1 FROM products WHERE lower(code) >= ? AND lower(code) < ?", range,
                    cap);
}

void rebuildProductWords(SQLite::Database &connection, const QString &productId,
                         const QString &foldedDescription)
{
    const std::string id = productId.toStdString();
    SQLite::Statement remove(connection, "DELETE FROM product_word WHERE product_id = ?");
    remove.bind(1, id);
    remove.exec();
    SQLite::Statement insert(connection,
                             "INSERT OR IGNORE INTO product_word (product_id, word) VALUES (?, ?)");
    for (const QString &word : productWordsOf(foldedDescription)) {
        insert.bind(1, id);
        insert.bind(2, word.toStdString());
        insert.exec();
        insert.reset();
    }
}
