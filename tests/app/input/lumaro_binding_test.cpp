/*
 * Sends one wheel notch through a real scroll area with the binding installed as an
 * application-wide event filter, and checks that the bar moves by easing, not in one jump. The
 * frame scheduler is a plain vector, so nothing scrolls until the test runs the queued callbacks
 * by hand.
 */
#include "input/lumaro_binding.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

TEST(LumaroBinding, aWheelNotchScrollsTheAreaOverSeveralFrames)
{
    std::vector<std::function<void()>> frames;
    LumaroBinding binding(
        [&frames](std::function<void()> callback) { frames.push_back(std::move(callback)); }, nullptr);
    qApp->installEventFilter(&binding);

    QScrollArea area;
    auto *content = new QWidget;
    content->setFixedSize(100, 4000);
    area.setWidget(content);
    area.resize(120, 120);
    area.show();
    QScrollBar *bar = area.verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);

    const QPointF inside(50, 50);
    QWheelEvent notch(inside, area.viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(area.viewport(), &notch);
    // The notch has only been queued: the bar stays put until a frame runs.
    EXPECT_EQ(bar->value(), 0);
    int ran = 0;
    int previous = 0;
    while (!frames.empty() && ran < 100) {
        auto frame = frames.front();
        // Taken off the queue before it runs, because a frame may append its successor to the same
        // vector.
        frames.erase(frames.begin());
        frame();
        EXPECT_GE(bar->value(), previous);
        previous = bar->value();
        ++ran;
    }
    EXPECT_GT(ran, 5);
    // Without the filter one notch scrolls three steps; with it, 70 % of that.
    EXPECT_NEAR(bar->value(), 0.7 * 3 * bar->singleStep(), 1.0);
    qApp->removeEventFilter(&binding);
}

TEST(LumaroBinding, isMadeOnceForTheApplication)
{
    LumaroBinding &first = LumaroBinding::ensureInitialized(*qApp);
    EXPECT_EQ(&LumaroBinding::ensureInitialized(*qApp), &first);
    qApp->removeEventFilter(&first);
    delete &first;
}
