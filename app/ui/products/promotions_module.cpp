/*
 * Connects the promotions list to the register's stores and wraps it in a titled screen.
 */
#include "ui/products/promotions_module.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/promotions/promotion_repository.h"
#include "domain/cash/currency_catalog.h"
#include "ui/design/frames/l_screen.h"

QWidget *makePromotionsModule(const PromotionsStores &stores, PromotionEditorOpener openEditor)
{
    PromotionsListInputs inputs;
    // The callbacks keep references to the repository and the catalogue, so both must outlive the
    // returned screen.
    PromotionRepository &promotions = stores.promotions;
    CatalogSqlite &catalog = stores.catalog;
    inputs.promotions = [&promotions] { return promotions.all(); };
    inputs.findProduct = [&catalog](const QString &id) { return catalog.findById(id); };
    // The currency code is read once here, unlike the promotions and products, which are fetched
    // again on every rebuild.
    inputs.currencyCode = stores.currencies.primary().code;
    inputs.openEditor = std::move(openEditor);
    return new LScreen(
        LScreenSpec{.title = QStringLiteral("Promociones"), .body = new PromotionsList(std::move(inputs))});
}
