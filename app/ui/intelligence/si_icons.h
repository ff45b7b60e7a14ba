#pragma once

#include <QString>

// The line icons of the suggestion cards that the design set has no member for (24 × 24 grid,
// strokes only).
struct SiIcons final
{
    static const QString &truck();
    static const QString &clock();
    static const QString &eye();
    static const QString &person();
    static const QString &shield();
    static const QString &barChart();
};
