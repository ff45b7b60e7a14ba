/*
 * Binds the register's stores into the plain functions the products screens run on, and carries
 * out the saves that touch more than the catalogue. The bound functions hold pointers to the
 * catalogue and other stores, which must therefore outlive the inputs built here. A save goes from
 * the form through the photo store, then the event log and catalogue together, and last to the
 * upload. The form's inputs are in turn copied out of the screen's, so a form works with the same
 * functions and switches as the screen that opens it.
 */
#include "ui/products/products_callbacks.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/catalog/product_saving.h"
#include "data/currencies/currency_repository.h"
#include "data/departments/department_repository.h"
#include "data/kits/kit_units.h"
#include "data/settings/business_settings_repository.h"
#include "data/starter_catalog/base_catalog.h"
#include "data/stock/stock_sqlite.h"
#include "domain/base/errors.h"
#include "domain/cash/currency_catalog.h"
#include "domain/catalog/product_draft.h"
#include "domain/events/event.h"
#include "l10n/money_format.h"
#include "services/detached_task.h"
#include "services/product_image_store.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/products/product_drawer_logic.h"

#include <QPointer>

namespace {

// Wraps a plain function as a task, the shape the department picker's creator takes. Both
// parameters are taken by value because a coroutine may outlive the caller's variables. Without a
// function the answer is none, as when no department came of it.
QCoro::Task<std::optional<QString>>
ensureDepartment(std::function<std::optional<QString>(const QString &)> create, QString name)
{
    co_return create ? create(name) : std::nullopt;
}

// The starter products never priced and never named by a saved product go; those a product event
// already named stay in the log's history and are recorded as deactivated instead.
QCoro::Task<> removeUnpricedProducts(QPointer<QWidget> place, ProductsStores stores)
{
    // Read once before the question, so the dialog and the closing toast name the same number.
    // `stores` is a by-value parameter because the work resumes after the dialog, when the
    // caller's own copy may be gone.
    const int count = static_cast<int>(stores.catalog.unpricedBaseCount());
    LConfirmSpec question = removeUnpricedQuestion(count);
    QCoro::Task<bool> asking = showLConfirmAsync(place, std::move(question));
    const bool confirmed = co_await std::move(asking);
    if (!confirmed) {
        co_return;
    }
    // The call runs once, as the loop starts: it takes the products out and returns those that
    // must stay. Each of these is then saved as a deactivation with its present state as the base,
    // so the log records the change like that of another save.
    for (const Product &kept : stores.catalog.removeUnpricedBase()) {
        saveProduct(stores.log, deactivationDraft(kept), kept, stores.record,
                    catalogueApplier(stores.catalog));
    }
    // The screen may have closed while the dialog was open. The QPointer is null then and only the
    // toast is skipped; the removal has been done either way.
    if (place) {
        showLToast(place, QStringLiteral("Listo: se quitaron %1 productos sin precio.").arg(count),
                   LTone::green);
    }
}

} // namespace

bool offersStarterCatalog(const std::optional<BusinessSettings> &settings)
{
    // The comparison is exact, accent included. The order of the tests matters: the country is
    // read only once the settings and the country are known to be there.
    return !settings || !settings->country || *settings->country == QStringLiteral("México");
}

LConfirmSpec removeUnpricedQuestion(int count)
{
    // A count of 1 gives "¿Quitar 1 producto sin precio?", while 0 or 3 takes the plural.
    return LConfirmSpec{
        .title = QStringLiteral("¿Quitar %1 %2 sin precio?")
                     .arg(count)
                     .arg(count == 1 ? QStringLiteral("producto") : QStringLiteral("productos")),
        .message =
            QStringLiteral("Son los del catálogo base que nunca pusiste a la venta. Los que tienen precio no "
                           "se tocan."),
        .confirmLabel = QStringLiteral("Quitar"),
        .confirmKey = QStringLiteral("confirmar-quitar-sin-precio")};
}

Product saveProductFromForm(const ProductsStores &stores, ProductImageStore *photos,
                            const ProductFormResult &result)
{
    const ProductDraft &draft = result.draft;
    // Looked up before saving, so that saveProduct gets the product as it stood before this form;
    // none means the draft is a new product.
    const std::optional<Product> existing = stores.catalog.findById(draft.id);
    // The photo is on disk before any event names its digest, and gone again if none does.
    const bool keepsPhoto = photos && result.photo;
    if (keepsPhoto) {
        photos->keep(draft.id, *result.photo);
    }
    Product saved;
    try {
        saved = saveProduct(stores.log, draft, existing, stores.record, catalogueApplier(stores.catalog));
    } catch (...) {
        // Undoes the keep above, so a failed save leaves no file that no event names. The rethrow
        // hands the failure on to the form's caller, and neither the upload nor the removal below
        // is reached.
        if (keepsPhoto) {
            photos->remove(draft.id);
        }
        throw;
    }
    if (keepsPhoto) {
        // The upload runs detached: the saved product is returned without waiting for it, and the
        // local file is already in place. In the other branch a digest that is present but empty
        // asks for the photo's removal, while an absent digest leaves the photo as it is.
        runDetached(photos->upload(draft.id, *result.photo), QStringLiteral("subir foto del producto"));
    } else if (photos && draft.imageSha256 && draft.imageSha256->isEmpty()) {
        photos->remove(draft.id);
    }
    return saved;
}

ProductsScreenInputs productsScreenInputs(const ProductsStores &stores, const BaseCatalog *baseCatalog,
                                          ProductImageStore *photos, FileSelectorPlugin *files,
                                          ThermalPrinter *printer, SupplierFormOpener supplierForm,
                                          ProductSuggestions suggestions)
{
    // One reading serves the margins, the module switches and the business name, so a later change
    // of settings shows only once the inputs are built again. The department names, the store tax
    // and the primary currency are likewise taken now, whereas the list, count and code lookups
    // query the catalogue at each call.
    const std::optional<BusinessSettings> settings = stores.settings.read();
    CatalogSqlite *catalog = &stores.catalog;
    const CurrencyCatalog *currencies = &stores.currencyCatalog;
    // Tracks the photo store instead of holding it: if it is destroyed before a save, `save`
    // passes null and the product is saved without its photo.
    QPointer<ProductImageStore> photoStore(photos);
    ProductsScreenInputs inputs;
    inputs.list = [catalog](const QString &text, CatalogFilter filter, int limit) {
        return catalog->list({.text = text, .filter = filter, .limit = limit});
    };
    inputs.listByDepartment = [catalog](const QString &text, const QString &department, int limit) {
        return catalog->list(
            {.text = text, .filter = CatalogFilter::all, .department = department, .limit = limit});
    };
    inputs.countBy = [catalog](CatalogFilter filter, const QString &text) {
        return catalog->countBy(filter, text);
    };
    inputs.save = [stores, photoStore](const ProductFormResult &result) {
        return saveProductFromForm(stores, photoStore.data(), result);
    };
    // A kit's stock is its components': its own product is never counted.
    inputs.stockOf = [shelf = shelfStock(stores.catalog, stores.stock, stores.kits)](const Product &product) {
        return shelf(product.id);
    };
    inputs.baseCatalog = baseCatalog;
    inputs.departments = stores.departments.names();
    inputs.createDepartment = [create = stores.createDepartment](QString name) {
        return ensureDepartment(create, std::move(name));
    };
    // Without settings the defaults of the struct stand: bulk, wholesale and inventory are on and
    // `marginFor` stays empty, so whoever calls it must test it first.
    if (settings) {
        inputs.marginFor = [margins = *settings](const QString &department) -> qint64 {
            return margins.marginFor(department);
        };
        inputs.bulkAllowed = settings->businessType == BusinessType::grocery;
        inputs.wholesaleEnabled = settings->moduleEnabled(QStringLiteral("wholesale"));
        inputs.inventoryEnabled = settings->moduleEnabled(QStringLiteral("inventory"));
    }
    inputs.codeExists = [catalog](const QString &code) { return catalog->findByCode(code).has_value(); };
    inputs.findByCode = [catalog](const QString &code) -> std::optional<Product> {
        // An empty code names no product, so it is answered without a query.
        if (code.isEmpty()) {
            return std::nullopt;
        }
        return catalog->findByCode(code);
    };
    inputs.storeTax = stores.currencies.readTax().defaultRate;
    inputs.changes = catalog->changes();
    inputs.newProductId = [ids = &stores.ids] { return newProductId(*ids); };
    inputs.moneyCode = [currencies](qint64 cents) { return formatMoneyCode(cents, *currencies); };
    inputs.primary = currencies->primary();
    if (photos) {
        inputs.photos = photoLookupsOf(*photos);
    }
    inputs.files = files;
    // Reads the settings anew at each call, unlike the snapshot above, so an export carries the
    // heading as it is at that moment.
    inputs.exportBranding = [settingsStore = &stores.settings] { return brandingFor(settingsStore->read()); };
    inputs.clock = &stores.clock;
    if (catalog->hasUnpricedBase()) {
        inputs.removeUnpriced = [stores](QPointer<QWidget> context) {
            return removeUnpricedProducts(std::move(context), stores);
        };
    }
    // The suppliers' members are given only where business settings switch the module on.
    inputs.insights = productInsights(
        stores, {.suppliersOn = settings && settings->moduleEnabled(QStringLiteral("suppliers")),
                 .inventoryOn = inputs.inventoryEnabled,
                 .printer = printer,
                 .businessName = settings ? settings->businessName : QString(),
                 .pending = std::move(suggestions.pending),
                 .approve = std::move(suggestions.approve),
                 .supplierForm = std::move(supplierForm)});
    return inputs;
}

ProductFormInputs productFormInputs(const ProductsScreenInputs &inputs, std::optional<Product> product,
                                    std::optional<QString> initialCode)
{
    ProductFormInputs form;
    form.product = std::move(product);
    form.initialCode = std::move(initialCode);
    // The lambda keeps the bare pointer, so the starter catalogue must outlive the form. Without
    // one, `starterEntry` stays empty.
    if (const BaseCatalog *starter = inputs.baseCatalog) {
        form.starterEntry = [starter](const QString &code) { return starter->findByCode(code); };
    }
    form.departments = inputs.departments;
    form.marginFor = inputs.marginFor;
    form.allUnits = inputs.bulkAllowed;
    form.wholesaleOffered = inputs.wholesaleEnabled;
    form.stockTracked = inputs.inventoryEnabled;
    form.offerContinue = true;
    form.codeExists = inputs.codeExists;
    form.productByCode = inputs.findByCode;
    form.storeTax = inputs.storeTax;
    form.newProductId = inputs.newProductId;
    return form;
}

ProductFormExtras productFormExtras(const ProductsScreenInputs &inputs)
{
    ProductFormExtras extras;
    extras.createDepartment = inputs.createDepartment;
    extras.photos = inputs.photos;
    extras.files = inputs.files;
    return extras;
}
