#pragma once

#include "ui/products/products_callbacks.h"

#include <QWidget>

#include <functional>

class LTextLabel;

// The products module of the shell's bar: its place and how the shell finds it.
struct ProductsModuleInfo
{
    static constexpr const char *id = "products";
    static constexpr const char *title = "Productos";
    static constexpr int functionKey = 4; // F4, without Shift
    static constexpr const char *icon = "inventory_2";
};

// The screen of the module as far as it goes now: how many products there are, and the new
// product form with its saving road (permission, photo, events).
class ProductsModuleScreen final : public QWidget
{
    Q_OBJECT

public:
    // `continueToStock` opens stock receiving for a product saved with "Continuar"; absent, nothing
    // follows the save.
    ProductsModuleScreen(ProductsScreenInputs inputs,
                         std::function<void(const Product &)> continueToStock = {},
                         QWidget *parent = nullptr);

    void openNewProduct();

private:
    QCoro::Task<> newProduct();
    void rebuild();

    ProductsScreenInputs _inputs;
    std::function<void(const Product &)> _continueToStock;
    LTextLabel *_count;
};

// The module's builder: binds the open register and returns the screen.
ProductsModuleScreen *buildProductsModule(Register &open, const BaseCatalog *baseCatalog,
                                          ProductImageStore *photos, FileSelectorPlugin *files,
                                          QWidget *parent = nullptr);
