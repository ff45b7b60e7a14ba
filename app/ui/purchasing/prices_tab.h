#pragma once

#include "ui/purchasing/prices_tab_logic.h"
#include "ui/purchasing/purchase_orders_screen.h"

#include <QWidget>

#include <memory>
#include <vector>

class LDataTable;
class LTextController;

// "Precios": what each product last cost, against the purchase before, with its selling price and
// margin; a row opens the comparison of the suppliers that delivered it.
class PricesTab final : public QWidget
{
    Q_OBJECT

public:
    explicit PricesTab(const PurchasingStores &stores, QWidget *parent = nullptr);

    const std::vector<PriceRow> &rows() const { return *_rows; }
    // Reads the products and their purchases again for the search.
    void rebuild();
    // The suppliers' latest costs and the purchase history of one product.
    void compare(const Product &product);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int widthClass() const;
    QList<QWidget *> buildRow(int row) const;

    PurchasingStores _stores;
    LTextController *_search;
    std::shared_ptr<std::vector<PriceRow>> _rows;
    QWidget *_field = nullptr;
    LDataTable *_table = nullptr;
    int _widthClass = -1;
};
