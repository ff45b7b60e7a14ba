/*
 * Turns a window width and a row width into a 12-column card grid. The window width alone picks
 * the spans, through the thresholds 500 and 1100, while the row width turns spans into pixels. The
 * packing in rows and the sizes in widthOf both rest on spanOf, so changing a span moves both.
 */
#include "ui/panorama/panorama_layout.h"

#include <tuple>

namespace {

constexpr PanoramaCard panoramaCards[] = {
    PanoramaCard::chart,    PanoramaCard::explanation, PanoramaCard::departments, PanoramaCard::methods,
    PanoramaCard::cashiers, PanoramaCard::best,        PanoramaCard::slowMovers,  PanoramaCard::heat,
    PanoramaCard::money,    PanoramaCard::branches,
};

} // namespace

PanoramaLayout::PanoramaLayout(int windowWidth, int rowWidth)
    : _window(windowWidth)
    , _width(rowWidth)
{
}

int PanoramaLayout::kpisPerRow(int count) const
{
    const int most = isNarrow() ? 2 : 4;
    if (count <= 0) {
        return most;
    }
    // Rounds up to the fewest rows, then spreads the count over them: 5 figures at 4 a row need 2
    // rows, which gives 3 and 2 instead of 4 and 1.
    const int rows = (count + most - 1) / most;
    return (count + rows - 1) / rows;
}

int PanoramaLayout::kpiWidth(int count) const
{
    const int perRow = kpisPerRow(count);
    return (_width - gap * (perRow - 1)) / perRow;
}

int PanoramaLayout::spanOf(PanoramaCard card) const
{
    if (isNarrow()) {
        return 12;
    }
    const bool half = card == PanoramaCard::departments || card == PanoramaCard::methods
                      || card == PanoramaCard::cashiers || card == PanoramaCard::best
                      || card == PanoramaCard::slowMovers;
    if (_window <= 1100) {
        return half ? 6 : 12;
    }
    switch (card) {
    case PanoramaCard::chart:
    case PanoramaCard::heat:
        return 8;
    case PanoramaCard::explanation:
    case PanoramaCard::departments:
    case PanoramaCard::methods:
    case PanoramaCard::cashiers:
    case PanoramaCard::money:
        return 4;
    case PanoramaCard::best:
    case PanoramaCard::slowMovers:
        return 6;
    case PanoramaCard::branches:
        break;
    }
    return 12;
}

int PanoramaLayout::widthOf(PanoramaCard card) const
{
    const int span = spanOf(card);
    // 110 is the 11 gaps between 12 columns; a card also covers the gaps inside its own span. In a
    // row 1310 wide, spans 8 and 4 give 870 and 430, which fill it with one gap between.
    return (_width - 110) * span / 12 + gap * (span - 1);
}

std::vector<std::vector<PanoramaCard>> PanoramaLayout::rows() const
{
    std::vector<std::vector<PanoramaCard>> rows;
    // Starting as if full makes the first card open a row, so rows.back() exists.
    int used = 12;
    for (PanoramaCard card : panoramaCards) {
        if (used + spanOf(card) > 12) {
            rows.emplace_back();
            used = 0;
        }
        rows.back().push_back(card);
        used += spanOf(card);
    }
    return rows;
}

// The branches card spans all 12 columns at each window width, so this holds from a row width of
// 648.
bool PanoramaLayout::branchTableFits() const
{
    // The card's inner margins take 28 of its width; the table's seven columns need 620.
    return widthOf(PanoramaCard::branches) - 28 >= 620;
}

bool PanoramaLayout::arrangedAs(const PanoramaLayout &other) const
{
    const auto arrangement = [](const PanoramaLayout &layout) {
        return std::tuple(layout.isNarrow(), layout._window <= 1100, layout.branchTableFits());
    };
    return arrangement(*this) == arrangement(other);
}
