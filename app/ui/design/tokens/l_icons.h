#pragma once

#include <QString>

// The line icons: SVG shape markup on a 24 × 24 grid, strokes only and no colours of their own,
// so one drawing serves at any size and in any tone (drawn by LineIcon).
struct LIcons final
{
    static const QString &printer();
    static const QString &warning();
    static const QString &info();
    static const QString &box();
    static const QString &tag();
    static const QString &check();
    static const QString &key();
    static const QString &scale();
    static const QString &lock();
    static const QString &search();
    static const QString &pencil();
    static const QString &download();
    static const QString &filter();
    static const QString &chevronRight();
    static const QString &chevronLeft();
    static const QString &percent();
    static const QString &pause();
    static const QString &receipt();
    static const QString &note();
    static const QString &camera();
    static const QString &bolt();
    static const QString &cloud();
    static const QString &close();
};

// The icons of the register shell and the sale screen.
struct DesignIcons final
{
    static const QString &cart();
    static const QString &chevronRight();
    static const QString &sync();
};

// Drawings the design system's own controls draw without a member of either set.
namespace LControlGlyphs {
const QString &backArrow();
const QString &closeCross();
const QString &dash();
} // namespace LControlGlyphs
