#include "services/exit_gate.h"

#include <QCoreApplication>
#include <QWidget>
#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

namespace {

// Work that ends when the test says so.
class ExitGateHeldWork final : public QObject
{
    Q_OBJECT

public:
    int started = 0;

    QCoro::Task<> run()
    {
        ++started;
        co_await qCoro(this, &ExitGateHeldWork::released);
    }
    void release() { emit released(); }

signals:
    void released();
};

} // namespace

TEST(ExitGate, theWindowClosesOnlyOnceTheWorkIsDone)
{
    QWidget window;
    ExitGateHeldWork work;
    ExitGate gate(window,
                  [&work]() -> std::function<QCoro::Task<>()> { return [&work] { return work.run(); }; });
    window.show();

    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(gate.isWaiting());
    // A second close while the work runs waits for the same end.
    EXPECT_FALSE(window.close());
    EXPECT_EQ(work.started, 1);

    work.release();
    // The held work resumes from the event loop.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(gate.isWaiting());
}

TEST(ExitGate, withNothingToWaitForTheWindowClosesAtOnce)
{
    QWidget window;
    ExitGate gate(window, [] { return std::function<QCoro::Task<>()>(); });
    window.show();
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
}

#include "exit_gate_test.moc"
