#include "telemetry/error_hooks.h"

#include "platform/host_api.h"
#include "support/exception_message.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// What reached the handler that was in place before the hooks.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): Qt's handler is a plain function
QStringList earlierMessages;

void earlierMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    earlierMessages.append(QString::number(type) + QLatin1Char(':') + message);
}

// A host channel whose handler before the application's one records what it saw.
class FakeChannel final : public UncaughtErrorChannel
{
public:
    Handler setHandler(Handler handler) override
    {
        Handler previous = std::move(installed);
        installed = std::move(handler);
        return previous;
    }
    void raise(const std::exception_ptr &error) { installed(error); }

    Handler installed;
};

// The hooks are process-wide: a test puts an earlier handler in place and, at its end, takes the
// hooks out and puts back what it found, so the next test starts afresh. Declared after the
// channel, so that the channel is still there when the hooks hand it back.
class HooksInThisTest final
{
public:
    HooksInThisTest()
        : _before(qInstallMessageHandler(earlierMessageHandler))
    {
        earlierMessages.clear();
    }
    ~HooksInThisTest()
    {
        ErrorHooks::uninstall();
        qInstallMessageHandler(_before);
    }
    HooksInThisTest(const HooksInThisTest &) = delete;
    HooksInThisTest &operator=(const HooksInThisTest &) = delete;

private:
    QtMessageHandler _before;
};

} // namespace

TEST(ErrorHooks, criticalToolkitMessagesAndEscapedErrorsReachTheSinkAndTheEarlierHandlers)
{
    FakeChannel channel;
    HooksInThisTest scope;
    int hostCalls = 0;
    channel.installed = [&hostCalls](const std::exception_ptr &) { ++hostCalls; };

    QStringList sunk;
    bool toolkitKind = false;
    ErrorHooks::install(&channel, [&](const std::exception_ptr &error) {
        sunk.append(messageOf(error));
        try {
            std::rethrow_exception(error);
        } catch (const ToolkitError &) {
            toolkitKind = true;
        } catch (...) {
        }
    });

    qWarning("solo un aviso");
    EXPECT_TRUE(sunk.isEmpty());
    qCritical("QPainter::begin falló");
    EXPECT_EQ(sunk, QStringList{QStringLiteral("QPainter::begin falló")});
    EXPECT_TRUE(toolkitKind);
    // The earlier handler still writes every message, reported or not.
    EXPECT_EQ(earlierMessages.size(), 2);
    EXPECT_TRUE(earlierMessages.back().endsWith(QStringLiteral("QPainter::begin falló")));

    channel.raise(std::make_exception_ptr(std::runtime_error("clic perdido")));
    EXPECT_EQ(sunk.back(), QStringLiteral("clic perdido"));
    EXPECT_EQ(hostCalls, 1);

    // A second install changes only the sink: nothing is reported twice.
    QStringList second;
    ErrorHooks::install(&channel,
                        [&second](const std::exception_ptr &error) { second.append(messageOf(error)); });
    qCritical("otra vez");
    EXPECT_EQ(second, QStringList{QStringLiteral("otra vez")});
    EXPECT_EQ(sunk.size(), 2);
    EXPECT_EQ(earlierMessages.size(), 3);

    // Without a sink the earlier handlers still run.
    ErrorHooks::setSink({});
    channel.raise(std::make_exception_ptr(std::runtime_error("sin contar")));
    EXPECT_EQ(hostCalls, 2);
    EXPECT_EQ(second.size(), 1);

    // Uninstalled, the hooks hand both kinds back to the earlier handlers alone.
    ErrorHooks::install(&channel,
                        [&second](const std::exception_ptr &error) { second.append(messageOf(error)); });
    ErrorHooks::uninstall();
    qCritical("ya sin ganchos");
    channel.raise(std::make_exception_ptr(std::runtime_error("tampoco")));
    EXPECT_EQ(second.size(), 1);
    EXPECT_EQ(earlierMessages.size(), 4);
    EXPECT_EQ(hostCalls, 3);
}

TEST(ErrorHooks, aSinkThatLogsOrFailsDoesNotLoopAndMessagesFromOtherThreadsArriveOnTheInterfaceThread)
{
    HooksInThisTest scope;
    QStringList sunk;
    QThread *sinkThread = nullptr;
    ErrorHooks::install(nullptr, [&](const std::exception_ptr &error) {
        sunk.append(messageOf(error));
        sinkThread = QThread::currentThread();
        // Counting that logs a critical message of its own must not come back here.
        qCritical("el contador falló");
        throw std::runtime_error("y además lanza");
    });

    qCritical("primero");
    EXPECT_EQ(sunk, QStringList{QStringLiteral("primero")});
    EXPECT_TRUE(earlierMessages.contains(QString::number(QtCriticalMsg) + QStringLiteral(":primero")));

    QThread *worker = QThread::create([] { qCritical("desde un hilo"); });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_EQ(sunk.size(), 1);
    QCoreApplication::processEvents();
    ASSERT_EQ(sunk.size(), 2);
    EXPECT_EQ(sunk.back(), QStringLiteral("desde un hilo"));
    EXPECT_EQ(sinkThread, QCoreApplication::instance()->thread());
}
