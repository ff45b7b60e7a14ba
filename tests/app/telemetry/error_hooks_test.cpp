#include "telemetry/error_hooks.h"

#include "platform/host_api.h"
#include "support/exception_message.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// What reached the handler that was in place before the hooks.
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
    void raise(std::exception_ptr error) { installed(error); }

    Handler installed;
};

} // namespace

// The hooks are process-wide and installed once; each test runs in its own process.
TEST(ErrorHooks, criticalToolkitMessagesAndEscapedErrorsReachTheSinkAndTheEarlierHandlers)
{
    qInstallMessageHandler(earlierMessageHandler);
    FakeChannel channel;
    int hostCalls = 0;
    channel.installed = [&hostCalls](std::exception_ptr) { ++hostCalls; };

    QStringList sunk;
    bool toolkitKind = false;
    ErrorHooks::install(&channel, [&](std::exception_ptr error) {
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
    ErrorHooks::install(&channel, [&second](std::exception_ptr error) { second.append(messageOf(error)); });
    qCritical("otra vez");
    EXPECT_EQ(second, QStringList{QStringLiteral("otra vez")});
    EXPECT_EQ(sunk.size(), 2);
    EXPECT_EQ(earlierMessages.size(), 3);

    // Without a sink the earlier handlers still run.
    ErrorHooks::setSink({});
    channel.raise(std::make_exception_ptr(std::runtime_error("sin contar")));
    EXPECT_EQ(hostCalls, 2);
    EXPECT_EQ(second.size(), 1);
}

TEST(ErrorHooks, aSinkThatLogsOrFailsDoesNotLoopAndMessagesFromOtherThreadsArriveOnTheInterfaceThread)
{
    qInstallMessageHandler(earlierMessageHandler);
    QStringList sunk;
    QThread *sinkThread = nullptr;
    ErrorHooks::install(nullptr, [&](std::exception_ptr error) {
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
