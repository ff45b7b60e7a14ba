/*
 * Drives the scroll filter without Qt events: the harness hands it hand-made scroll events, queues
 * the frames it asks for and records the steps it dispatches. A handled event adds distance to
 * what its device still has to release, and later frames pay that out in steps. The tests check
 * both the size of single steps and their sum, so that easing neither loses nor invents distance.
 */
#include "input/scroll_input_filter.h"

#include <gtest/gtest.h>
#include <numeric>

namespace {

// Frames run by hand; dispatched steps are recorded.
struct Harness
{
    std::vector<QPointF> steps;
    std::vector<std::function<void()>> frames;
    double ratio = 1.0;
    // Declared last, so the vectors and the ratio its callbacks reach through this are built
    // before it and outlive it. Those callbacks hold the harness's address, so a harness must stay
    // where it was built.
    ScrollInputFilter filter{
        [this] { return ratio; }, [this](const PointerScroll &s) { steps.push_back(s.delta); },
        [this](std::function<void()> callback) { frames.push_back(std::move(callback)); }, true};

    // Runs queued frames in order, including those added by the frames themselves, and returns how
    // many ran. The limit ends the loop if the filter never stops asking for another frame.
    int runFrames(int limit = 1000)
    {
        int count = 0;
        while (!frames.empty() && count < limit) {
            auto frame = frames.front();
            frames.erase(frames.begin());
            frame();
            ++count;
        }
        return count;
    }
    QPointF total() const { return std::accumulate(steps.begin(), steps.end(), QPointF()); }
};

PointerScroll wheel(QPointF distance, quint64 device = 1)
{
    PointerScroll event;
    event.kind = ScrollEventKind::scroll;
    event.device = ScrollDeviceKind::mouse;
    event.deviceId = device;
    event.delta = distance;
    return event;
}

PointerScroll pan(ScrollEventKind kind, QPointF finger = {})
{
    PointerScroll event;
    event.kind = kind;
    event.device = ScrollDeviceKind::trackpad;
    event.deviceId = 7;
    event.delta = finger;
    return event;
}

} // namespace

TEST(ScrollInputFilter, releasesOneWheelNotchEasedOverFrames)
{
    Harness h;
    EXPECT_TRUE(h.filter.handle(wheel({0, 120})));
    EXPECT_TRUE(h.steps.empty());
    const int frames = h.runFrames();
    EXPECT_GT(frames, 5);
    ASSERT_GE(h.steps.size(), 3u);
    // A notch of 120 is scaled by 0.7 to 84, and each frame releases 22 % of what is left: 84 *
    // 0.22 = 18.48, then 65.52 * 0.22 = 14.4144, then 51.1056 * 0.22 = 11.243232.
    EXPECT_NEAR(h.steps[0].y(), 18.48, 1e-9);
    EXPECT_NEAR(h.steps[1].y(), 14.4144, 1e-9);
    EXPECT_NEAR(h.steps[2].y(), 11.243232, 1e-9);
    EXPECT_NEAR(h.total().y(), 84.0, 1e-9);
    EXPECT_EQ(h.total().x(), 0.0);
    // The rest goes out whole once a step would be below one pixel.
    EXPECT_LT(std::abs(h.steps.back().y()), 1.0 / 0.22);
    EXPECT_FALSE(h.filter.isScheduled());
}

TEST(ScrollInputFilter, correctsWrappedWheelValuesAndLimitsEachAxis)
{
    struct Row
    {
        const char *name;
        QPointF delta;
        double ratio;
        QPointF expected;
    };
    // 4294967176 is 2^32 - 120, a negative step read as unsigned, and comes back as -120. A step
    // of 480 is cut to 120. The last row gives about -0.093.
    const Row rows[] = {{"wrapped negative step", {0, 4294967176.0}, 1.0, {0, -120}},
                        {"plain step", {-120, 120}, 1.0, {-120, 120}},
                        {"fast wheel", {0, 480}, 1.0, {0, 120}},
                        {"wrapped small", {0, 1000000}, 2.0, {0, -1000000 * 2.0 / 2147483648.0 * 100}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QPointF result = ScrollInputFilter::normalizeWheel(row.delta, row.ratio);
        EXPECT_NEAR(result.x(), row.expected.x(), 1e-9);
        EXPECT_NEAR(result.y(), row.expected.y(), 1e-9);
    }
}

TEST(ScrollInputFilter, holdsAtMost420PerAxis)
{
    Harness h;
    // Twenty notches would add up to 20 * 84 = 1680 on each axis; what is waiting stops at 420,
    // the worth of five notches.
    for (int i = 0; i < 20; ++i) {
        h.filter.handle(wheel({120, 120}));
    }
    h.runFrames();
    EXPECT_NEAR(h.total().y(), 420.0, 1e-9);
    EXPECT_NEAR(h.total().x(), 420.0, 1e-9);
    EXPECT_EQ(h.frames.size(), 0u);
}

TEST(ScrollInputFilter, leavesEverythingButWheelAndTrackpadPansAlone)
{
    Harness h;
    PointerScroll move;
    move.device = ScrollDeviceKind::mouse;
    EXPECT_FALSE(h.filter.handle(move));
    PointerScroll touch;
    touch.device = ScrollDeviceKind::other;
    touch.kind = ScrollEventKind::panZoomUpdate;
    EXPECT_FALSE(h.filter.handle(touch));
    EXPECT_FALSE(h.filter.handle(pan(ScrollEventKind::other)));

    // With the last argument false the filter leaves trackpad pans to others but still takes the
    // wheel.
    ScrollInputFilter plain{[] { return 1.0; }, [](const PointerScroll &) {},
                            [](const std::function<void()> &) {}, false};
    EXPECT_FALSE(plain.handle(pan(ScrollEventKind::panZoomUpdate, {0, 10})));
    EXPECT_TRUE(plain.handle(wheel({0, 120})));
}

TEST(ScrollInputFilter, trackpadPansScrollOneToOneAgainstTheFingerAndFling)
{
    struct Row
    {
        const char *name;
        double lastUpdate;
        double expectedTotal;
    };
    // The content moves against the finger, hence the minus signs. The fling adds five times the
    // last update, 10 giving 50, but no more than 160, so 40 gives 160 and not 200.
    const Row rows[] = {{"short fling", 10, -(30 + 10 + 50)}, {"fling at its limit", 40, -(30 + 40 + 160)}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Harness h;
        EXPECT_TRUE(h.filter.handle(pan(ScrollEventKind::panZoomStart)));
        EXPECT_TRUE(h.filter.handle(pan(ScrollEventKind::panZoomUpdate, {0, 30})));
        EXPECT_TRUE(h.filter.handle(pan(ScrollEventKind::panZoomUpdate, {0, row.lastUpdate})));
        h.runFrames();
        EXPECT_NEAR(h.total().y(), -(30 + row.lastUpdate), 1e-9);
        // The gesture is still in progress: its record waits for the end.
        EXPECT_EQ(h.filter.pendingDevices(), 1u);
        EXPECT_TRUE(h.filter.handle(pan(ScrollEventKind::panZoomEnd)));
        h.runFrames();
        EXPECT_NEAR(h.total().y(), row.expectedTotal, 1e-9);
        EXPECT_FALSE(h.filter.isScheduled());
    }
}

TEST(ScrollInputFilter, aNewGestureKeepsWhatIsStillBeingReleased)
{
    Harness h;
    h.filter.handle(pan(ScrollEventKind::panZoomStart));
    h.filter.handle(pan(ScrollEventKind::panZoomUpdate, {0, 20}));
    h.runFrames();
    h.filter.handle(pan(ScrollEventKind::panZoomEnd)); // fling of 100 starts
    h.runFrames(2);
    const double released = h.total().y();
    // The second gesture begins while part of the fling is unreleased. The total must still reach
    // 20 of pan plus 100 of fling, with nothing dropped or added twice.
    h.filter.handle(pan(ScrollEventKind::panZoomStart));
    h.filter.handle(pan(ScrollEventKind::panZoomEnd)); // no movement since the start: no new fling
    h.runFrames();
    EXPECT_LT(released, -20.0);
    EXPECT_NEAR(h.total().y(), -120.0, 1e-9);
}
