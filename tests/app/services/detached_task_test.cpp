/*
 * Checks that runDetached() delivers the failure of a task nobody awaits, together with the name
 * it was started under. It is given either a running task or a function that starts one. Reported
 * collects names and texts, and settle() turns the event loop so that waiting tasks can end before
 * the checks.
 */
#include "services/detached_task.h"

#include <QTimer>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <gtest/gtest.h>

namespace {

QCoro::Task<int> answerAfterAWait(bool fail)
{
    // The timer lives in the coroutine's frame and so outlasts the wait. The wait itself lets
    // runDetached() return before the outcome is known.
    QTimer timer;
    timer.start(std::chrono::milliseconds(1));
    co_await timer;
    if (fail) {
        throw std::runtime_error("servidor caído");
    }
    co_return 42;
}

QCoro::Task<> pause()
{
    QTimer done;
    done.setSingleShot(true);
    // 20 ms against the 1 ms of the tasks leaves them ample time to end first.
    done.start(std::chrono::milliseconds(20));
    co_await done;
}

// Runs the event loop until the timers of the tasks above have fired.
void settle()
{
    QCoro::waitFor(pause());
}

struct Reported
{
    QStringList names;
    QStringList texts;

    DetachedFailureReport report()
    {
        // The callback points back to this object, which must therefore outlive the tasks.
        // Rethrowing is how the text is read from an exception_ptr.
        return [this](const QString &what, const std::exception_ptr &error) {
            names.append(what);
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &known) {
                texts.append(QString::fromUtf8(known.what()));
            }
        };
    }
};

} // namespace

TEST(RunDetached, reportsAFailureAfterTheWaitUnderItsNameAndNothingForASuccess)
{
    Reported reported;
    runDetached(answerAfterAWait(false), QStringLiteral("bien"), reported.report());
    runDetached(answerAfterAWait(true), QStringLiteral("envío"), reported.report());
    EXPECT_TRUE(reported.names.isEmpty()) << "both are still waiting";
    settle();
    EXPECT_EQ(reported.names, QStringList{QStringLiteral("envío")});
    EXPECT_EQ(reported.texts, QStringList{QStringLiteral("servidor caído")});
}

TEST(RunDetached, aStarterThatThrowsBeforeItsFirstWaitIsReportedToo)
{
    Reported reported;
    runDetached(
        std::function<QCoro::Task<>()>([]() -> QCoro::Task<> { throw std::runtime_error("sin tienda"); }),
        QStringLiteral("fotos"), reported.report());
    EXPECT_EQ(reported.names, QStringList{QStringLiteral("fotos")});
    EXPECT_EQ(reported.texts, QStringList{QStringLiteral("sin tienda")});
    // Without a report the failure goes to the log and nowhere else.
    runDetached(answerAfterAWait(true), QStringLiteral("registro"));
    settle();
}
