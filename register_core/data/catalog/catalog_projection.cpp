// The catalogue's event appliers: how `product.saved` and `product.branch_price` reach the rows.

#include "data/catalog/catalog_sqlite.h"
#include "data/catalog/last_writer_wins.h"
#include "data/catalog/prepared_statements.h"
#include "data/catalog/product_words.h"
#include "data/database/scoped_savepoint.h"
#include "data/database/statement_cache.h"
#include "data/sql_values.h"
#include "domain/base/text_fold.h"
#include "domain/events/event.h"
#include "domain/events/product_events.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

namespace {

// What an event needs from the row it is about to overwrite: the time decides whether the event
// wins, and the other columns fill in what its payload leaves out.
struct StoredProduct
{
    Timestamp updatedAt;
    std::optional<double> wholesaleMinQuantity;
    std::optional<QString> imageSha256;
    std::optional<QString> imageUrl;
};

// No value means that no row has the id, which is different from a row whose optional columns are
// null.
std::optional<StoredProduct> storedProduct(PreparedStatements &statements, const QString &id)
{
    SQLite::Statement &query = statements.statement(
        "SELECT updated_at, wholesale_min_quantity, image_sha256, image_url FROM products WHERE id = ?");
    // A kept statement left on its row would hold the read open after the transaction, even when
    // the row cannot be read.
    ResetOnExit reset(query);
    query.bind(1, id.toStdString());
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return StoredProduct{Timestamp::parseIso(textOf(query.getColumn("updated_at"))),
                         optionalDouble(query.getColumn("wholesale_min_quantity")),
                         optionalText(query.getColumn("image_sha256")),
                         optionalText(query.getColumn("image_url"))};
}

// As `imageFor` returns it, an address is present only together with a digest.
struct Image
{
    std::optional<QString> sha256;
    std::optional<QString> url;
};

// A payload without the digest keeps the stored photo; an empty digest removes it; an address
// without a digest means nothing.
Image imageFor(const ProductSaved &payload, const std::optional<StoredProduct> &stored)
{
    Image image;
    if (stored) {
        image = {stored->imageSha256, stored->imageUrl};
    }
    if (payload.carriesImageSha256) {
        // A payload that carries the digest as null removes the photo just as an empty one does.
        image.sha256 = payload.imageSha256;
    }
    if (image.sha256 && image.sha256->isEmpty()) {
        image.sha256.reset();
    }
    // An address in the payload is taken even when the digest is the stored one, so a photo can
    // move without being named again.
    if (image.sha256 && payload.imageUrl) {
        image.url = payload.imageUrl;
    } else if (!image.sha256 || payload.carriesImageSha256) {
        // A digest that came without an address drops the stored address, which was given for the
        // earlier photo. With a stored digest A at address X, a payload carrying only digest B
        // leaves B and no address.
        image.url.reset();
    }
    return image;
}

// The other row holding the code, when the event may take the code from it; nothing to do when no
// row holds it. Returns false when the other row is newer and the event must be dropped.
bool freeCode(PreparedStatements &statements, const Event &event, const ProductSaved &payload)
{
    // The values are copied out of the inner block so that the kept query is reset before the
    // deletes below change the table it reads.
    std::string otherId;
    Timestamp otherTime;
    {
        SQLite::Statement &query =
            statements.statement("SELECT id, updated_at, source FROM products WHERE code = ? AND id <> ?");
        ResetOnExit reset(query);
        query.bind(1, payload.product.code.toStdString());
        query.bind(2, payload.product.id.toStdString());
        if (!query.executeStep()) {
            return true;
        }
        otherId = query.getColumn("id").getString();
        otherTime = Timestamp::parseIso(textOf(query.getColumn("updated_at")));
    }
    if (!newWins(event.occurredAt(), event.source(), otherTime)) {
        return false;
    }
    // The stock row and the words go with the product through their foreign keys.
    SQLite::Database &connection = statements.connection();
    // The word rows go before the product they point to, so no word row is left naming a deleted
    // product.
    SQLite::Statement removeWords(connection, "DELETE FROM product_word WHERE product_id = ?");
    removeWords.bind(1, otherId);
    removeWords.exec();
    SQLite::Statement removeProduct(connection, "DELETE FROM products WHERE id = ?");
    removeProduct.bind(1, otherId);
    removeProduct.exec();
    return true;
}

// Columns missing from the update list, such as `requires_id`, `note` and the branch prices, keep
// their values when the row exists. Replacing the row instead would lose them and could change its
// rowid, which ties it to its full-text row. Only a clash of ids is handled here; a code held by
// another row must be freed first.
const char *const upsertProduct = R"sql(
INSERT INTO products (id, code, description, normalized_description, price, cost, wholesale_price,
    wholesale_min_quantity, unit, department, min_stock, active, tax_rate, tax_exempt, image_sha256,
    image_url, updated_at, source)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)
ON CONFLICT(id) DO UPDATE SET code = excluded.code, description = excluded.description,
    normalized_description = excluded.normalized_description, price = excluded.price,
    cost = excluded.cost, wholesale_price = excluded.wholesale_price,
    wholesale_min_quantity = excluded.wholesale_min_quantity, unit = excluded.unit,
    department = excluded.department, min_stock = excluded.min_stock, active = excluded.active,
    tax_rate = excluded.tax_rate, tax_exempt = excluded.tax_exempt, image_sha256 = excluded.image_sha256,
    image_url = excluded.image_url, updated_at = excluded.updated_at, source = excluded.source)sql";

// Runs up to three statements, so the caller provides the savepoint or transaction that makes them
// one write. `stored` must have been read before this call, as the upsert overwrites the values it
// holds.
void writeProduct(PreparedStatements &statements, const Event &event, const ProductSaved &payload,
                  const std::optional<StoredProduct> &stored, const QString &folded)
{
    SQLite::Database &connection = statements.connection();
    const Image image = imageFor(payload, stored);
    // The payload's quantity comes first, then the stored one, then 0: a payload without it keeps
    // a stored 12, and a new product gets 0.
    const double wholesaleMinQuantity =
        payload.wholesaleMinQuantity.value_or(stored ? stored->wholesaleMinQuantity.value_or(0) : 0);
    SQLite::Statement &upsert = statements.statement(upsertProduct);
    upsert.bind(1, payload.product.id.toStdString());
    upsert.bind(2, payload.product.code.toStdString());
    upsert.bind(3, payload.product.description.toStdString());
    upsert.bind(4, folded.toStdString());
    upsert.bind(5, static_cast<int64_t>(payload.product.price));
    upsert.bind(6, static_cast<int64_t>(payload.product.cost));
    bindOptional(upsert, 7, payload.product.wholesalePrice);
    upsert.bind(8, wholesaleMinQuantity);
    upsert.bind(9, payload.product.unit.toStdString());
    bindOptional(upsert, 10, payload.product.department);
    upsert.bind(11, payload.product.minStock);
    upsert.bind(12, payload.active ? 1 : 0);
    bindOptional(upsert, 13, payload.taxRate);
    upsert.bind(14, payload.taxExempt ? 1 : 0);
    bindOptional(upsert, 15, image.sha256);
    bindOptional(upsert, 16, image.url);
    // The event's own time is stored, not the time of writing, because later events are compared
    // with it.
    upsert.bind(17, event.occurredAt().toIso().toStdString());
    upsert.bind(18, event.source().toStdString());
    upsert.exec();

    // A payload that does not state this leaves the column as it was.
    if (payload.requiresId) {
        SQLite::Statement update(connection, "UPDATE products SET requires_id = ? WHERE id = ?");
        update.bind(1, *payload.requiresId ? 1 : 0);
        update.bind(2, payload.product.id.toStdString());
        update.exec();
    }
    // Three cases: a payload without a note leaves the stored one, a null note clears it, and a
    // note of spaces only is trimmed to nothing and clears it too.
    if (payload.carriesNote) {
        std::optional<QString> note = payload.note ? std::optional(payload.note->trimmed()) : std::nullopt;
        if (note && note->isEmpty()) {
            note.reset();
        }
        SQLite::Statement update(connection, "UPDATE products SET note = ? WHERE id = ?");
        bindOptional(update, 1, note);
        update.bind(2, payload.product.id.toStdString());
        update.exec();
    }
}

} // namespace

// Checks the event against the product's own row, then against another row holding its code, and
// writes only when it wins both. A dropped event changes nothing and is not announced.
void CatalogSqlite::applyProductEvent(const Event &event)
{
    if (event.type() != EventType::productSaved) {
        return;
    }
    const ProductSaved payload = ProductSaved::fromJson(event.payload());
    // Read before anything is written: the row is needed for the comparison, for the values the
    // payload omits, and to tell below whether the product is new.
    const std::optional<StoredProduct> stored = storedProduct(*_prepared, payload.product.id);
    if (stored && !newWins(event.occurredAt(), event.source(), stored->updatedAt)) {
        return;
    }
    // One unit: taking the code from an older row, the row itself and its words land together. A
    // pulled page is that unit already: it undoes itself when an event fails after writing.
    std::optional<ScopedSavepoint> savepoint;
    if (_searchRowWrite == SearchRowWrite::now) {
        savepoint.emplace(_connection, "catalog_apply_product");
    }
    // A refusal comes before any delete, so leaving with the savepoint unreleased loses nothing.
    if (!freeCode(*_prepared, event, payload)) {
        return;
    }
    const QString folded = foldText(payload.product.description);
    writeProduct(*_prepared, event, payload, stored, folded);
    // The product row is written first because the word rows refer to it by id. The last argument
    // tells whether the product had a row, and so perhaps words, before this event.
    rebuildProductWords(*_prepared, payload.product.id, folded, _searchRowWrite,
                        stored ? WordsBefore::some : WordsBefore::none);
    // The savepoint is released before the change is announced; an exception earlier leaves it
    // unreleased, which undoes the whole event.
    if (savepoint) {
        savepoint->release();
    }
    announce();
}

void CatalogSqlite::applyEvent(const Event &event)
{
    if (event.type() == EventType::productSaved) {
        applyProductEvent(event);
    } else if (event.type() == EventType::productBranchPrice) {
        applyBranchPriceEvent(event);
    }
}

// Applies one event of a page with its search row put off. The caller holds the transaction around
// the page, since no savepoint is opened in this mode, and calls `finishPulledPage` after the last
// event.
void CatalogSqlite::applyPulledEvent(const Event &event)
{
    _searchRowWrite = SearchRowWrite::atPageEnd;
    try {
        applyEvent(event);
    } catch (...) {
        // The mode is a member, so it is put back on failure too. Otherwise the next event applied
        // on its own would put off its search row and run without a savepoint.
        _searchRowWrite = SearchRowWrite::now;
        throw;
    }
    _searchRowWrite = SearchRowWrite::now;
}

// Belongs in the same transaction as the page's events, so that products and their search rows are
// kept or undone together.
void CatalogSqlite::finishPulledPage()
{
    writePutOffSearchRows(_connection);
}

// Sets only the two branch columns and leaves `updated_at` alone, so a branch price does not
// affect which `product.saved` wins. Times are not compared here: the event applied last sets the
// prices. An id without a row updates nothing.
void CatalogSqlite::applyBranchPriceEvent(const Event &event, const std::optional<QString> &myBranchId)
{
    if (event.type() != EventType::productBranchPrice) {
        return;
    }
    // Without a branch id to compare, the event is applied whatever branch it names.
    if (myBranchId && *myBranchId != event.branchId()) {
        return;
    }
    const ProductBranchPrice branch = ProductBranchPrice::fromJson(event.payload());
    SQLite::Statement update(_connection,
                             "UPDATE products SET branch_price = ?, branch_wholesale_price = ? WHERE id = ?");
    // A missing price is stored as null, and readers then fall back to the general price: with a
    // price of 500, a branch price of 450 reads as 450 and null reads as 500. A branch price of 0
    // is not null, so it makes the product unpriced.
    bindOptional(update, 1, branch.price);
    bindOptional(update, 2, branch.wholesalePrice);
    update.bind(3, branch.productId.toStdString());
    update.exec();
    announce();
}
