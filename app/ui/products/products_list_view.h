#pragma once

#include "ui/products/products_list_logic.h"

#include <QWidget>

#include <functional>

class LTextController;
class QScrollArea;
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
        std::function<QString(qint64 cents)> formatPrice{};
        bool inventoryEnabled = true;
    };

    ProductsListView(ProductsListSources sources, Actions actions, QWidget *parent = nullptr);

    ProductsListLogic &logic() { return _logic; }
    const ProductsListPage &page() const { return _page; }
    void rebuild();

private:
    void rebuildRows();
    void askForMore();
    QWidget *viewSelector();

    ProductsListLogic _logic;
    ProductsListSources _sources;
    Actions _actions;
    LTextController *_search;
    QVBoxLayout *_tools;
    QVBoxLayout *_rows;
    QScrollArea *_scroll;
    ProductsListPage _page;
};
