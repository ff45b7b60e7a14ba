#pragma once

#include "ui/products/products_callbacks.h"
#include "ui/products/products_list_logic.h"

#include <QWidget>

struct ProductInsights;

#include <functional>

class LTextLabel;
class ProductsListView;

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
    // `continueToStock` opens stock receiving for a product saved with "Continuar"; absent, nothing
    // follows the save.
    ProductsModuleScreen(ProductsScreenInputs inputs,
                         std::function<void(const Product &)> continueToStock = {},
                         QWidget *parent = nullptr, ProductsListSources list = {});

    void openNewProduct();

private:
    QCoro::Task<> newProduct();
    void rebuild();

    ProductsScreenInputs _inputs;
    std::function<void(const Product &)> _continueToStock;
    LTextLabel *_count;
    ProductsListView *_list = nullptr;
};

// The list's reads: the screen's catalogue queries and the stock figures of the insights.
ProductsListSources productsListSources(const ProductsScreenInputs &inputs, const ProductInsights &insights);

// The module's builder: binds the open register and returns the screen.
ProductsModuleScreen *buildProductsModule(Register &open, const BaseCatalog *baseCatalog,
                                          ProductImageStore *photos, FileSelectorPlugin *files,
                                          QWidget *parent = nullptr);
