#pragma once

#include "domain/catalog/product.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/sale/catalogue/catalogue_inputs.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <vector>

// Columns and row height of the grid for a window width and the width the grid has.
struct CatalogueGridGeometry
{
    int columns = 2;
    int rowHeight = 76;
};
CatalogueGridGeometry catalogueGridGeometry(int windowWidth, int availableWidth, int sidePadding);

// The price line of a card: the amount, "/" and the unit for a bulk product in grocery mode
// ("liter" written "L"), or "Sin precio".
QString cardPriceText(const Product &product, const CurrencyCatalog &currencies, bool groceryMode);

// The products of the grid; card details are worked out per row on first paint and kept.
class CatalogueGridModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    struct Card
    {
        QString price;
        std::optional<PromoTexts> promotion;
        std::optional<QString> stock;
        bool lowStock = false;

        bool operator==(const Card &) const = default;
    };

    explicit CatalogueGridModel(CatalogueCardInputs inputs, QObject *parent = nullptr);

    void setProducts(std::vector<Product> products);
    // The same products stay on show: the cards already made are worked out again (stock and offers
    // move under them) and only a card that now reads differently is painted again.
    void recheckCards();
    const std::vector<Product> &products() const { return _products; }
    const CatalogueCardInputs &inputs() const { return _inputs; }
    const Card &card(int row) const;
    int cardsWorkedOut() const { return _worked; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    Card cardOf(const Product &product) const;

    CatalogueCardInputs _inputs;
    std::vector<Product> _products;
    mutable std::vector<std::optional<Card>> _cards;
    mutable int _worked = 0;
};

// Where a card's price is drawn and how: the room the stock capsule leaves on the price line, and
// the amount's look, shrunk as a figure is shrunk to its tile so that the whole amount stands in
// that room instead of being cut.
struct CardPriceLine
{
    QRectF room;
    LTextStyle style;
};
CardPriceLine cardPriceLine(const CatalogueGridModel::Card &card, bool priced, const QRectF &tile);

// Paints one product card: description, price line, stock capsule and offer bar.
class CatalogueCardDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The product grid: a list view that builds only the cards in sight. A tap on an enabled card
// hands its product on.
class CatalogueGrid final : public QListView
{
    Q_OBJECT

public:
    CatalogueGrid(CatalogueCardInputs inputs, int windowWidth, std::function<void(const Product &)> onTap,
                  QWidget *parent = nullptr);

    CatalogueGridModel &model() { return *_model; }
    void setProducts(std::vector<Product> products);
    // The window moved to another width class: the columns, rows and margins follow it.
    void setWindowWidth(int windowWidth);
    CatalogueGridGeometry geometry() const { return _geometry; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut();

    CatalogueGridModel *_model;
    int _windowWidth;
    int _sidePadding;
    CatalogueGridGeometry _geometry;
    std::function<void(const Product &)> _onTap;
};
