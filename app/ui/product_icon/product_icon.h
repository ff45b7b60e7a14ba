#pragma once

#include "domain/catalog/product.h"

#include <QWidget>

#include <optional>

// A product without a photo: its silhouette on a tinted square (the tile form), or a taller card
// with the silhouette alone (the card form, given a card height).
class ProductIcon final : public QWidget
{
    Q_OBJECT

public:
    struct Card
    {
        qreal height;
        qreal glyphSize;
    };

    ProductIcon(const Product &product, qreal size, std::optional<Card> card = std::nullopt,
                QWidget *parent = nullptr);

    // The resource path of the product's silhouette.
    static QString assetFor(const Product &product);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Product _product;
    qreal _size;
    std::optional<Card> _card;
};

// The silhouette asset drawn in one colour inside the box.
void paintTintedAsset(QPainter &painter, const QRectF &box, const QString &resource, const QColor &colour);
