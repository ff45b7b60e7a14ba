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

// How the cards share a 12-column grid at a row width.
class PanoramaLayout final
{
public:
    explicit PanoramaLayout(int rowWidth);

    static constexpr int gap = 10;
    bool isNarrow() const { return _width <= 500; }
    int kpisPerRow() const { return isNarrow() ? 2 : 4; }
    int kpiWidth() const;
    int spanOf(PanoramaCard card) const;
    int widthOf(PanoramaCard card) const;
    // The cards of each row, packed in order.
    std::vector<std::vector<PanoramaCard>> rows() const;

private:
    int _width;
};
