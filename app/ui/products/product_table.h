#pragma once

#include "domain/cash/currency.h"
#include "ui/products/product_insights.h"
#include "ui/products/product_photo.h"
#include "ui/products/product_table_logic.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class LDataTable;
class QVBoxLayout;

// What the products screen hands its table at each build.
struct ProductTableInputs
{
    // How many products the view holds, when known; none while more pages wait to be read.
    std::optional<qint64> total;
    std::vector<Product> rows;
    std::optional<QString> selectedId;
    std::function<void(const Product &)> onRow{};
    // Absent while the inventory module is off.
    std::function<double(const Product &)> stock{};
    // `dailyRates`, `salesByDay` and `siCell` are read here.
    ProductInsights insights{};
    std::function<void(const Product &)> onApprove{};
    // Present while more rows exist.
    std::function<void()> moreRows{};
    std::optional<ProductPhotoSource> photos{};
    Currency primary{};
    std::function<QString(qint64 cents)> moneyCode{};
    // The screen's width; none takes the window's.
    std::optional<int> screenWidth{};
};

// The suggestion of one product as a small coloured cell; an actionable one approves on a tap.
class SiCellView final : public QWidget
{
    Q_OBJECT

public:
    SiCellView(const SiProductCell &cell, const QString &productId, bool narrow,
               std::function<void()> onApprove, QWidget *parent = nullptr);

    const SiProductCell &cell() const { return _cell; }
    QString shownText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    SiProductCell _cell;
    bool _narrow;
    QWidget *_tap = nullptr;
};

// The rows of the products screen with the columns that fit its width: product, two weeks of
// sales, price, days of cover, daily sale and the pending suggestion.
class ProductTable final : public QWidget
{
    Q_OBJECT

public:
    explicit ProductTable(ProductTableInputs inputs, QWidget *parent = nullptr);

    void setInputs(ProductTableInputs inputs);
    const ProductTableColumns &columns() const { return _columns; }
    LDataTable *table() const { return _table; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int screenWidth() const;
    void build();
    QWidget *productCell(const Product &product, const std::optional<double> &stock,
                         const ProductCover &cover) const;
    QWidget *cellFor(ProductTableColumn column, const Product &product, const std::optional<double> &stock,
                     double rate) const;

    ProductTableInputs _inputs;
    ProductTableColumns _columns;
    QHash<QString, double> _rates;
    DailySales _sales;
    LDataTable *_table = nullptr;
    QVBoxLayout *_column;
};
