#include "data/catalog/internal_code_assignment.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/catalog/internal_barcodes.h"
#include "data/catalog/product_saving.h"
#include "domain/catalog/product_draft.h"

std::vector<Product> assignInternalCodes(const InternalBarcodes &codes, const std::vector<Product> &products,
                                         EventLog &log, CatalogSqlite &catalog, const EventRecorder &record)
{
    const QStringList fresh = codes.next(static_cast<int>(products.size()));
    std::vector<Product> saved;
    for (std::size_t at = 0; at < products.size(); ++at) {
        const std::optional<Product> existing = catalog.findById(products[at].id);
        const Product &current = existing ? *existing : products[at];
        ProductDraft draft = draftOf(current);
        // The saver reads a draft's prices as this branch's, as the product form shows them: the
        // catalogue's would record a branch price change and lose the branch's own price.
        draft.price = current.price;
        draft.wholesalePrice = current.wholesalePrice;
        draft.code = fresh.at(static_cast<qsizetype>(at));
        saveProduct(log, draft, existing, record, catalogueApplier(catalog));
        saved.push_back(catalog.findById(draft.id).value_or(draft.toProduct()));
    }
    return saved;
}
