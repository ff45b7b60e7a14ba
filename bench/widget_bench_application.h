#pragma once

#include "ui/design/tokens/l_fonts.h"

#include <QApplication>

#include <memory>

// The one application object of a benchmark that times real widgets: offscreen, with the design's
// fonts loaded, made on first use and kept for the whole run.
inline QApplication &widgetBenchApplication()
{
    static int argc = 1;
    static char name[] = "widget_bench";
    static char *argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto created = std::make_unique<QApplication>(argc, argv);
        loadDesignFonts();
        return created;
    }();
    return *app;
}
