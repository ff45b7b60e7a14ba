/*
 * Checks that a one-second tick measures how late it came and turns the delay into a stall code. A
 * probe joins the monitor to a fake clock and fake timers and gathers the codes in a list. Clock
 * and timers move separately, so the clock can run on while a single tick arrives.
 */
#include "services/ui_stall_monitor.h"

#include "support/fake_clock.h"
#include "support/fake_timers.h"
#include "support/qt_printers.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

struct Probe
{
    FakeClock clock;
    FakeTimerFactory timers;
    QStringList reports;
    // Declared last because members initialise in declaration order and it is handed the clock and
    // timers. The callback holds this, so a probe must stay where it was made.
    UiStallMonitor monitor{[this](const QString &code) { reports.append(code); }, clock, timers};

    // The next tick arrives this many microseconds after the previous one.
    void tickAfter(qint64 micros)
    {
        clock.advanceMicros(micros);
        monitor.tick();
    }
};

} // namespace

TEST(UiStallMonitor, reportsTicksThreeToThreeHundredSecondsLate)
{
    struct Row
    {
        const char *name;
        qint64 gapMicros;
        const char *expected; // nullptr: nothing reported
    };
    // Lateness is the gap less the one-second interval: 3999000 - 1000000 leaves 2999000 µs, just
    // under the first limit.
    const Row rows[] = {
        {"on time", 1000000, nullptr},
        {"2.999 s late", 3999000, nullptr},
        {"3 s late", 4000000, "ui.stall_3s"},
        {"10 s late", 11000000, "ui.stall_10s"},
        {"29.9 s late", 30900000, "ui.stall_10s"},
        {"30 s late", 31000000, "ui.stall_30s"},
        {"exactly 300 s late", 301000000, "ui.stall_30s"},
        {"301 s late", 302000000, nullptr},
        {"clock set back", -5000000, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Probe probe;
        probe.monitor.start();
        probe.tickAfter(row.gapMicros);
        EXPECT_EQ(probe.reports,
                  row.expected ? QStringList{QString::fromLatin1(row.expected)} : QStringList{});
    }
}

TEST(UiStallMonitor, runsEverySecondFromStartAndReportsAStallOnce)
{
    Probe probe;
    probe.monitor.start();
    // A second start must not add a second timer.
    probe.monitor.start();
    EXPECT_EQ(probe.timers.activeIntervals(),
              std::vector<std::chrono::milliseconds>{std::chrono::seconds(1)});

    // A freeze of 40 s: the clock moves on and only one late tick comes.
    probe.clock.advanceSeconds(41);
    // 41 s since the start less the 1 s interval is 40 s late; the tick after it is on time and
    // adds nothing.
    probe.timers.advance(std::chrono::seconds(1));
    probe.clock.advanceSeconds(1);
    probe.timers.advance(std::chrono::seconds(1));
    EXPECT_EQ(probe.reports, QStringList{QStringLiteral("ui.stall_30s")});

    // A tick without a previous one only starts the measurement.
    Probe fresh;
    fresh.tickAfter(60000000);
    EXPECT_TRUE(fresh.reports.isEmpty());
}
