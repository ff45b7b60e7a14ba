/*
 * Turns the design system's named choices into concrete values: tones into colour sets, window and
 * control sizes into yes-or-no layout rules, and colours into faded or blended ones. The functions
 * keep no state. The window rules expect a size such as the one windowSizeOf reads from a
 * control's top-level widget.
 */
#include "ui/design/tokens/l_tokens.h"

#include <QWidget>

LToneColors toneColors(LTone tone)
{
    switch (tone) {
    case LTone::neutral:
        return {0xFFF3F5F9, 0xFF465369, 0xFF465369};
    case LTone::blue:
        return {0xFFEAF2FF, 0xFF0066FF, 0xFF0066FF};
    case LTone::green:
        return {0xFFE3F7EE, 0xFF10C981, 0xFF04724D};
    case LTone::amber:
        return {0xFFFFF4DF, 0xFFE0A020, 0xFF8F5B00};
    case LTone::red:
        return {0xFFFDEEEE, 0xFFA82626, 0xFFA82626};
    }
    // Reached only by a value outside the enumerators, such as a bad index cast to LTone; the
    // second call hits the neutral case and returns.
    return toneColors(LTone::neutral);
}

LButtonToneColors buttonToneColors(LButtonTone tone)
{
    switch (tone) {
    case LButtonTone::charge:
        return {LPalette::secondary, LPalette::onCharge};
    case LButtonTone::blue:
        return {LPalette::accent, 0xFFFFFFFF};
    case LButtonTone::navy:
        return {LPalette::navy, 0xFFFFFFFF};
    case LButtonTone::danger:
        return {LPalette::danger, 0xFFFFFFFF};
    }
    return buttonToneColors(LButtonTone::blue);
}

QColor withOpacity(QRgb colour, double opacity)
{
    return withOpacity(QColor::fromRgba(colour), opacity);
}

QColor withOpacity(const QColor &colour, double opacity)
{
    QColor result = colour;
    // Opacity multiplies the existing alpha: 0.5 at an opacity of 0.42 becomes 0.21.
    result.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return result;
}

QColor mixColours(const QColor &from, const QColor &to, qreal t)
{
    // Each channel moves linearly: from 0.2 to 0.6 at t = 0.25 gives 0.3. t is not clamped, so it
    // should stay within 0 to 1.
    const auto lerp = [t](float a, float b) { return a + (b - a) * float(t); };
    QColor result;
    result.setRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                   lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
    return result;
}

namespace LBreakpoints {
bool isPhone(int windowWidth)
{
    return windowWidth <= 500;
}
bool isNarrowWindow(int windowWidth)
{
    return windowWidth < 600;
}
bool isShortWindow(int windowHeight)
{
    return windowHeight < 600;
}
bool allowsDialogSide(int windowWidth)
{
    return windowWidth >= 640;
}
bool isBootWide(int windowWidth)
{
    return windowWidth >= 1000;
}
bool isDesk(int windowWidth)
{
    return windowWidth > 1100;
}
bool signalHeaderDropsExtra(int windowWidth)
{
    return windowWidth <= 900;
}
bool isSetupLandscape(QSize window)
{
    // All three conditions must hold: 1280 x 800 passes, 1600 x 1000 fails on height and 900 x 900
    // fails for not being wider than tall.
    return window.width() >= 900 && window.height() < 1000 && window.width() > window.height();
}
bool bootGridUsesColumns(int availableWidth)
{
    return availableWidth >= 520;
}
bool settingRowSideBySide(int availableWidth)
{
    return availableWidth >= 560;
}
bool isNarrowAvailable(int availableWidth)
{
    return availableWidth < 600;
}
bool bootFooterShowsProgress(int availableWidth)
{
    return availableWidth >= 640;
}
} // namespace LBreakpoints

QSize windowSizeOf(const QWidget *control)
{
    if (control == nullptr) {
        // A default QSize is -1 x -1, so a null control reads as narrower than every threshold.
        return {};
    }
    return control->window()->size();
}
