// The staff screen over 200 people: building it when an administrator opens it, and the rebuild
// after every change (which reads the people again). Both run on the UI thread, so they are what
// a tap waits for.
#include "data/cashiers/cashier_repository.h"
#include "data/pin/pin_hasher.h"
#include "support/test_register_database.h"
#include "support/wait_for_task.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_fonts.h"
#include "ui/staff/staff_screen.h"

#include <QApplication>

#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int peopleCount = 200;

// A register with an owner and 199 cashiers, half of them holding a refund permission.
struct Staff
{
    Staff()
    {
        for (int index = 0; index < peopleCount; ++index) {
            NewCashier details;
            if (index % 2 == 0) {
                details.permissions = {CashierPermission::refund};
            }
            waitForTask(store.create(QStringLiteral("Persona %1").arg(index),
                                     QStringLiteral("%1").arg(index, 4, 10, QLatin1Char('0')),
                                     QStringLiteral("Apellido"), details));
        }
        owner = store.list().front();
        window.resize(1000, 760);
        window.show();
        LOverlay::install(&window);
    }

    TestRegisterDatabase data;
    PinHasher hasher{data.random, 64};
    CashierRepository store{data.database, hasher, data.clock, data.ids, data.recorder()};
    Cashier owner;
    QWidget window;
};

void openScreen(benchmark::State &state)
{
    Staff staff;
    for (auto _ : state) {
        auto screen = std::make_unique<StaffScreen>(
            StaffScreenInputs{.repository = &staff.store, .signedIn = staff.owner}, &staff.window);
        screen->resize(1000, 760);
        screen->show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(screen.get());
    }
}
BENCHMARK(openScreen)->Unit(benchmark::kMillisecond);

void rebuildAfterAChange(benchmark::State &state)
{
    Staff staff;
    StaffScreen screen({.repository = &staff.store, .signedIn = staff.owner}, &staff.window);
    screen.resize(1000, 760);
    screen.show();
    QApplication::processEvents();
    for (auto _ : state) {
        screen.rebuild();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}
BENCHMARK(rebuildAfterAChange)->Unit(benchmark::kMillisecond);

} // namespace
