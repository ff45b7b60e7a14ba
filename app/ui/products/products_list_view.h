#pragma once

#include "domain/cash/currency.h"
#include "ui/products/product_insights.h"
#include "ui/products/product_photo.h"
#include "ui/products/products_list_logic.h"

#include <QWidget>

#include <functional>

class LTextController;
class ProductTable;
class QVBoxLayout;

// The searchable, paged list of the catalogue: search field, view selector, the rows and, for an
// empty catalogue, the invitation to add the first product.
class ProductsListView final : public QWidget
{

public:
    struct Actions
    {
        std::function<void(const Product &)> onRow{};
        std::function<void()> onNewProduct{};
        // Money with its currency code.
        std::function<QString(qint64 cents)> formatPrice{};
        bool inventoryEnabled = true;
        ProductInsights insights{};
        std::function<void(const Product &)> onApprove{};
        std::optional<ProductPhotoSource> photos{};
        Currency primary{};
    };

    ProductsListView(ProductsListSources sources, Actions actions, QWidget *parent = nullptr);

    ProductsListLogic &logic() { return _logic; }
    ProductTable *table() const { return _table; }
    // The product whose drawer is open, marked in the table.
    void setSelected(std::optional<QString> productId);
    const ProductsListPage &page() const { return _page; }
    void rebuild();

protected:
    // Down in the search goes on to the list's first row.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildRows();
    void askForMore();
    void openOnlyMatch();
    QWidget *viewSelector();
    QWidget *firstRow() const;

    ProductsListLogic _logic;
    ProductsListSources _sources;
    Actions _actions;
    LTextController *_search;
    QVBoxLayout *_tools;
    QVBoxLayout *_rows;
    QWidget *_empty = nullptr;
    ProductTable *_table = nullptr;
    std::optional<QString> _selected;
    ProductsListPage _page;
};
