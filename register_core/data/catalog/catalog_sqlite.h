#pragma once

#include "data/catalog/catalog_types.h"
#include "data/catalog/product_words.h"
#include "domain/catalog/product.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

class CatalogChanges;
class Event;
class PreparedStatements;
class UlidGenerator;
struct BaseCatalogEntry;

// The register's product catalogue over the `products` and `product_word` tables. Rows are
// written only by projecting product events and by seeding the starter catalogue; every write is
// announced on the connection's `CatalogChanges` when one is given.
class CatalogSqlite final
{
public:
    explicit CatalogSqlite(SQLite::Database &connection, CatalogChanges *changes = nullptr);
    ~CatalogSqlite();

    // The share of the index build done, in percent: 0 before the first index, then after each one,
    // in order, the last one 100.
    using IndexBuildProgress = std::function<void(int percent)>;

    // Adds the catalogue's search indexes that are missing; runs once at open, after the core schema.
    // Without them searches still work, only slower. Over a large catalogue (the first start after an
    // update) that takes seconds, so each index built is reported to `progress`; nothing is reported
    // when none was missing.
    static void migrate(SQLite::Database &connection, const IndexBuildProgress &progress = {});
    // Around a bulk load of products from elsewhere: the search indexes go before it, and are built
    // again from the loaded rows after it, which sorts each index once instead of inserting every
    // row into it at a random place. Searches in between still answer, only slower; a register
    // stopped in between builds them at its next start. The check of each word row's order copy
    // against its product goes aside with them.
    void setSearchIndexesAside();
    void buildMissingIndexes(const IndexBuildProgress &progress = {});

    // Active products only.
    std::optional<Product> findById(const QString &id) const;
    // Whether `findById` would find it, without reading the product.
    bool isActive(const QString &id) const;
    std::optional<Product> findByCode(const QString &code) const;
    // The deactivated product that keeps a code, when no active one has it.
    std::optional<Product> findInactiveByCode(const QString &code) const;
    // Active products each of whose folded words begins some word of the description, priced ones
    // first, then by description.
    std::vector<Product> findByDescription(const QString &text, int limit) const;

    std::vector<Product> list(const CatalogListQuery &query = {}) const;
    // The active products a change across the catalogue reaches, in the list's order, with only
    // what such a change plans with: id, description, price (the branch's when set), cost, tax
    // rate and exemption, department; every other field keeps its default, so save a product
    // read whole, never one of these. `department`: none for any, empty for the products without
    // one, else the products whose department folds to it.
    std::vector<Product> listForChange(const QString &text, CatalogFilter filter,
                                       const std::optional<QString> &department) const;
    // How many products `list` would find without department and limit.
    qint64 countBy(CatalogFilter filter, const QString &text) const;
    qint64 count() const;
    // Stops at the first active product, unlike a count over the whole catalogue.
    bool hasActiveProducts() const;
    QStringList departments() const;
    std::vector<ImageTarget> imageTargets() const;

    // Seeded ("base-") active products still without a price.
    std::vector<Product> unpricedBase() const;
    // How many of them there are, and whether there is one, without reading them.
    qint64 unpricedBaseCount() const;
    bool hasUnpricedBase() const;
    // Deletes the unpriced seeded products that no `product.saved` event of the log names; returns
    // the ones kept.
    std::vector<Product> removeUnpricedBase();
    // Inserts the entries as unpriced seeded products, skipping blank ones and codes or ids already
    // present. All or nothing; returns how many were inserted.
    int seedUnpriced(const std::vector<BaseCatalogEntry> &entries);

    // Projects `product.saved` by last writer wins. A newer product that takes an existing code
    // removes the older row; an older one changes nothing. Throws TypeError for a malformed payload
    // (nothing written) and when the stored time is unreadable.
    void applyProductEvent(const Event &event);
    // Sets or clears this branch's price override; the last event applied wins. Events of another
    // type, or of another branch when `myBranchId` is given, are ignored.
    void applyBranchPriceEvent(const Event &event, const std::optional<QString> &myBranchId = std::nullopt);
    // Either of the two above by the event's type, of any branch; other types are ignored.
    void applyEvent(const Event &event);
    // `applyEvent` for an event of a pulled page: the product's full-text row waits for
    // `finishPulledPage`, which the page runs before it ends.
    void applyPulledEvent(const Event &event);
    void finishPulledPage();

    // Null when this catalogue announces nothing.
    CatalogChanges *changes() const { return _changes; }

private:
    std::vector<Product> products(SQLite::Statement &query) const;
    // The products of the ids, in the grid's order.
    std::vector<Product> productsByIds(const QStringList &ids) const;
    // `list` of a text over the price filters, found on the word rows as the sale's grid finds
    // its products; none when the general query answers it.
    std::optional<std::vector<Product>> listByWords(const CatalogListQuery &request) const;
    // The product of `products` meeting the condition on `key`, read with a statement kept in `query`.
    std::optional<Product> findOne(std::unique_ptr<SQLite::Statement> &query, const char *condition,
                                   const QString &key) const;
    void announce();

    SQLite::Database &_connection;
    CatalogChanges *_changes;
    SearchRowWrite _searchRowWrite = SearchRowWrite::now;
    // The look-ups the sale screen runs on every scan, prepared once.
    mutable std::unique_ptr<SQLite::Statement> _findById;
    mutable std::unique_ptr<SQLite::Statement> _isActive;
    mutable std::unique_ptr<SQLite::Statement> _findByCode;
    mutable std::unique_ptr<SQLite::Statement> _findInactiveByCode;
    // The projection's statements, kept across the products of a pulled page.
    std::unique_ptr<PreparedStatements> _prepared;
};

// A new catalogue id: a lower-case ULID.
QString newProductId(UlidGenerator &ids);
