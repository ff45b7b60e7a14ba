#pragma once

#include <QPalette>
#include <QString>

// The application's light look: colours, the interface face and the few control styles that the
// design system's own controls do not draw themselves.
class AppTheme final
{
public:
    static QPalette palette();
    // Plain text fields outside the design system's own: filled, radius 8, a line only when focused.
    static QString fieldStyleSheet();
    // Sets the design's scroll bars, palette and face on the whole application; the entry calls it once.
    static void apply();
};
