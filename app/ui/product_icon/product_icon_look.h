#pragma once

#include <QRgb>
#include <QString>

struct Product;

// How a product without a photo is drawn: a silhouette asset, an optional line path in a 24 × 24
// box, and its stroke and tint colours.
struct ProductIconLook
{
    const char *asset;
    const char *linePath; // empty when the look draws its asset instead
    QRgb stroke;
    QRgb tint;
};

struct ProductCardColours
{
    QRgb background;
    QRgb foreground;

    bool operator==(const ProductCardColours &) const = default;
};

// The look chosen from the words of the product's description and department.
const ProductIconLook &productIconLook(const Product &product);
// The resource path of the look's silhouette, such as ":/assets/products/botella.svg".
QString productIconResource(const ProductIconLook &look);
// The card form's colours; a product without a price is grey.
ProductCardColours productCardColours(const Product &product);
// Lower case with á é í ó ú as plain vowels; ñ and ü stay.
QString foldForIcon(const QString &text);
