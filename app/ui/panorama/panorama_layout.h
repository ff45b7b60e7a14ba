#pragma once

#include <vector>

// The dashboard's cards below the key figures, in their order.
enum class PanoramaCard {
    chart,
    explanation,
    departments,
    methods,
    cashiers,
    best,
    slowMovers,
    heat,
    money,
    branches,
};

// How the cards share a 12-column grid. The window's width picks the arrangement; the row's width,
// what is left of it inside the screen's margins, sizes the cards.
class PanoramaLayout final
{
public:
    PanoramaLayout(int windowWidth, int rowWidth);

    static constexpr int gap = 10;
    bool isNarrow() const { return _window <= 500; }
    // Up to four a row (two when narrow), in rows that hold as many each where the count allows.
    int kpisPerRow(int count) const;
    int kpiWidth(int count) const;
    int spanOf(PanoramaCard card) const;
    int widthOf(PanoramaCard card) const;
    // The cards of each row, packed in order.
    std::vector<std::vector<PanoramaCard>> rows() const;
    // The branch table shows whole in its card; otherwise it scrolls sideways.
    bool branchTableFits() const;
    // The same cards in the same rows, with the same contents: only their widths differ.
    bool arrangedAs(const PanoramaLayout &other) const;

private:
    int _window;
    int _width;
};
