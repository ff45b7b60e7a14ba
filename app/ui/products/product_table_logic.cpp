/*
 * Decides the layout and wording of the product rows without touching a widget: which optional
 * columns fit a width, what cover a stock gives, and how a suggestion cell looks. The functions
 * keep no state, so the same arguments give the same answer. The column choice spends a width
 * budget in order of priority, and the fallback cell for a product without a suggestion carries
 * the kind that the look function turns into grey colours and a gap mark.
 */
#include "ui/products/product_table_logic.h"

#include "domain/catalog/unit_quantity.h"
#include "ui/products/product_drawer_logic.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int productColumnReserve = 220;
constexpr int narrowScreenWidth = 500;
constexpr int wideScreenWidth = 1100;
constexpr double coverTrackDays = 14;

constexpr QRgb coverRed = 0xFFA82626;
constexpr QRgb coverAmber = 0xFFB9770E;
constexpr QRgb coverGreen = 0xFF10A36C;

} // namespace

bool ProductTableColumns::has(ProductTableColumn column) const
{
    return std::find(shown.begin(), shown.end(), column) != shown.end();
}

int productTableColumnWidth(ProductTableColumn column, bool narrow)
{
    switch (column) {
    case ProductTableColumn::salesBars:
        return 148;
    case ProductTableColumn::price:
        return 124;
    case ProductTableColumn::cover:
        return 150;
    case ProductTableColumn::dailyRate:
        return 110;
    case ProductTableColumn::suggestion:
        return narrow ? 122 : 186;
    }
    return 0;
}

ProductTableColumns productTableColumns(int tableWidth, int screenWidth, bool hasStock)
{
    ProductTableColumns columns;
    columns.narrow = screenWidth <= narrowScreenWidth;
    int left = tableWidth - productColumnReserve;
    // Spends the width left on a column and tells whether it was taken, so the order of the calls
    // below is the order of priority. With a table of 760 on a screen of 1200 with stock, 540 is
    // left; bars, price and cover bring it to 118, the suggestion's 186 does not fit, and the
    // daily rate's 110 still does.
    const auto take = [&](ProductTableColumn column, bool allowed, bool regardlessOfWidth = false) {
        const int width = productTableColumnWidth(column, columns.narrow);
        if (allowed && (regardlessOfWidth || left >= width)) {
            left -= width;
            return true;
        }
        return false;
    };
    const bool bars = take(ProductTableColumn::salesBars, !columns.narrow);
    const bool price = take(ProductTableColumn::price, !columns.narrow);
    const bool cover = take(ProductTableColumn::cover, !columns.narrow && hasStock);
    // On a narrow screen this one is taken even when too little width is left, so `left` may drop
    // below zero there.
    const bool suggestion = take(ProductTableColumn::suggestion, true, columns.narrow);
    const bool daily = take(ProductTableColumn::dailyRate, screenWidth > wideScreenWidth && hasStock);
    // Taken in that order; shown with the day's sale before the suggestion.
    const std::pair<bool, ProductTableColumn> order[] = {{bars, ProductTableColumn::salesBars},
                                                         {price, ProductTableColumn::price},
                                                         {cover, ProductTableColumn::cover},
                                                         {daily, ProductTableColumn::dailyRate},
                                                         {suggestion, ProductTableColumn::suggestion}};
    for (const auto &[taken, column] : order) {
        if (taken) {
            columns.shown.push_back(column);
        }
    }
    return columns;
}

double ProductCover::fill() const
{
    return std::clamp(days / coverTrackDays, 0.0, 1.0);
}

ProductCover productCover(std::optional<double> stock, double dailyRate)
{
    ProductCover cover;
    // An unknown stock gets 99 days, which fills the track and falls through to green below.
    if (!stock) {
        cover.days = 99;
        cover.daysText = QStringLiteral("—");
    } else if (*stock <= 0) {
        cover.days = 0;
        cover.daysText = QStringLiteral("Agotado");
    } else {
        // 12 in stock at 5 a day gives 2.4 days, "2.4 días" and a red bar; at 2 a day it gives 6
        // days and amber. Exactly 30 days still prints as a number. The rate is tested before each
        // division, so a rate of zero never divides.
        cover.days = dailyRate > 0 ? *stock / dailyRate : 99;
        cover.daysText = dailyRate <= 0 || *stock / dailyRate > 30
                             ? QStringLiteral("+30 días")
                             : QString::number(*stock / dailyRate, 'f', 1) + QStringLiteral(" días");
    }
    if (stock && (*stock <= 0 || cover.days < 3)) {
        cover.barColour = coverRed;
    } else if (cover.days < 7) {
        cover.barColour = coverAmber;
    } else {
        cover.barColour = coverGreen;
    }
    return cover;
}

QString dailyRateText(double rate, const Product &product)
{
    const bool whole = rate == std::round(rate);
    return QString::number(rate, 'f', whole ? 0 : 1) + QLatin1Char(' ') + unitShortOf(product.unit);
}

SiCellLook siCellLook(SiCellKind kind)
{
    switch (kind) {
    case SiCellKind::order:
    case SiCellKind::markdown:
    case SiCellKind::price:
        return {0xFFEAF2FF, 0xFF0052CC, SiCellMark::bolt};
    case SiCellKind::stockout:
        return {0xFFFDEEEE, 0xFFA82626, SiCellMark::box};
    case SiCellKind::expiring:
        return {0xFFFFF4DF, 0xFF8F5B00, SiCellMark::clock};
    case SiCellKind::none:
        break;
    }
    return {0xFFF3F5F9, 0xFF667389, SiCellMark::gap};
}

SiProductCell shownSiCell(const std::optional<SiProductCell> &cell)
{
    if (cell) {
        return *cell;
    }
    return SiProductCell{SiCellKind::none, QStringLiteral("Sin pendientes"), QStringLiteral("Sin pend."),
                         false};
}
