#include "data/catalog/internal_code_assignment.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/catalog/internal_barcodes.h"
#include "data/catalog/product_saving.h"
#include "data/events/event_log.h"
#include "domain/base/errors.h"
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
        // The catalogue keeps the later of two saves: one stamped no later than the product's own
        // time changes nothing, and its event would give away a code no product holds here.
        log.recordTogether([&] {
            saveProduct(log, draft, existing, record, catalogueApplier(catalog));
            const std::optional<Product> kept = catalog.findById(draft.id);
            if (!kept || kept->code != draft.code) {
                throw StateError(QStringLiteral("No se guardó el código interno de «%1»: el catálogo tiene "
                                                "un cambio más reciente de ese producto. Revisa la fecha y "
                                                "la hora de la caja e intenta de nuevo.")
                                     .arg(current.description));
            }
            saved.push_back(*kept);
        });
    }
    return saved;
}
