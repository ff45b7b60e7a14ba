#pragma once

#include <QFont>
#include <QStringList>

// The interface face, the face of key hints and codes, and the private face that carries the
// interface face's tabular digits as its plain digits.
constexpr char lUiFamily[] = "Plus Jakarta Sans";
constexpr char lMonoFamily[] = "JetBrains Mono";
constexpr char lTabularFamily[] = "Lumaro Tabular";

enum class LFigures { proportional, tabular };

// A font of the interface face at a size in logical pixels (fractions kept), a CSS weight (400 to
// 800) and a letter spacing in logical pixels.
QFont lFont(qreal pixelSize, int weight = 400, LFigures figures = LFigures::proportional,
            qreal letterSpacing = 0);
QFont lMonoFont(qreal pixelSize, int weight = 400);

// Registers the bundled font files with the application's font database and maps the interface
// face's name to the bundled face that stands in for it. Call once, after the QGuiApplication
// exists and before the first screen is built. Returns the families that were registered.
QStringList loadDesignFonts();
