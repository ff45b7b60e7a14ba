#pragma once

#include <QColor>
#include <QSize>

class QWidget;

// The status tones; the order is the stored index.
enum class LTone { neutral, blue, green, amber, red };

// Each tone has one colour per role: the tint behind a tinted box, the accent of a mark on the
// tint or on white, and the ink of text and icons on the tint.
struct LToneColors
{
    QRgb tint{};
    QRgb accent{};
    QRgb ink{};
};

LToneColors toneColors(LTone tone);

// The fills of the primary button; the order is the stored index.
enum class LButtonTone { charge, blue, navy, danger };

struct LButtonToneColors
{
    QRgb fill{};
    QRgb label{};
};

LButtonToneColors buttonToneColors(LButtonTone tone);

// Fixed colours that carry meaning, by role.
namespace LPalette {
constexpr QRgb ink = 0xFF111A2B;
constexpr QRgb secondaryText = 0xFF465369;
constexpr QRgb muted = 0xFF667389;
constexpr QRgb faint = 0xFF9AA7BE;
constexpr QRgb uncheckedBorder = 0xFFC9D2E0;
constexpr QRgb line = 0xFFE2E7EF;
constexpr QRgb quietFill = 0xFFE6EBF2;
constexpr QRgb page = 0xFFF3F5F9;
constexpr QRgb surface = 0xFFFFFFFF;
constexpr QRgb accent = 0xFF0066FF;
constexpr QRgb accentFill = 0xFFE8F0FF;
constexpr QRgb secondary = 0xFF10C981;
constexpr QRgb onCharge = 0xFF05301F;
constexpr QRgb navy = 0xFF16181D;
constexpr QRgb danger = 0xFFA82626;
constexpr QRgb dangerFill = 0xFFFDEEEE;
constexpr QRgb disabledOnDark = 0xFF7E94BC;
constexpr QRgb secondaryOnDark = 0xFFC7D6EC;

// Partial opacities of ink that recur.
constexpr double barrierOpacity = 0.42;
constexpr double dialogShadowOpacity = 0.22;
constexpr double knobShadowOpacity = 0.18;
constexpr double pressedOverlayOpacity = 0.10;
constexpr double hoverOverlayOpacity = 0.04;
} // namespace LPalette

// A colour at a fraction of its own opacity.
QColor withOpacity(QRgb colour, double opacity);
QColor withOpacity(const QColor &colour, double opacity);
// The colour a fraction t of the way from one colour to another, alpha included.
QColor mixColours(const QColor &from, const QColor &to, qreal t);

namespace LRadius {
constexpr qreal check = 4;
constexpr qreal menuItem = 6;
constexpr qreal control = 8;
constexpr qreal toastTile = 9;
constexpr qreal dialog = 12;
constexpr qreal sheet = 14;
constexpr qreal round = 999;
} // namespace LRadius

namespace LMotion {
constexpr int buttonStateMs = 90;
constexpr int toggleMs = 140;
constexpr int pageMs = 160;
} // namespace LMotion

// Layout thresholds. "Window" rules take the logical size of the whole window; "available" rules
// take the width the parent gives the control. Each boundary belongs to the side its name says.
namespace LBreakpoints {
bool isPhone(int windowWidth);                    // at most 500
bool isNarrowWindow(int windowWidth);             // under 600
bool isShortWindow(int windowHeight);             // under 600
bool allowsDialogSide(int windowWidth);           // at least 640
bool isBootWide(int windowWidth);                 // at least 1000
bool isDesk(int windowWidth);                     // over 1100
bool signalHeaderDropsExtra(int windowWidth);     // at most 900
bool isSetupLandscape(QSize window);              // at least 900 wide, under 1000 tall, wider than tall
bool bootGridUsesColumns(int availableWidth);     // at least 520
bool settingRowSideBySide(int availableWidth);    // at least 560
bool isNarrowAvailable(int availableWidth);       // under 600
bool bootFooterShowsProgress(int availableWidth); // at least 640
} // namespace LBreakpoints

// The logical size of the window a control stands in (its own size when it has no window yet).
QSize windowSizeOf(const QWidget *control);
