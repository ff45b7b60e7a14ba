#pragma once

#include <QProxyStyle>

// The design's scroll bars, for every scrolling place of the program at once: a thin rounded
// thumb on whatever surface lies behind it, no arrow buttons and no track of its own. Everything
// else is drawn by the platform's style it wraps.
class LScrollBarStyle final : public QProxyStyle
{
public:
    // How thick a scroll bar is, and the shortest its thumb gets.
    static constexpr int thickness = 10;
    static constexpr int shortestThumb = 32;
    // The thumb's colours at rest and under the pointer or while dragged.
    static QColor thumbColour();
    static QColor activeThumbColour();

    LScrollBarStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                         const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
};
