/*
 * Checks how product and branch price events become catalogue rows, search words and change
 * announcements. Tests apply events whose times they choose, because a stored row's time decides
 * whether a later event is written or dropped. They then compare what the finders return with what
 * SQL finds in the tables, so that a row left behind in the words, full-text or stock tables shows
 * up too. Several tests run a table of cases against one database and either clear the products
 * between cases or give each case its own product.
 */
#include "catalog_fixture.h"
#include "data/database/connection_turn.h"
#include "domain/base/errors.h"

#include <QCoreApplication>
#include <QSignalSpy>

namespace {

using CatalogProjection = CatalogTest;

// Every optional key is set to a value unlike its neighbours', so a column read into the wrong
// field would show in the whole-product comparison.
TEST_F(CatalogProjection, aSavedProductReadsBackWithEveryField)
{
    Json payload = productPayload(QStringLiteral("p1"), QStringLiteral("7501"),
                                  QString::fromUtf8("  Café   Molido ÑANDÚ "), 2550, 1800);
    payload["wholesalePrice"] = 2300;
    payload["wholesaleMinQuantity"] = 6.0;
    payload["unit"] = "kg";
    payload["department"] = "Abarrotes";
    payload["minStock"] = 2.5;
    // A fractional tax rate is accepted and cut to its whole part, so 1600.7 reads back as 1600.
    // Prices are stricter: a fractional one makes the event fail, as the malformed payload test
    // expects.
    payload["taxRate"] = 1600.7;
    payload["taxExempt"] = true;
    payload["imageSha256"] = "abc";
    payload["imageUrl"] = "https://img/abc.webp";
    payload["requiresId"] = true;
    payload["note"] = "  frágil ";
    save(payload);

    const std::optional<Product> product = _catalog.findById(QStringLiteral("p1"));
    ASSERT_TRUE(product.has_value());
    Product expected;
    expected.id = QStringLiteral("p1");
    expected.code = QStringLiteral("7501");
    // The description keeps its capitals, accents and outer spaces as typed; only the normalized
    // column and the words are folded. The note, in contrast, is stored trimmed.
    expected.description = QString::fromUtf8("  Café   Molido ÑANDÚ ");
    expected.price = 2550;
    expected.cost = 1800;
    expected.wholesalePrice = 2300;
    expected.wholesaleMinQuantity = 6;
    expected.unit = QStringLiteral("kg");
    expected.department = QStringLiteral("Abarrotes");
    expected.minStock = 2.5;
    expected.taxRate = 1600;
    expected.taxExempt = true;
    expected.imageSha256 = QStringLiteral("abc");
    expected.imageUrl = QStringLiteral("https://img/abc.webp");
    expected.requiresId = true;
    expected.note = QString::fromUtf8("frágil");
    // With no branch price stored, the base prices equal the prices in force.
    expected.basePrice = 2550;
    expected.baseWholesalePrice = 2300;
    EXPECT_EQ(*product, expected);
    EXPECT_EQ(text("SELECT normalized_description FROM products WHERE id = ?", "p1"), "cafe molido nandu");
    EXPECT_EQ(wordsOf(QStringLiteral("p1")), (QStringList{"cafe", "molido", "nandu"}));
    EXPECT_EQ(text("SELECT updated_at FROM products WHERE id = ?", "p1"), "2025-03-07T18:04:05.000Z");
}

// A product's search words, whether the save is applied alone or as part of a pulled page (its
// full-text row then written at the page's end): folded, each once in order of first appearance,
// every one of an earlier name gone, and the full-text row holding the same words.
TEST_F(CatalogProjection, aProductsWordsAreTheDistinctFoldedWordsOfItsLatestName)
{
    // The names are saved in turn to the same product, and the words are those expected after the
    // last one.
    struct Row
    {
        const char *name;
        std::vector<const char *> names;
        QStringList words;
    };
    // The fold covers some accented letters and not others: ó, é and ñ lose their marks, while è
    // and û stay, so "brûlée" is stored as "brûlee". Quotes, slashes and backslashes stay inside
    // their word, which makes "1/2\kg" a single word.
    const Row rows[] = {
        {"accents and capitals folded", {"  Café   Molido ÑANDÚ "}, {"cafe", "molido", "nandu"}},
        {"a word repeated is kept once, where it first appears",
         {"Leche ENTERA leche Entera 1 l"},
         {"leche", "entera", "1", "l"}},
        {"a changed name replaces every word", {"Pan blanco grande", "Pan Integral"}, {"pan", "integral"}},
        {"quotes, slashes and letters the fold keeps",
         {"Jabón \"Zote\" 1/2\\kg crème brûlée"},
         {"jabon", "\"zote\"", "1/2\\kg", "crème", "brûlee"}},
        {"a blank name leaves no words", {"Agua natural", "   "}, {}},
    };
    enum class Road { alone, pulledPage };
    // Counts across cases and roads, so each run gets its own id and code (p1 with 751, p2 with
    // 752). A shared code would make one run's product remove another's.
    int product = 0;
    for (const Row &row : rows) {
        for (const Road road : {Road::alone, Road::pulledPage}) {
            SCOPED_TRACE(std::string(row.name) + (road == Road::alone ? " (alone)" : " (pulled page)"));
            const QString id = QStringLiteral("p%1").arg(++product);
            // The time moves forward with each name; otherwise the second name could be dropped as
            // no newer than the first.
            qint64 second = 0;
            for (const char *name : row.names) {
                const Event event =
                    saved(productPayload(id, QStringLiteral("75%1").arg(product), QString::fromUtf8(name)),
                          ++second);
                if (road == Road::alone) {
                    _catalog.applyProductEvent(event);
                } else {
                    _catalog.applyPulledEvent(event);
                }
            }
            // The pulled road writes the full-text row only here, so this must run before
            // product_search is read.
            if (road == Road::pulledPage) {
                _catalog.finishPulledPage();
            }
            QStringList stored;
            // Read in rowid order to check order of first appearance; the fixture's wordsOf sorts
            // alphabetically and could not show it.
            SQLite::Statement words(db(),
                                    "SELECT word FROM product_word WHERE product_id = ? ORDER BY rowid");
            words.bind(1, id.toStdString());
            while (words.executeStep()) {
                stored.append(QString::fromStdString(words.getColumn(0).getString()));
            }
            EXPECT_EQ(stored, row.words);
            QStringList searched;
            SQLite::Statement search(db(), "SELECT s.words FROM product_search s JOIN products p"
                                           " ON p.rowid = s.rowid WHERE p.id = ?");
            search.bind(1, id.toStdString());
            int searchRows = 0;
            while (search.executeStep()) {
                ++searchRows;
                // The full-text row holds each word as hexadecimal, separated by spaces: "pan" is
                // stored as 70616E. Decoding each token gives back words that can be compared with
                // those in product_word.
                for (const QString &token :
                     QString::fromStdString(search.getColumn(0).getString()).split(QLatin1Char(' '))) {
                    searched.append(QString::fromUtf8(QByteArray::fromHex(token.toLatin1())));
                }
            }
            // A product without words must have no full-text row at all, not an empty one, and
            // repeated saves must not leave a second row.
            EXPECT_EQ(searchRows, row.words.isEmpty() ? 0 : 1);
            EXPECT_EQ(searched, row.words);
        }
    }
    // Run once after every case, this finds full-text rows whose rowid no longer belongs to a
    // product. The join above would skip them.
    EXPECT_EQ(scalar("SELECT count(*) FROM product_search s WHERE NOT EXISTS"
                     " (SELECT 1 FROM products p WHERE p.rowid = s.rowid)"),
              0);
}

TEST_F(CatalogProjection, theLaterWriterWinsAndTheServerWinsATie)
{
    struct Row
    {
        const char *name;
        qint64 second;
        const char *source;
        const char *description;
    };
    // Each case is a second save over "Leche", stored by a register at second 0. At equal times
    // the source decides: "cloud" replaces the row, "register" does not.
    const Row rows[] = {
        {"older event", -1, "cloud", "Leche"},
        {"same instant from a register", 0, "register", "Leche"},
        {"same instant from the server", 0, "cloud", "Nueva"},
        {"newer event", 1, "register", "Nueva"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        save(productPayload(QStringLiteral("p1"), QStringLiteral("7501"), QStringLiteral("Leche")), 0);
        save(productPayload(QStringLiteral("p1"), QStringLiteral("7501"), QStringLiteral("Nueva")),
             row.second, QString::fromUtf8(row.source));
        EXPECT_EQ(_catalog.findById(QStringLiteral("p1"))->description, QString::fromUtf8(row.description));
        // Clears the stored time, so that the next case's first save at second 0 is not weighed
        // against what this case left.
        db().exec("DELETE FROM products");
    }
}

TEST_F(CatalogProjection, aNewerProductTakingACodeRemovesTheOlderRowWithItsWordsAndStock)
{
    save(productPayload(QStringLiteral("a"), QStringLiteral("7501"), QStringLiteral("Leche entera")), 0);
    // Stock is put in directly so that there is a row to lose; without it the last count would be
    // 0 whether or not the removal reached stock.
    db().exec("INSERT INTO stock (product_id, quantity) VALUES ('a', 4)");

    save(productPayload(QStringLiteral("b"), QStringLiteral("7501"), QStringLiteral("Leche light")), 5);

    EXPECT_EQ(_catalog.findByCode(QStringLiteral("7501"))->id, QStringLiteral("b"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM products WHERE id = 'a'"), 0);
    EXPECT_TRUE(wordsOf(QStringLiteral("a")).isEmpty());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM stock WHERE product_id = 'a'"), 0);
}

// The last event is newer than b's own row (3 against 0) but older than a's, which holds the code
// (5). Losing the code drops the event whole: b keeps its code, description and words rather than
// taking "Pan dulce" alone.
TEST_F(CatalogProjection, anOlderProductTakingACodeChangesNothingAtAll)
{
    save(productPayload(QStringLiteral("a"), QStringLiteral("7501"), QStringLiteral("Leche entera")), 5);
    save(productPayload(QStringLiteral("b"), QStringLiteral("9999"), QStringLiteral("Pan")), 0);

    // b would move to a's code with an event older than a.
    save(productPayload(QStringLiteral("b"), QStringLiteral("7501"), QStringLiteral("Pan dulce")), 3);

    EXPECT_EQ(_catalog.findByCode(QStringLiteral("7501"))->id, QStringLiteral("a"));
    EXPECT_EQ(_catalog.findById(QStringLiteral("b"))->description, QStringLiteral("Pan"));
    EXPECT_EQ(wordsOf(QStringLiteral("b")), QStringList{"pan"});
}

// An absent key and an empty one mean different things: absence keeps the stored value, while a
// blank or null note and an empty digest clear it. The photo's digest and address are linked one
// way: a changed digest without an address drops the stored address, but a new address leaves the
// digest alone.
TEST_F(CatalogProjection, optionalKeysKeepOrClearWhatIsStored)
{
    Json first = productPayload(QStringLiteral("p1"), QStringLiteral("7501"), QStringLiteral("Leche"));
    first["wholesaleMinQuantity"] = 12.0;
    first["imageSha256"] = "abc";
    first["imageUrl"] = "https://img/abc.webp";
    first["note"] = "nota";
    first["requiresId"] = true;

    struct Row
    {
        const char *name;
        Json extra;
        double wholesaleMinQuantity;
        std::optional<QString> sha256;
        std::optional<QString> url;
        std::optional<QString> note;
        bool requiresId;
    };
    const QString abc = QStringLiteral("abc");
    const QString url = QStringLiteral("https://img/abc.webp");
    const Row rows[] = {
        {"absent keys keep everything", Json::object(), 12, abc, url, QStringLiteral("nota"), true},
        {"empty digest clears the photo", Json{{"imageSha256", ""}}, 12, std::nullopt, std::nullopt,
         QStringLiteral("nota"), true},
        {"new digest without address drops the address", Json{{"imageSha256", "def"}}, 12,
         QStringLiteral("def"), std::nullopt, QStringLiteral("nota"), true},
        {"address alone keeps the digest", Json{{"imageUrl", "https://img/x.webp"}}, 12, abc,
         QStringLiteral("https://img/x.webp"), QStringLiteral("nota"), true},
        {"blank note stores none", Json{{"note", "  "}}, 12, abc, url, std::nullopt, true},
        {"null note stores none", Json{{"note", nullptr}}, 12, abc, url, std::nullopt, true},
        {"threshold replaced, id rule switched off", Json{{"wholesaleMinQuantity", 3}, {"requiresId", false}},
         3, abc, url, QStringLiteral("nota"), false},
    };
    qint64 second = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Starting from no product keeps what one case cleared or replaced out of the next.
        db().exec("DELETE FROM products");
        save(first, ++second);
        Json next = productPayload(QStringLiteral("p1"), QStringLiteral("7501"), QStringLiteral("Leche"));
        // Lays the case's keys over a plain payload, so any optional key the case does not name is
        // absent from the second save.
        next.update(row.extra);
        save(next, ++second);
        const Product product = *_catalog.findById(QStringLiteral("p1"));
        EXPECT_EQ(product.wholesaleMinQuantity, row.wholesaleMinQuantity);
        EXPECT_EQ(product.imageSha256, row.sha256);
        EXPECT_EQ(product.imageUrl, row.url);
        EXPECT_EQ(product.note, row.note);
        EXPECT_EQ(product.requiresId, row.requiresId);
    }
}

// Optional keys are checked as strictly as required ones: a payload with valid code and prices
// still fails on a numeric note or a textual active flag.
TEST_F(CatalogProjection, aMalformedPayloadFailsBeforeWritingAnything)
{
    save(productPayload(QStringLiteral("p1"), QStringLiteral("7501"), QStringLiteral("Leche")), 0);
    struct Row
    {
        const char *name;
        Json payload;
    };
    const Row rows[] = {
        {"missing code", Json{{"productId", "p1"}, {"description", "X"}, {"price", 1}, {"cost", 1}}},
        {"price as text",
         Json{{"productId", "p1"}, {"code", "1"}, {"description", "X"}, {"price", "10"}, {"cost", 1}}},
        {"fractional price",
         Json{{"productId", "p1"}, {"code", "1"}, {"description", "X"}, {"price", 10.5}, {"cost", 1}}},
        {"fractional wholesale price", Json{{"productId", "p1"},
                                            {"code", "1"},
                                            {"description", "X"},
                                            {"price", 10},
                                            {"cost", 1},
                                            {"wholesalePrice", 9.5}}},
        {"active as text", Json{{"productId", "p1"},
                                {"code", "1"},
                                {"description", "X"},
                                {"price", 10},
                                {"cost", 1},
                                {"active", "sí"}}},
        {"note as number", Json{{"productId", "p1"},
                                {"code", "1"},
                                {"description", "X"},
                                {"price", 10},
                                {"cost", 1},
                                {"note", 3}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Second 10 is later than the stored save, so the event cannot be dropped as old before
        // its payload is read. A partial write would show as description "X" or code "1".
        EXPECT_THROW(_catalog.applyProductEvent(saved(row.payload, 10)), TypeError);
        EXPECT_EQ(_catalog.findById(QStringLiteral("p1"))->description, QStringLiteral("Leche"));
        EXPECT_EQ(_catalog.findById(QStringLiteral("p1"))->code, QStringLiteral("7501"));
    }
}

// The kept statement that read the time is left ready: a worker's turn of the connection does not
// wait on a read that stayed open.
TEST_F(CatalogProjection, anUnreadableStoredTimeIsAFormatErrorThatLeavesNoReadOpen)
{
    save(productPayload(QStringLiteral("p1"), QStringLiteral("7501"), QStringLiteral("Leche")), 0);
    db().exec("UPDATE products SET updated_at = 'ayer' WHERE id = 'p1'");
    // The stored time is read on two paths: saving p1 compares with its own row, and saving p2
    // with code 7501 compares with the row that holds the code. Both meet the same unreadable
    // time, since the failed first save leaves p1 as it was.
    const std::pair<const char *, const char *> rows[] = {{"the product's own row", "p1"},
                                                          {"the other row holding its code", "p2"}};
    for (const auto &[name, id] : rows) {
        SCOPED_TRACE(name);
        EXPECT_THROW(
            save(productPayload(QString::fromLatin1(id), QStringLiteral("7501"), QStringLiteral("Pan")), 1),
            TypeError);
        // Checked after the exception has left the save, when a statement not reset would still
        // hold its read open.
        EXPECT_TRUE(ConnectionTurn::isFree(db()));
    }
}

TEST_F(CatalogProjection, theBranchPriceWinsOverTheCataloguePriceUntilCleared)
{
    Json payload =
        productPayload(QStringLiteral("p1"), QStringLiteral("7501"), QStringLiteral("Leche"), 2000);
    payload["wholesalePrice"] = 1800;
    save(payload);
    // Builds a price event as coming from the given branch, always at second 1, so none of these
    // events is newer than another.
    const auto branchPrice = [&](Json body, const QString &branch) {
        return _events.makeAs(branch, QStringLiteral("register-9"), EventType::productBranchPrice,
                              std::move(body), at(1));
    };

    // Called without a branch of its own to compare with, the catalogue applies the event
    // whichever branch sent it. The wholesale price is cut to its whole part, 1900.9 to 1900.
    _catalog.applyBranchPriceEvent(branchPrice(
        Json{{"productId", "p1"}, {"price", 2200}, {"wholesalePrice", 1900.9}}, QStringLiteral("b1")));
    Product product = *_catalog.findById(QStringLiteral("p1"));
    EXPECT_EQ(product.price, 2200);
    EXPECT_EQ(product.wholesalePrice, 1900);
    EXPECT_EQ(product.basePrice, 2000);
    EXPECT_EQ(product.baseWholesalePrice, 1800);

    // Another branch's price is not ours; an event of another type is not a price at all.
    _catalog.applyBranchPriceEvent(branchPrice(Json{{"productId", "p1"}, {"price", 1}}, QStringLiteral("b2")),
                                   QStringLiteral("b1"));
    // The payload would read as a price of 1; only the event's type keeps it from being applied.
    _catalog.applyBranchPriceEvent(saved(Json{{"productId", "p1"}, {"price", 1}}, 2));
    EXPECT_EQ(_catalog.findById(QStringLiteral("p1"))->price, 2200);

    // A later product.saved keeps the override; a price event without prices removes it.
    save(productPayload(QStringLiteral("p1"), QStringLiteral("7501"), QStringLiteral("Leche"), 2100), 3);
    EXPECT_EQ(_catalog.findById(QStringLiteral("p1"))->price, 2200);
    // This event is from second 1, earlier than the save at second 3, and still clears the
    // override: a branch price is not held back by the time of the product's last save.
    _catalog.applyBranchPriceEvent(branchPrice(Json{{"productId", "p1"}}, QStringLiteral("b1")),
                                   QStringLiteral("b1"));
    product = *_catalog.findById(QStringLiteral("p1"));
    // The price falls back to 2100 from the latest save, not to the 2000 that stood when the
    // override was made. That save was given no wholesale price, so the earlier 1800 does not
    // return either.
    EXPECT_EQ(product.price, 2100);
    EXPECT_EQ(product.wholesalePrice, std::nullopt);

    // A price for a product the catalogue does not hold is passed over without an error.
    EXPECT_NO_THROW(_catalog.applyBranchPriceEvent(
        branchPrice(Json{{"productId", "nadie"}, {"price", 5}}, QStringLiteral("b1"))));
}

TEST_F(CatalogProjection, writesAreAnnouncedAfterTheyReturnAndOnlyToCurrentListeners)
{
    save(productPayload(QStringLiteral("p1"), QStringLiteral("1"), QStringLiteral("Uno")));
    QSignalSpy spy(&_changes, &CatalogChanges::changed);
    // Runs whatever the first save left pending with the spy already connected, which shows that
    // the earlier write does not reach a later listener.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 0) << "a write before anyone listened is never replayed";

    save(productPayload(QStringLiteral("p2"), QStringLiteral("2"), QStringLiteral("Dos")));
    EXPECT_EQ(spy.count(), 0) << "nothing is delivered inside the write";
    // Delivery waits for the event loop, so a listener runs after the write has returned and not
    // in the middle of it.
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);

    // A dropped older event writes nothing and announces nothing.
    save(productPayload(QStringLiteral("p2"), QStringLiteral("2"), QStringLiteral("Viejo")), -5);
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
}

} // namespace
