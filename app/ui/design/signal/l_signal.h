#pragma once

#include <QColor>

class QWidget;

// The colour sets of the signal family's buttons; the order is the stored index.
enum class SBtnTone { neutral, primary, green, quiet, danger, white };

struct SBtnColours
{
    QRgb background;
    QRgb text;
    QRgb hover;
};

SBtnColours sBtnColours(SBtnTone tone);

// The colour sets of the signal family's tags; the order is the stored index.
enum class STagTone { neutral, red, amber, green, blue };

struct STagColours
{
    QRgb background;
    QRgb text;
};

STagColours sTagColours(STagTone tone);

// The signal family's density, from the width of the screen (the window). The bands are strict:
// exactly 500 or 1100 falls in the lower one.
class SDense final
{
public:
    explicit SDense(int screenWidth)
        : _width(screenWidth)
    {
    }
    // The density of the window a control stands in.
    static SDense of(const QWidget *place);

    int width() const { return _width; }
    bool desk() const { return _width > 1100; }
    // Key hints show on desk screens only.
    bool keys() const { return desk(); }
    bool phone() const { return _width <= 500; }
    int row() const;
    int pay() const { return desk() ? 58 : 64; }
    // Buttons, fields, segments, stepper, pager and tool buttons.
    int control() const { return desk() ? 38 : 48; }

private:
    int _width;
};

// The signal family's icons are line icons drawn with this stroke.
constexpr double sIconStroke = 1.9;
