#pragma once

#include "domain/catalog/product.h"
#include "ui/products/product_si.h"

#include <QRgb>
#include <QString>

#include <optional>
#include <vector>

// The optional columns of the product table, in the order they stand left to right.
enum class ProductTableColumn {
    salesBars,
    price,
    cover,
    dailyRate,
    suggestion,
};

struct ProductTableColumns
{
    std::vector<ProductTableColumn> shown; // left to right, after "Producto"
    bool narrow = false;

    bool has(ProductTableColumn column) const;
};

// Which optional columns fit: each is taken in its turn when the width left allows it, and one
// that does not fit leaves the rest to the next. A narrow screen shows only the suggestion.
ProductTableColumns productTableColumns(int tableWidth, int screenWidth, bool hasStock);
int productTableColumnWidth(ProductTableColumn column, bool narrow);

// How long the stock lasts at the recent rate, and how the row shows it.
struct ProductCover
{
    double days = 99;
    QRgb barColour = 0;
    QString daysText;

    // The share of the "Alcanza" track filled: two weeks fill it.
    double fill() const;
};

// `stock` is absent while the inventory module is off.
ProductCover productCover(std::optional<double> stock, double dailyRate);
// "3 pzas", "1.5 kg": the rate without decimals when whole.
QString dailyRateText(double rate, const Product &product);

// Colours and mark of a suggestion cell by its kind.
enum class SiCellMark {
    bolt,
    box,
    clock,
    gap,
};

struct SiCellLook
{
    QRgb background = 0;
    QRgb text = 0;
    SiCellMark mark = SiCellMark::gap;
};

SiCellLook siCellLook(SiCellKind kind);
// A product without a cell shows the quiet "Sin pendientes".
SiProductCell shownSiCell(const std::optional<SiProductCell> &cell);
