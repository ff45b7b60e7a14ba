#pragma once

#include <functional>
#include <memory>

// A benchmark that times real widgets runs under the main of widget_bench_main.cpp, which owns the
// offscreen QApplication for the whole run. A fixture too costly to build for each benchmark is kept
// here and dropped by that main before the application goes: widgets and the toolkit's device lists
// must not be torn down by exit handlers after the application is gone.
void dropBeforeTheApplication(std::function<void()> drop);

template <typename Fixture> Fixture &keptForTheRun()
{
    static std::unique_ptr<Fixture> kept;
    if (!kept) {
        kept = std::make_unique<Fixture>();
        dropBeforeTheApplication([] { kept.reset(); });
    }
    return *kept;
}
