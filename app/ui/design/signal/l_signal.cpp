/*
 * Picks the signal family's colours and row heights. The tone lookups are plain tables of ARGB
 * values, while a density takes the width of a control's window once and answers from that number,
 * so one kept across a resize goes stale.
 */
#include "ui/design/signal/l_signal.h"

#include "ui/design/tokens/l_window_watch.h"

SBtnColours sBtnColours(SBtnTone tone)
{
    switch (tone) {
    case SBtnTone::neutral:
        return {0xFFE6EBF2, 0xFF111A2B, 0xFFDDE3EC};
    case SBtnTone::primary:
        return {0xFF0066FF, 0xFFFFFFFF, 0xFF0052CC};
    case SBtnTone::green:
        return {0xFF10C981, 0xFF05301F, 0xFF0DB574};
    case SBtnTone::quiet:
        // A zero alpha leaves what lies beneath visible until the hover fill is drawn.
        return {0x00000000, 0xFF465369, 0xFFE6EBF2};
    case SBtnTone::danger:
        return {0x00000000, 0xFFA82626, 0xFFE6EBF2};
    case SBtnTone::white:
        return {0xFFFFFFFF, 0xFF111A2B, 0xFFDDE3EC};
    }
    return sBtnColours(SBtnTone::neutral);
}

STagColours sTagColours(STagTone tone)
{
    switch (tone) {
    case STagTone::neutral:
        return {0xFFE6EBF2, 0xFF465369};
    case STagTone::red:
        return {0xFFFDEEEE, 0xFFA82626};
    case STagTone::amber:
        return {0xFFFFF4DF, 0xFF8F5B00};
    case STagTone::green:
        return {0xFFE3F7EE, 0xFF04724D};
    case STagTone::blue:
        return {0xFFEAF2FF, 0xFF0052CC};
    }
    return sTagColours(STagTone::neutral);
}

SDense SDense::of(const QWidget *place)
{
    return SDense(lWindowWidth(place));
}

int SDense::row() const
{
    // Width 500 gives 72, 501 to 1100 give 60, and 1101 upwards gives 52.
    if (_width <= 500) {
        return 72;
    }
    return _width <= 1100 ? 60 : 52;
}
