#include "data/catalog/product_saving.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/events/event_log.h"
#include "domain/catalog/product.h"
#include "domain/catalog/product_draft.h"
#include "domain/events/event.h"
#include "domain/events/product_events.h"

namespace {

// What the product costs catalogue-wide, before any branch price. A product value that was not
// read from the catalogue has no catalogue prices: its own prices stand for both.
struct CataloguePrices
{
    qint64 price = 0;
    qint64 wholesale = 0;
};

CataloguePrices cataloguePricesOf(const Product &product)
{
    if (!product.basePrice) {
        return {product.price, product.wholesalePrice.value_or(0)};
    }
    return {*product.basePrice, product.baseWholesalePrice.value_or(0)};
}

ProductBranchPrice branchPriceOf(const ProductDraft &draft, const CataloguePrices &catalogue)
{
    const qint64 wholesale = draft.wholesalePrice.value_or(0);
    if (draft.price == catalogue.price && wholesale == catalogue.wholesale) {
        return {draft.id, std::nullopt, std::nullopt};
    }
    // Left out, the branch sells without a wholesale price: removing it at the counter removes it.
    return {draft.id, draft.price, wholesale > 0 ? std::optional<qint64>(wholesale) : std::nullopt};
}

} // namespace

Product saveProduct(EventLog &log, const ProductDraft &draft, const std::optional<Product> &existing,
                    const EventRecorder &record, const EventProjection &apply)
{
    // Prices shown in a form are this branch's; the catalogue-wide ones are never overwritten
    // with them, changed or not. Stated through the draft, they keep the payload's key order.
    ProductDraft catalogueWide = draft;
    bool branchPriceChanges = false;
    CataloguePrices catalogue;
    if (existing) {
        catalogue = cataloguePricesOf(*existing);
        // Deactivating is no price change: the branch keeps its prices for a later reactivation.
        branchPriceChanges = draft.active
                             && (draft.price != existing->price
                                 || draft.wholesalePrice.value_or(0) != existing->wholesalePrice.value_or(0));
        catalogueWide.price = catalogue.price;
        catalogueWide.wholesalePrice =
            catalogue.wholesale > 0 ? std::optional<qint64>(catalogue.wholesale) : std::nullopt;
    }
    log.recordTogether([&] {
        record(EventType::productSaved, productSavedPayload(catalogueWide), apply);
        if (branchPriceChanges) {
            record(EventType::productBranchPrice, branchPriceOf(draft, catalogue).toJson(), apply);
        }
    });
    return draft.toProduct();
}

EventProjection catalogueApplier(CatalogSqlite &catalog)
{
    return [&catalog](const Event &event) {
        if (event.type() == EventType::productBranchPrice) {
            catalog.applyBranchPriceEvent(event);
        } else {
            catalog.applyProductEvent(event);
        }
    };
}

ProductSaver catalogProductSaver(EventLog &log, CatalogSqlite &catalog, EventRecorder record)
{
    return [&log, &catalog, record = std::move(record)](const Product &product,
                                                        const std::optional<Json> &extra) {
        // The price in effect at this register, as the product carries it; note, photo and ID mark
        // stay out of the payload, so the catalogue keeps its own.
        ProductDraft draft = draftOf(product);
        draft.price = product.price;
        draft.wholesalePrice = product.wholesalePrice;
        draft.active = true;
        draft.continueToStock = false;
        const EventRecorder withExtra = [&record, &extra](EventType type, Json payload,
                                                          const EventProjection &project) {
            if (type == EventType::productSaved && extra) {
                for (const auto &[key, value] : extra->items()) {
                    payload[key] = value;
                }
            }
            return record(type, std::move(payload), project);
        };
        saveProduct(log, draft, catalog.findById(product.id), withExtra, catalogueApplier(catalog));
    };
}
