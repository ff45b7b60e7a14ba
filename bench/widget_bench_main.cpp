#include "ui/design/tokens/l_fonts.h"
#include "ui/theme/app_theme.h"
#include "widget_bench_application.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <vector>

namespace {

std::vector<std::function<void()>> &drops()
{
    static std::vector<std::function<void()>> pending;
    return pending;
}

} // namespace

void dropBeforeTheApplication(std::function<void()> drop)
{
    drops().push_back(std::move(drop));
}

// The application object lives in main, so everything made during the run goes before it does.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    loadDesignFonts();
    // The screens are timed in the program's own look: its scroll bars, palette and face.
    AppTheme::apply();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto drop = drops().rbegin(); drop != drops().rend(); ++drop) {
        (*drop)();
    }
    drops().clear();
    return 0;
}
