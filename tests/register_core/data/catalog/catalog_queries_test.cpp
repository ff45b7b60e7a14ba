#include "catalog_fixture.h"
#include "data/catalog/catalog_filter_clause.h"
#include "data/database/core_schema.h"
#include "data/starter_catalog/base_catalog_types.h"
#include "support/statement_log.h"

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

namespace {

class CatalogQueries : public CatalogTest
{
protected:
    void add(const char *id, const char *code, const char *description, qint64 price,
             const Json &extra = Json::object())
    {
        Json payload = productPayload(QString::fromUtf8(id), QString::fromUtf8(code),
                                      QString::fromUtf8(description), price);
        payload.update(extra);
        save(payload, ++_second);
    }

    QStringList listed(const CatalogListQuery &query) { return idsOf(_catalog.list(query)); }

    std::vector<std::string> plan(const std::string &sql)
    {
        SQLite::Statement query(db(), "EXPLAIN QUERY PLAN " + sql);
        for (int index = 1; index <= query.getBindParameterCount(); ++index) {
            query.bind(index, "a");
        }
        std::vector<std::string> steps;
        while (query.executeStep()) {
            steps.push_back(query.getColumn("detail").getString());
        }
        return steps;
    }

    qint64 _second = 0;
};

// One step of a table that changes the catalogue and then searches it.
struct SearchStep
{
    const char *name;
    std::function<void()> change;
    const char *text;
    QStringList expected;
};

TEST_F(CatalogQueries, findsActiveProductsByIdAndExactCode)
{
    add("p1", "7501", "Leche", 2000);
    add("p2", "7502", "Pan", 1000, Json{{"active", false}});
    EXPECT_EQ(_catalog.findById(QStringLiteral("p1"))->code, QStringLiteral("7501"));
    EXPECT_EQ(_catalog.findByCode(QStringLiteral("7501"))->id, QStringLiteral("p1"));
    EXPECT_EQ(_catalog.findByCode(QStringLiteral("750")), std::nullopt);
    EXPECT_EQ(_catalog.findById(QStringLiteral("p2")), std::nullopt);
    EXPECT_EQ(_catalog.findByCode(QStringLiteral("7502")), std::nullopt);
    EXPECT_EQ(_catalog.count(), 1);
}

TEST_F(CatalogQueries, descriptionSearchNeedsEveryWordToBeginSomeDescriptionWord)
{
    add("leche", "111", "Leche Entera Lala 1 L", 2500);
    add("deslactosada", "222", "Leche deslactosada", 2600);
    add("sin-precio", "333", "Leche de almendra", 0);
    add("pan", "444", "Pan blanco", 1000);
    add("cafe", "555", "Café de olla", 5000);
    add("apagado", "666", "Leche en polvo", 9000, Json{{"active", false}});
    add("jugo", "777", "Jugo 1.5L (naranja)", 3000);
    add("queso", "888", "Queso \"Oaxaca\" 1/2*kg", 8000);
    add("and", "999", "Andador NOT", 1000);
    add("pina", "121", "Piña miel", 2000);
    add("pancita", "131", "Pancita de res", 4000);
    struct Row
    {
        const char *name;
        const char *text;
        int limit;
        QStringList expected;
    };
    const Row rows[] = {
        {"blank text", "   ", 10, {}},
        {"one prefix, priced first, then by description", "lec", 10, {"leche", "deslactosada", "sin-precio"}},
        {"two prefixes intersect", "leche ent", 10, {"leche"}},
        {"a prefix beginning several words needs one of them with the other", "pan bla", 10, {"pan"}},
        {"word order does not matter", "ent LECHE", 10, {"leche"}},
        {"a word inside a word does not match", "lactosada", 10, {}},
        {"accents fold", "CAFÉ olla", 10, {"cafe"}},
        {"codes are not searched here", "444", 10, {}},
        {"limit", "leche", 1, {"leche"}},
        {"wildcards are literal", "le%", 10, {}},
        // Every character but a space belongs to the word it is in, whatever a full-text index
        // would make of it.
        {"punctuation stays in its word", "(nar", 10, {"jugo"}},
        {"so a word inside punctuation does not match", "naranja", 10, {}},
        {"digits and a dot", "1.5", 10, {"jugo"}},
        {"a quote typed is a character", "\"oax", 10, {"queso"}},
        {"a star typed is a character", "1/2*", 10, {"queso"}},
        {"a star typed is no wildcard", "1/*", 10, {}},
        {"query words typed are words", "AND", 10, {"and"}},
        {"a folded ñ", "PIÑA", 10, {"pina"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(idsOf(_catalog.findByDescription(QString::fromUtf8(row.text), row.limit)), row.expected);
    }
}

TEST_F(CatalogQueries, wordPrefixSearchesReadOnlyTheWordIndex)
{
    add("p1", "111", "Leche entera", 2500);
    // So many products hold both words that they are found by walking the grid's order.
    db().exec("BEGIN");
    for (int index = 0; index < 2000; ++index) {
        add(QStringLiteral("q%1").arg(index).toLatin1().constData(), std::to_string(9000 + index).c_str(),
            QStringLiteral("Leche entera z%1").arg(index).toLatin1().constData(), 2500);
    }
    db().exec("COMMIT");
    const auto readsTheIndexAlone = [](const std::vector<std::string> &steps) {
        return std::count_if(steps.begin(), steps.end(), [](const std::string &step) {
            // A word's range on a word index, one word of it in the grid's order, or checked for one
            // product on the key of the table.
            return step.find("USING COVERING INDEX idx_product_word_prefix (word>? AND word<?)")
                       != std::string::npos
                   || step.find("USING COVERING INDEX idx_product_word_order (word=? AND active=?)")
                          != std::string::npos
                   || step.find("USING COVERING INDEX idx_product_word_order (word>? AND word<?")
                          != std::string::npos
                   || step.find("USING COVERING INDEX sqlite_autoindex_product_word_1 (product_id=? AND "
                                "word>? AND word<?)")
                          != std::string::npos;
        });
    };
    const auto scansWords = [](const std::vector<std::string> &steps) {
        return std::any_of(steps.begin(), steps.end(), [](const std::string &step) {
            return step.find("SCAN product_word") != std::string::npos;
        });
    };
    struct Row
    {
        const char *name;
        std::function<QStringList()> search;
        bool reachesProductsByWord;
    };
    const Row rows[] = {
        {"description search of a word in many products",
         [&] { return idsOf(_catalog.findByDescription(QStringLiteral("lech ent"), 20)); }, true},
        {"list", [&] { return idsOf(_catalog.list({.text = QStringLiteral("lech ent")})); }, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The plan of the very statement the store runs for two words.
        const StatementLog log(db());
        EXPECT_EQ(row.search().value(0), QStringLiteral("p1"));
        const std::string statement = log.last("product_word");
        ASSERT_FALSE(statement.empty());
        const std::vector<std::string> steps = plan(statement);
        EXPECT_EQ(readsTheIndexAlone(steps), 2);
        EXPECT_FALSE(scansWords(steps));
        // Products are reached through the words that matched, never by walking every active one.
        if (row.reachesProductsByWord) {
            EXPECT_TRUE(std::none_of(steps.begin(), steps.end(), [](const std::string &step) {
                return step.find("SCAN p") != std::string::npos
                       || step.find("(active=?)") != std::string::npos;
            }));
        }
    }
}

// A few products holding every word are found by SQLite's full-text index and read by their rowid.
TEST_F(CatalogQueries, descriptionSearchOfFewProductsReadsOnlyTheirRows)
{
    add("p1", "111", "Leche entera", 2500);
    add("p2", "222", "Pan blanco", 1000);
    const StatementLog log(db());
    EXPECT_EQ(idsOf(_catalog.findByDescription(QStringLiteral("lech ent"), 20)), QStringList{"p1"});
    const auto planOf = [&](const std::string &naming) {
        const std::string statement = log.last(naming);
        EXPECT_FALSE(statement.empty()) << naming;
        return statement.empty() ? std::vector<std::string>{} : plan(statement);
    };
    const auto has = [](const std::vector<std::string> &steps, const std::string &text) {
        return std::any_of(steps.begin(), steps.end(),
                           [&text](const std::string &step) { return step.find(text) != std::string::npos; });
    };
    const std::vector<std::string> matching = planOf("product_search MATCH");
    EXPECT_TRUE(has(matching, "VIRTUAL TABLE INDEX"));
    const std::vector<std::string> reading = planOf("rowid IN");
    EXPECT_TRUE(has(reading, "USING INTEGER PRIMARY KEY (rowid=?)"));
    EXPECT_FALSE(has(reading, "SCAN"));
    EXPECT_FALSE(has(reading, "(active=?)"));
}

// Broad first letters and rare words take different roads to the answer; every road must give
// what checking each product by hand gives: every word begins a word of the description, priced
// products first, then by description.
// Five thousand products of four names and two brands, every eleventh without a price, and the
// answers found by checking each of them by hand.
class CatalogOfFiveThousand : public CatalogQueries
{
protected:
    struct Stored
    {
        QString id;
        QString code;
        QString description;
        qint64 price;
    };

    // Whose code a typed word may begin, besides a description word.
    enum class Codes { ignored, matched };

    CatalogOfFiveThousand()
    {
        const char *const names[] = {"aceite", "arroz", "leche", "lenteja"};
        const char *const brands[] = {"lala", "norte"};
        db().exec("BEGIN");
        for (int index = 0; index < 5000; ++index) {
            // "lenteja" is never sold as "lala", and "leche" by "norte" sorts among the last products.
            const int name = index % 4;
            const int brand = name == 3 ? 1 : (index / 4) % 2;
            QString description = QString::fromLatin1(names[name]) + QLatin1Char(' ')
                                  + QString::fromLatin1(brands[brand]) + QLatin1Char(' ')
                                  + QString::number(index % 97) + QStringLiteral(" g");
            if (name == 2 && brand == 1) {
                description = QStringLiteral("zz ") + description;
            }
            // Word prefixes that reach more rows than a search counts as rare: "g" on every product,
            // "h" many times over on each "lenteja", which sorts past the first products in order.
            description += QStringLiteral(" ga gb gc gd ge");
            if (name == 3) {
                description += QStringLiteral(" ha hb hc hd he hf hg hh hi hj hk hl hm hn ho hp hq");
            }
            const qint64 price = index % 11 == 0 ? 0 : 1000 + index;
            _stored.push_back({QStringLiteral("p%1").arg(index, 4, 10, QLatin1Char('0')),
                               QString::number(7500000 + index), description, price});
            add(_stored.back().id.toLatin1().constData(), _stored.back().code.toLatin1().constData(),
                description.toUtf8().constData(), price);
        }
        db().exec("COMMIT");
    }

    // The first `limit` products holding every word of `text`, priced first, then by description
    // and id.
    QStringList byHand(const QString &text, int limit, Codes codes = Codes::ignored,
                       CatalogFilter filter = CatalogFilter::all) const
    {
        const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        std::vector<const Stored *> found;
        for (const Stored &product : _stored) {
            const QStringList own = product.description.split(QLatin1Char(' '));
            const bool holdsEveryWord = std::all_of(words.begin(), words.end(), [&](const QString &word) {
                return (codes == Codes::matched && product.code.startsWith(word))
                       || std::any_of(own.begin(), own.end(),
                                      [&word](const QString &mine) { return mine.startsWith(word); });
            });
            const bool kept =
                filter == CatalogFilter::all || (filter == CatalogFilter::priced) == (product.price > 0);
            if (holdsEveryWord && kept) {
                found.push_back(&product);
            }
        }
        std::sort(found.begin(), found.end(), [](const Stored *left, const Stored *right) {
            return std::tuple(left->price <= 0, left->description, left->id)
                   < std::tuple(right->price <= 0, right->description, right->id);
        });
        QStringList ids;
        for (std::size_t index = 0; index < found.size() && static_cast<int>(index) < limit; ++index) {
            ids.append(found[index]->id);
        }
        return ids;
    }

    std::vector<Stored> _stored;
};

TEST_F(CatalogOfFiveThousand, descriptionSearchAgreesWithCheckingEveryProduct)
{
    const char *const texts[] = {
        "g",            // every product: the first ones in order answer
        "h",            // broad, but only past the first products in order
        "h g",          // two broad words that meet only past the first products in order
        "h la",         // a broad word that never meets the other
        "l",            // under two names and a brand, some products twice
        "l n",          // two words that meet only past the first products in order
        "la n",         // two words that never meet
        "96 le no",     // a word beginning two names, between two that narrow it
        "lenteja lala", // a rarer word that never meets the other
        "zz g",         // a rare word, all late in the order
        "arroz 96",     // a rare word with a broad one
        "x",            // nothing
    };
    for (const char *text : texts) {
        for (const int limit : {24, 3}) {
            SCOPED_TRACE(std::string(text) + " / " + std::to_string(limit));
            EXPECT_EQ(idsOf(_catalog.findByDescription(QString::fromLatin1(text), limit)),
                      byHand(QString::fromLatin1(text), limit));
        }
    }
}

// The list finds a word at the start of a description word or of the code, and keeps the priced
// or the unpriced products: each road to the answer must agree with checking every product.
TEST_F(CatalogOfFiveThousand, listOfATextAndAPriceFilterAgreesWithCheckingEveryProduct)
{
    const char *const texts[] = {
        "g",          // every product
        "h",          // broad, but only past the first products in order
        "h g",        // two broad words that meet only past the first products in order
        "l n",        // two words that meet only past the first products in order
        "la n",       // two words that never meet
        "96 le no",   // a word beginning two names, between two that narrow it
        "zz g",       // a rare word, all late in the order
        "arroz 96",   // a rare word with a broad one
        "7500012",    // eleven codes and nothing else
        "75000 zz",   // a thousand codes, and a word of their descriptions
        "75001 lala", // codes and a description word on other products
        "7 le",       // every code
        "x",          // nothing
    };
    const CatalogFilter filters[] = {CatalogFilter::all, CatalogFilter::priced, CatalogFilter::unpriced};
    for (const char *text : texts) {
        for (const CatalogFilter filter : filters) {
            for (const int limit : {300, 3}) {
                SCOPED_TRACE(std::string(text) + " / " + std::to_string(static_cast<int>(filter)) + " / "
                             + std::to_string(limit));
                const QString typed = QString::fromLatin1(text);
                EXPECT_EQ(listed({.text = typed, .filter = filter, .limit = limit}),
                          byHand(typed, limit, Codes::matched, filter));
            }
        }
    }
}

// The search orders by copies of the price, description and active flag kept beside each word;
// every later write of the product must reach them.
TEST_F(CatalogQueries, descriptionSearchFollowsEveryChangeOfTheProduct)
{
    add("entera", "1", "Leche entera", 2500);
    add("light", "2", "Leche light", 2600);
    const auto found = [this](const char *text) {
        return idsOf(_catalog.findByDescription(QString::fromUtf8(text), 10));
    };
    const SearchStep steps[] = {
        {"as saved", [] {}, "leche", {"entera", "light"}},
        {"a price of 0 goes last",
         [&] { add("entera", "1", "Leche entera", 0); },
         "leche",
         {"light", "entera"}},
        {"a branch price counts over the catalogue's",
         [&] { db().exec("UPDATE products SET branch_price = 100 WHERE id = 'entera'"); },
         "leche",
         {"entera", "light"}},
        {"a deactivated product is not found",
         [&] {
             add("light", "2", "Leche light", 2600, Json{{"active", false}});
         },
         "leche",
         {"entera"}},
        {"a new description is searched by its own words",
         [&] { add("entera", "1", "Agua natural", 900); },
         "leche",
         {}},
        {"and found under them", [] {}, "agu nat", {"entera"}},
    };
    for (const SearchStep &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(found(step.text), step.expected);
    }
}

// Every writer of a product or its words leaves one full-text row per product holding exactly its
// words: a row left behind by a product gone or replaced would find whichever product takes its
// rowid next.
TEST_F(CatalogQueries, fullTextRowsFollowEveryWriterOfProductsAndWords)
{
    // Each full-text row's words, and each product's words as its word rows hold them, by rowid.
    const auto rowsOf = [this](const std::string &sql) {
        std::map<qint64, QStringList> rows;
        SQLite::Statement query(db(), sql);
        while (query.executeStep()) {
            QStringList words = QString::fromStdString(query.getColumn(1).getString()).toLower().split(' ');
            words.sort();
            rows[query.getColumn(0).getInt64()] = words;
        }
        return rows;
    };
    const auto found = [this](const char *text) {
        return idsOf(_catalog.findByDescription(QString::fromUtf8(text), 10));
    };
    const auto seed = [this](const char *code, const char *description) {
        _catalog.seedUnpriced(
            {{QString::fromUtf8(code), QString::fromUtf8(description), QString(), QString()}});
    };
    const SearchStep steps[] = {
        {"seeded",
         [&] {
             seed("1", "Leche entera");
             seed("2", "Pan blanco");
         },
         "lech ent",
         {"base-1"}},
        {"seeded again: nothing changes", [&] { seed("1", "Leche entera"); }, "lech", {"base-1"}},
        {"saved", [&] { add("queso", "3", "Queso fresco", 5000); }, "que fre", {"queso"}},
        {"saved with other words", [&] { add("queso", "3", "Queso añejo", 5000); }, "que fre", {}},
        {"found by the new ones", [] {}, "que añe", {"queso"}},
        {"a save taking a seeded code", [&] { add("bolillo", "2", "Bolillo", 300); }, "pan bla", {}},
        {"replaced whole: its words go with the old row",
         [&] {
             db().exec("INSERT OR REPLACE INTO products (id, code, description, normalized_description,"
                       " price, cost, updated_at) VALUES ('queso', '3', 'Queso añejo', 'queso anejo', 5000,"
                       " 0, '2025-03-07T18:04:05.120Z')");
         },
         "que",
         {}},
        {"deleted, freeing the rowid above the replaced one's",
         [&] { db().exec("DELETE FROM products WHERE id IN ('queso', 'bolillo')"); },
         "que",
         {}},
        {"a new product takes the freed rowids", [&] { add("agua", "4", "Agua natural", 900); }, "que", {}},
        {"and is found by its own words", [] {}, "agu", {"agua"}},
        {"unpriced seeded products taken out", [&] { _catalog.removeUnpricedBase(); }, "lech", {}},
    };
    for (const SearchStep &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(found(step.text), step.expected);
        EXPECT_EQ(rowsOf("SELECT rowid, words FROM product_search"),
                  rowsOf("SELECT p.rowid, group_concat(hex(w.word), ' ') FROM products p"
                         " JOIN product_word w ON w.product_id = p.id GROUP BY p.rowid"));
    }
}

// A register whose word rows were written before they carried the order gets them filled when it opens.
TEST_F(CatalogQueries, wordRowsWrittenBeforeTheOrderWasKeptAreFilledAtOpen)
{
    add("agua", "1", "Agua natural", 0);
    add("arroz", "2", "Arroz blanco", 1500);
    db().exec("DROP TRIGGER product_word_order_new");
    db().exec("DROP TRIGGER products_order_new");
    db().exec("DROP TRIGGER products_order_changed");
    db().exec("DROP TABLE product_word");
    db().exec(
        "CREATE TABLE product_word (product_id TEXT NOT NULL REFERENCES products (id) ON DELETE CASCADE,"
        " word TEXT NOT NULL, PRIMARY KEY (product_id, word))");
    db().exec("INSERT INTO product_word (product_id, word) VALUES ('agua', 'agua'), ('agua', 'natural'),"
              " ('arroz', 'arroz'), ('arroz', 'blanco')");
    migrateCoreSchema(db());
    CatalogSqlite::migrate(db());
    EXPECT_EQ(idsOf(_catalog.findByDescription(QStringLiteral("a"), 10)), (QStringList{"arroz", "agua"}));
    add("agua", "1", "Agua natural", 800);
    EXPECT_EQ(idsOf(_catalog.findByDescription(QStringLiteral("a"), 10)), (QStringList{"agua", "arroz"}));
}

// A register opened before products were kept in the full-text index gets every one indexed when
// it opens, and later changes reach the index.
TEST_F(CatalogQueries, productsSavedBeforeTheFullTextIndexAreFoundAfterOpening)
{
    add("agua", "1", "Agua natural", 900);
    add("arroz", "2", "Arroz blanco", 1500);
    add("leche", "3", "Leche entera", 2500);
    db().exec("DROP TABLE product_search");
    for (const char *trigger : {"product_search_product_gone", "product_search_words_orphaned"}) {
        db().exec(std::string("DROP TRIGGER ") + trigger);
    }
    migrateCoreSchema(db());
    const auto found = [this](const char *text) {
        return idsOf(_catalog.findByDescription(QString::fromUtf8(text), 10));
    };
    EXPECT_EQ(found("a nat"), QStringList{"agua"});
    EXPECT_EQ(found("lech ent"), QStringList{"leche"});
    add("agua", "1", "Agua mineral", 900);
    EXPECT_EQ(found("a nat"), QStringList{});
    EXPECT_EQ(found("a min"), QStringList{"agua"});
    // A newer product taking a code removes the older one and its words.
    add("blanco", "2", "Pan blanco", 1000);
    EXPECT_EQ(found("bla"), QStringList{"blanco"});
}

TEST_F(CatalogQueries, listFiltersAndPutsPricedProductsFirst)
{
    add("kit", "100", "Paquete botanero", 5000);
    add("leche", "7501", "Leche entera", 2500, Json{{"department", "Lácteos"}, {"minStock", 5.0}});
    add("queso", "7502", "Queso fresco", 0, Json{{"department", "Lácteos"}, {"unit", "kg"}});
    add("agua", "8001", "Agua natural", 1200, Json{{"unit", "liter"}});
    add("viejo", "9001", "Producto retirado", 800, Json{{"active", false}});
    db().exec("INSERT INTO stock (product_id, quantity) VALUES ('leche', 5), ('agua', 30), ('kit', 1)");
    db().exec("UPDATE products SET min_stock = 2 WHERE id = 'kit'");
    struct Row
    {
        const char *name;
        CatalogListQuery query;
        QStringList expected;
    };
    const Row rows[] = {
        {"all, priced first by description", {}, {"agua", "leche", "kit", "queso"}},
        {"priced", {.filter = CatalogFilter::priced}, {"agua", "leche", "kit"}},
        {"unpriced", {.filter = CatalogFilter::unpriced}, {"queso"}},
        // No stock row counts as 0, which is at or below a minimum of 0.
        {"low stock", {.filter = CatalogFilter::lowStock}, {"leche", "kit", "queso"}},
        {"kits before the kit tables exist", {.filter = CatalogFilter::kits}, {}},
        {"bulk", {.filter = CatalogFilter::bulk}, {"agua", "queso"}},
        {"inactive", {.filter = CatalogFilter::inactive}, {"viejo"}},
        {"a number finds codes that begin with it", {.text = QStringLiteral("750")}, {"leche", "queso"}},
        {"words and codes mix", {.text = QStringLiteral("750 que")}, {"queso"}},
        {"department is exact", {.department = QString::fromUtf8("Lácteos")}, {"leche", "queso"}},
        {"department letter case counts", {.department = QString::fromUtf8("lácteos")}, {}},
        {"page size", {.limit = 2}, {"agua", "leche"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(listed(row.query), row.expected);
        if (!row.query.department && row.query.limit == 200) {
            EXPECT_EQ(_catalog.countBy(row.query.filter, row.query.text), row.expected.size());
        }
    }

    db().exec("CREATE TABLE kits (product_id TEXT PRIMARY KEY, active INTEGER NOT NULL DEFAULT 1,"
              " updated_at TEXT NOT NULL, source TEXT NOT NULL DEFAULT 'register')");
    db().exec("INSERT INTO kits (product_id, active, updated_at) VALUES ('kit', 1, 'x'), ('agua', 0, 'x')");
    EXPECT_EQ(listed({.filter = CatalogFilter::kits}), QStringList{"kit"});
}

TEST_F(CatalogQueries, departmentsAreTheDistinctNamesOfActiveProducts)
{
    add("a", "1", "Uno", 1, Json{{"department", "Lácteos"}});
    add("b", "2", "Dos", 1, Json{{"department", "Abarrotes"}});
    add("c", "3", "Tres", 1, Json{{"department", "Lácteos"}});
    add("d", "4", "Cuatro", 1, Json{{"department", ""}});
    add("e", "5", "Cinco", 1, Json{{"department", "Zapatos"}, {"active", false}});
    add("f", "6", "Seis", 1);
    EXPECT_EQ(_catalog.departments(),
              (QStringList{QStringLiteral("Abarrotes"), QString::fromUtf8("Lácteos")}));
}

TEST_F(CatalogQueries, imageTargetsFollowTheCataloguePriceAndStopAt200)
{
    add("viejo", "1", "Con precio viejo", 100, Json{{"imageSha256", "aa"}, {"imageUrl", "u"}});
    add("nuevo", "2", "Con precio nuevo", 100);
    add("sin", "3", "Sin precio", 0);
    // A branch price does not make a product priced for photos.
    _catalog.applyBranchPriceEvent(
        _events.make(EventType::productBranchPrice, Json{{"productId", "sin"}, {"price", 5}}, at(50)));
    const std::vector<ImageTarget> targets = _catalog.imageTargets();
    const std::vector<ImageTarget> expected{
        {QStringLiteral("2"), true, QStringLiteral("nuevo"), std::nullopt, std::nullopt},
        {QStringLiteral("1"), true, QStringLiteral("viejo"), QStringLiteral("aa"), QStringLiteral("u")},
        {QStringLiteral("3"), false, QStringLiteral("sin"), std::nullopt, std::nullopt}};
    EXPECT_EQ(targets, expected);

    for (int index = 0; index < 210; ++index) {
        add(QByteArray("x" + QByteArray::number(index)).constData(),
            QByteArray("c" + QByteArray::number(index)).constData(), "Relleno", 10);
    }
    EXPECT_EQ(_catalog.imageTargets().size(), 200U);
}

} // namespace

// Words are matched product by product or gathered from the indexes, whichever is cheaper for the
// text; both roads give the same products, and a code's prefix matches letter for letter with
// ASCII case ignored, "_" and "%" included.
TEST_F(CatalogQueries, listWordMatchesAgreeAndReadCodesLiterally)
{
    add("guion", "AB_12", "Caja surtida", 900);
    add("letra", "ABX12", "Caja chica", 800);
    add("ciento", "ab%3", "Bolsa grande", 700);
    add("acento", "ÁB1", "Bolsa chica", 600);
    const auto matching = [this](const char *text, WordMatch match) {
        const CatalogFilterClause clause =
            catalogFilterClause(db(), CatalogFilter::all, QString::fromUtf8(text), match);
        SQLite::Statement query(db(), "SELECT p.id FROM " + clause.from + " WHERE " + clause.sql
                                          + " ORDER BY p.id");
        int index = 0;
        for (const std::string &parameter : clause.parameters) {
            query.bind(++index, parameter);
        }
        QStringList ids;
        while (query.executeStep()) {
            ids.append(QString::fromStdString(query.getColumn(0).getString()));
        }
        return ids;
    };
    struct Row
    {
        const char *text;
        QStringList expected;
    };
    const Row rows[] = {
        {"ab_", {"guion"}},
        {"ab%", {"ciento"}},
        {"AB", {"ciento", "guion", "letra"}},
        {"abx1", {"letra"}},
        {"áb", {"ciento", "guion", "letra"}}, // the typed accent folds away; the stored one stays
        {"caja ab_", {"guion"}},
        {"chica", {"acento", "letra"}},
        {"b", {"acento", "ciento"}},
        {"zz", {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(matching(row.text, WordMatch::perProduct), row.expected);
        EXPECT_EQ(matching(row.text, WordMatch::gathered), row.expected);
        EXPECT_EQ(_catalog.countBy(CatalogFilter::all, QString::fromUtf8(row.text)), row.expected.size());
    }
}
