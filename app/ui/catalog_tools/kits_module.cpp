/*
 * Connects the kits screen and the kit editor to the register's stores. kitsScreenInputsFor()
 * gathers the services and closures, and the other two functions hand them to the screen or to the
 * dialog. The closures refer to the catalogue, database, ids, stock and currencies without copying
 * them, so these must outlive the widgets that use the inputs.
 */
#include "ui/catalog_tools/kits_module.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/catalog/internal_barcodes.h"
#include "data/catalog/product_saving.h"
#include "data/database/app_database.h"
#include "data/kits/kit_service.h"
#include "data/settings/business_settings_repository.h"
#include "data/stock/stock_sqlite.h"
#include "l10n/money_format.h"
#include "session/products_stores.h"

KitsScreenInputs kitsScreenInputsFor(const ProductsStores &stores, const QString &receiptPrefix)
{
    KitsScreenInputs inputs;
    inputs.kits = &stores.kits;
    CatalogSqlite &catalog = stores.catalog;
    const ProductSaver save = catalogProductSaver(stores.log, catalog, stores.record);
    inputs.editor.service = std::make_shared<KitService>(stores.kits, catalog, stores.record);
    inputs.editor.save = save;
    inputs.editor.product = [&catalog](const QString &id) { return catalog.findById(id); };
    inputs.editor.create = [&database = stores.database, &ids = stores.ids, save,
                            block = internalCodeBlock(receiptPrefix)](const QString &name, qint64 price) {
        // The code is asked for at the moment of creation, while the block was worked out once
        // above. If save() throws, KitEditorLogic::save() shows the message and has no sold
        // product yet.
        const InternalBarcodes codes(database.connection(), block);
        Product product;
        product.id = newProductId(ids);
        product.code = codes.next(1).constFirst();
        product.description = name;
        product.price = price;
        save(product, std::nullopt);
        return product;
    };
    inputs.lookup = [&catalog](const QString &text) {
        return catalog.list(CatalogListQuery{.text = text, .limit = 20});
    };
    const std::optional<BusinessSettings> settings = stores.settings.read();
    // Missing settings count as inventory on. With inventory off stockOf stays empty, and the
    // cards then leave out how many kits the stock allows.
    if (!settings || settings->inventoryEnabled) {
        inputs.stockOf = [&stock = stores.stock](const QString &id) { return stock.quantity(id); };
    }
    inputs.money = [&currencies = stores.currencyCatalog](qint64 cents) {
        return formatMoneyCode(cents, currencies);
    };
    return inputs;
}

KitsScreen *kitsScreenFor(const ProductsStores &stores, const QString &receiptPrefix)
{
    // It has no parent yet: the caller has to give it one or delete it.
    return new KitsScreen(kitsScreenInputsFor(stores, receiptPrefix));
}

QCoro::Task<bool> showKitEditorFor(QWidget *context, const ProductsStores &stores,
                                   const QString &receiptPrefix, std::optional<Kit> kit,
                                   std::optional<Product> withComponent)
{
    QCoro::Task<bool> editing = showKitEditor(context, kitsScreenInputsFor(stores, receiptPrefix),
                                              std::move(kit), std::move(withComponent));
    co_return co_await std::move(editing);
}
