#pragma once

#include "data/catalog/catalog_types.h"
#include "domain/business/business_settings.h"
#include "domain/cash/currency.h"
#include "domain/catalog/product.h"
#include "domain/sale/tax_rate.h"
#include "exports/export_document.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/products/department_picker.h"
#include "ui/products/product_form_dialog.h"
#include "ui/products/product_insights.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class BaseCatalog;
class BaseCatalogLoader;
class CatalogChanges;
class Clock;
class FileSelectorPlugin;
class ProductImageStore;
class ThermalPrinter;

// What the products screens are given: the register's repositories bound into plain functions,
// so the screens never hold a repository and can be driven with any functions of these shapes.
// Opens the kit editor over the context: the kit sold as `kitProductId`, or without one a new kit
// whose first part is `product`. True once the kit was saved.
using ProductKitEditor = std::function<QCoro::Task<bool>(
    QPointer<QWidget> context, std::optional<QString> kitProductId, Product product)>;

struct ProductsScreenInputs
{
    // The figures and actions of the drawer and the table.
    ProductInsights insights{};
    std::function<std::vector<Product>(const QString &text, CatalogFilter filter, int limit)> list{};
    std::function<std::vector<Product>(const QString &text, const QString &department, int limit)>
        listByDepartment{};
    std::function<qint64(CatalogFilter filter, const QString &text)> countBy{};
    // Saves a form's result (the draft, and a photo picked in it) and returns the saved product.
    // Throws what recording or storing throws; nothing of the photo is kept then.
    std::function<Product(const ProductFormResult &result)> save{};
    std::function<double(const Product &product)> stockOf{};
    const BaseCatalog *baseCatalog = nullptr;
    QStringList departments{};
    DepartmentCreator createDepartment{};
    // Absent without business settings.
    std::function<qint64(const QString &department)> marginFor{};
    std::function<bool(const QString &code)> codeExists{};
    std::function<std::optional<Product>(const QString &code)> findByCode{};
    bool bulkAllowed = true;
    bool wholesaleEnabled = true;
    bool inventoryEnabled = true;
    TaxRate storeTax = TaxRate::of(1600);
    CatalogChanges *changes = nullptr;
    std::function<QString()> newProductId{};
    // Money with the primary currency's code, and that currency.
    std::function<QString(qint64 cents)> moneyCode{};
    Currency primary{};
    std::optional<ProductPhotoLookups> photos{};
    // Asks, then takes out the starter products never priced; absent when there were none as the
    // screen was built.
    std::function<QCoro::Task<>(QPointer<QWidget> context)> removeUnpriced{};
    // Opens the starter catalogue dialog; true when it brought products in. Absent where the shop's
    // country has no starter catalogue.
    std::function<QCoro::Task<bool>(QPointer<QWidget> context)> loadBaseCatalog{};
    // The kit editor of the drawer; absent, the drawer offers no kits.
    ProductKitEditor kitEditor{};
    FileSelectorPlugin *files = nullptr;
    // The export of the list: the business's heading, read when a file is made, and the clock that
    // dates it. Without them, or without `files`, the list offers no export.
    std::function<ExportBranding()> exportBranding{};
    const Clock *clock = nullptr;
};

// Binds the module's stores; `photos` is the register's photo store, none before it exists. Reads
// the business settings once.
ProductsScreenInputs productsScreenInputs(const ProductsStores &stores, const BaseCatalog *baseCatalog,
                                          ProductImageStore *photos, FileSelectorPlugin *files,
                                          ThermalPrinter *printer = nullptr,
                                          SupplierFormOpener supplierForm = {},
                                          ProductSuggestions suggestions = {});

// The starter catalogue is Mexican: offered without settings, without a country, or in México.
bool offersStarterCatalog(const std::optional<BusinessSettings> &settings);

// "¿Quitar 3 productos sin precio?"
LConfirmSpec removeUnpricedQuestion(int count);

// The product form's inputs for a new product (no `product`) or an existing one.
ProductFormInputs productFormInputs(const ProductsScreenInputs &inputs, std::optional<Product> product,
                                    std::optional<QString> initialCode = std::nullopt);
ProductFormExtras productFormExtras(const ProductsScreenInputs &inputs);

// Saves a form's result in the catalogue: the picked photo is stored before the events are
// recorded and uploaded after them; a removed photo is removed once the events stand.
Product saveProductFromForm(const ProductsStores &stores, ProductImageStore *photos,
                            const ProductFormResult &result);
