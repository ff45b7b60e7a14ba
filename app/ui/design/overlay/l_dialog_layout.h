#pragma once

#include <QRectF>
#include <QSize>

// The window-driven decisions of the dialog frame, apart from its pixels.
struct LDialogFrameInput
{
    QSize window{};
    qreal maxWidth = 560;
    bool hasSide = false;
    bool sideBySide = false;
    bool hasActions = false;
    bool hasFooterNote = false;
};

struct LDialogFrameMode
{
    bool phone = false;
    bool narrow = false;
    bool isShort = false;
    bool split = false;
    qreal gap = 10;
    bool showsFooterNote = false;
    bool hasActionBand = false;

    bool operator==(const LDialogFrameMode &) const = default;
};

LDialogFrameMode dialogFrameMode(const LDialogFrameInput &input);

// Where the card stands in the window, given the height its content would like.
QRectF dialogCardRect(const LDialogFrameInput &input, qreal naturalHeight);
// The widest the card may be in that window.
qreal dialogCardWidth(const LDialogFrameInput &input);
