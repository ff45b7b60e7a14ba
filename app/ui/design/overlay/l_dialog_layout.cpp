/*
 * Turns the window's size and a dialog's options into its frame: first the mode, then the card's
 * width, then its rectangle. Nothing is stored, so the width and the rectangle each work the mode
 * out again from the same input and cannot disagree about it.
 */
#include "ui/design/overlay/l_dialog_layout.h"

#include "ui/design/tokens/l_tokens.h"

#include <algorithm>

LDialogFrameMode dialogFrameMode(const LDialogFrameInput &input)
{
    LDialogFrameMode mode;
    mode.phone = LBreakpoints::isPhone(input.window.width());
    mode.narrow = LBreakpoints::isNarrowWindow(input.window.width());
    mode.isShort = LBreakpoints::isShortWindow(input.window.height());
    // A short window puts the side beside the body even when sideBySide is false, but never
    // without side content or in a window too narrow for it.
    mode.split = (mode.isShort || input.sideBySide) && input.hasSide
                 && LBreakpoints::allowsDialogSide(input.window.width());
    mode.gap = mode.isShort ? 8 : 10;
    mode.showsFooterNote = input.hasFooterNote && !mode.isShort;
    // Read after the footer note is settled: in a short window a dialog with only a note gets no
    // band at all.
    mode.hasActionBand = input.hasActions || mode.showsFooterNote;
    return mode;
}

namespace {

struct Margins
{
    qreal left, top, right, bottom;
};

Margins outerMargins(const LDialogFrameMode &mode)
{
    // No safe-area or keyboard insets on a counter PC: they are zero here.
    if (mode.narrow || mode.isShort) {
        const qreal m = mode.isShort ? 10 : 16;
        return {16, m, 16, m};
    }
    return {16, 16, 16, 16};
}

} // namespace

qreal dialogCardWidth(const LDialogFrameInput &input)
{
    const LDialogFrameMode mode = dialogFrameMode(input);
    const qreal windowWidth = input.window.width();
    if (mode.phone) {
        return windowWidth;
    }
    const Margins margins = outerMargins(mode);
    // A split card may grow to 900 even when maxWidth is 560; a larger maxWidth still counts.
    const qreal widest = mode.split ? std::max<qreal>(input.maxWidth, 900) : input.maxWidth;
    return std::max<qreal>(0, std::min(widest, windowWidth - margins.left - margins.right));
}

QRectF dialogCardRect(const LDialogFrameInput &input, qreal naturalHeight)
{
    const LDialogFrameMode mode = dialogFrameMode(input);
    const qreal w = input.window.width();
    const qreal h = input.window.height();
    const qreal width = dialogCardWidth(input);
    if (mode.phone) {
        // On a phone the card stands on the bottom edge and leaves at least 8% above it: in a
        // window 800 high it is at most 736 high, from y 64.
        const qreal height = std::min(naturalHeight, h - 0.08 * h);
        return {0, h - height, width, height};
    }
    const Margins margins = outerMargins(mode);
    const qreal room = std::max<qreal>(0, h - margins.top - margins.bottom);
    const qreal height = std::min(naturalHeight, room);
    // Centred between the margins: a 560 card in a 1000 window starts at 16 + (1000 - 32 - 560) /
    // 2 = 220.
    const qreal x = margins.left + (w - margins.left - margins.right - width) / 2;
    const qreal y = margins.top + (room - height) / 2;
    return {x, y, width, height};
}
