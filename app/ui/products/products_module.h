#pragma once

#include "ui/products/product_drawer_logic.h"
#include "ui/products/products_callbacks.h"
#include "ui/products/products_list_logic.h"

#include <QPointer>
#include <QWidget>

struct ProductInsights;

#include <functional>

class BaseCatalogLoader;
class ExportMenuButton;
class LTextLabel;
class ProductDrawer;
class ProductsListView;
class QHBoxLayout;
class ThermalPrinter;

// The products module of the shell's bar: its place and how the shell finds it.
struct ProductsModuleInfo
{
    static constexpr const char *id = "products";
    static constexpr const char *title = "Productos";
    static constexpr int functionKey = 4; // F4, without Shift
    static constexpr const char *icon = "inventory_2";
};

// The screen of the module: how many products there are, the paged list of the catalogue, and the
// new product form with its saving road (permission, photo, events).
class ProductsModuleScreen final : public QWidget
{
    Q_OBJECT

public:
    // `continueToStock` receives stock for a product saved with "Continuar", completing once the
    // entry is done or dismissed; absent, nothing follows the save.
    ProductsModuleScreen(ProductsScreenInputs inputs,
                         std::function<QCoro::Task<>(Product)> continueToStock = {},
                         QWidget *parent = nullptr, ProductsListSources list = {});

    void openNewProduct();
    // Shows the product in the drawer beside the list (over it on a narrow screen).
    void openDrawer(Product product);
    ProductDrawer *drawer() const { return _drawer; }
    // The promotions editor of a product, shown from the drawer; without one the drawer adds none.
    void setPromotionEditor(std::function<QWidget *(const Product &)> editor)
    {
        _promotionEditor = std::move(editor);
    }
    // Opens a product's promotions editor whole over the module, completing when it closes; once
    // given, the drawer's price tab offers it.
    void setPromotionsPage(std::function<QCoro::Task<>(Product product)> open)
    {
        _promotionsPage = std::move(open);
    }
    ProductsListView *list() const { return _list; }
    // Opens the departments screen over the module, closing back to it; once given, the module's
    // tools offer it.
    void setDepartmentsOpener(std::function<void()> open);
    void openDepartments();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void addTools();
    bool hasRoomBeside() const;
    // Beside the list or over it, as the page's width allows; over it, the drawer takes the keys
    // when they were in the page.
    void placeDrawer(bool keysInPage = false);
    QCoro::Task<> showDepartments();
    QCoro::Task<> newProduct();
    QCoro::Task<bool> saveFromDrawer(Product stored, ProductDraft draft);
    // A stock movement from the drawer, then the list and the drawer show the stock it left.
    QCoro::Task<> moveStock(QPointer<QWidget> context, Product product, ProductStockAction action);
    void closeDrawer();
    void rebuild();
    void showTotal();
    QCoro::Task<> approve(Product product);
    QCoro::Task<> removeUnpriced();
    QCoro::Task<> loadBaseCatalog();
    QCoro::Task<> editKit(std::optional<QString> kitProductId, Product product);

    ProductsScreenInputs _inputs;
    std::function<QCoro::Task<>(Product)> _continueToStock;
    LTextLabel *_count;
    ProductsListView *_list = nullptr;
    QHBoxLayout *_body = nullptr;
    DrawerLink _link;
    std::function<QWidget *(const Product &)> _promotionEditor;
    std::function<QCoro::Task<>(Product product)> _promotionsPage;
    ProductDrawer *_drawer = nullptr;
    ExportMenuButton *_export = nullptr;
    QHBoxLayout *_header = nullptr;
    QWidget *_tools = nullptr;
    std::function<void()> _openDepartments;
};

// The list's reads: the screen's catalogue queries and the stock figures of the insights.
ProductsListSources productsListSources(const ProductsScreenInputs &inputs, const ProductInsights &insights);

// The module's builder: binds the module's stores and returns the screen.
// `printer` prints the drawer's shelf labels; without one the drawer offers none. `starterCatalog`
// feeds the starter catalogue dialog; without one the screen does not offer it. `supplierForm` is the
// purchasing module's supplier form, for a new supplier from the drawer.
ProductsModuleScreen *
buildProductsModule(const ProductsStores &stores, const BaseCatalog *baseCatalog, ProductImageStore *photos,
                    FileSelectorPlugin *files, QWidget *parent = nullptr, ThermalPrinter *printer = nullptr,
                    BaseCatalogLoader *starterCatalog = nullptr, ProductKitEditor kitEditor = {},
                    SupplierFormOpener supplierForm = {}, ProductSuggestions suggestions = {});
