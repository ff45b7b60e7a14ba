/*
 * Drives WindowChannel with method calls and reads two things back: the reply and what was done to
 * the window. FakeWindow stands behind the FullScreenTarget interface, keeps its state in public
 * fields that a test can set beforehand, and lists the changes in steps. The channel holds the
 * full-screen flag itself, so the tests compare that flag with the window's state after each
 * request.
 */
#include "window_channel.h"

#include <gtest/gtest.h>

namespace {

// A window that records what was done to it.
class FakeWindow final : public FullScreenTarget
{
public:
    bool hasHandle() const override { return handle; }
    bool isMaximized() const override { return maximized; }
    void restore() override
    {
        maximized = false;
        steps.emplace_back("restore");
    }
    std::optional<QRect> nearestMonitor() const override { return monitor; }
    void coverMonitor(const QRect &rect) override
    {
        covered = rect;
        framed = false;
        steps.emplace_back("cover");
    }
    // Sets both flags but leaves covered as it was, so covered tells the last monitor used, not
    // whether the window covers it now.
    void restoreFrameMaximized() override
    {
        framed = true;
        maximized = true;
        steps.emplace_back("maximize");
    }

    bool handle = true;
    // Starts maximised, so that a call to restore shows in the flag as well as in steps.
    bool maximized = true;
    bool framed = true;
    // A test empties this to play a window for which no monitor is found.
    std::optional<QRect> monitor = QRect(0, 0, 1920, 1080);
    std::optional<QRect> covered;
    std::vector<std::string> steps;
};

} // namespace

TEST(WindowChannel, goesFullScreenOverTheNearestMonitorAndBackMaximised)
{
    FakeWindow window;
    WindowChannel channel(window);

    ChannelReply reply = channel.invoke(QStringLiteral("setFullScreen"), true);
    EXPECT_EQ(reply.kind, ChannelReply::Kind::success);
    EXPECT_FALSE(reply.value.isValid());
    EXPECT_TRUE(channel.isFullScreen());
    EXPECT_EQ(window.covered, QRect(0, 0, 1920, 1080));
    EXPECT_FALSE(window.framed);
    // The order matters here: the window leaves the maximised state before it is laid over the
    // monitor.
    EXPECT_EQ(window.steps, (std::vector<std::string>{"restore", "cover"}));

    reply = channel.invoke(QStringLiteral("setFullScreen"), false);
    EXPECT_EQ(reply.kind, ChannelReply::Kind::success);
    EXPECT_FALSE(channel.isFullScreen());
    EXPECT_TRUE(window.framed);
    // restore had cleared this on the way in, so true here proves that the way back maximised the
    // window again.
    EXPECT_TRUE(window.maximized);
}

TEST(WindowChannel, repeatedOrRedundantRequestsChangeNothing)
{
    FakeWindow window;
    WindowChannel channel(window);

    // A new channel is not in full screen, so leaving it is already done: success, with the window
    // untouched.
    EXPECT_EQ(channel.invoke(QStringLiteral("setFullScreen"), false).kind, ChannelReply::Kind::success);
    EXPECT_TRUE(window.steps.empty());

    channel.invoke(QStringLiteral("setFullScreen"), true);
    // A copy, so that the comparison below would notice any step added by the second request.
    const auto stepsAfterFirst = window.steps;
    EXPECT_EQ(channel.invoke(QStringLiteral("setFullScreen"), true).kind, ChannelReply::Kind::success);
    EXPECT_EQ(window.steps, stepsAfterFirst);
}

TEST(WindowChannel, withoutMonitorOrHandleRepliesSuccessAndKeepsTheFlag)
{
    FakeWindow noMonitor;
    noMonitor.monitor.reset();
    WindowChannel channel(noMonitor);
    EXPECT_EQ(channel.invoke(QStringLiteral("setFullScreen"), true).kind, ChannelReply::Kind::success);
    // Success only says that the request was understood; callers learn from isFullScreen whether
    // the window really changed.
    EXPECT_FALSE(channel.isFullScreen());
    EXPECT_FALSE(noMonitor.maximized); // restored, and stays so

    FakeWindow noHandle;
    noHandle.handle = false;
    WindowChannel second(noHandle);
    EXPECT_EQ(second.invoke(QStringLiteral("setFullScreen"), true).kind, ChannelReply::Kind::success);
    EXPECT_FALSE(second.isFullScreen());
    // Without a handle not even restore is tried, unlike the case without a monitor.
    EXPECT_TRUE(noHandle.steps.empty());
}

TEST(WindowChannel, rejectsAnythingButABoolAndUnknownMethods)
{
    FakeWindow window;
    WindowChannel channel(window);
    // QVariant could convert the text and the number to a bool, yet both are refused: the type
    // itself must be bool. The last one is an invalid QVariant, as when no argument is sent.
    const QVariant wrongArguments[] = {QVariant(QStringLiteral("true")), QVariant(1), QVariant()};
    for (const QVariant &argument : wrongArguments) {
        // An invalid QVariant has a null type name, hence the label of its own.
        SCOPED_TRACE(argument.typeName() ? argument.typeName() : "missing");
        const ChannelReply reply = channel.invoke(QStringLiteral("setFullScreen"), argument);
        EXPECT_EQ(reply.kind, ChannelReply::Kind::error);
        EXPECT_EQ(reply.errorCode, QStringLiteral("bad_args"));
        EXPECT_EQ(reply.errorMessage, QStringLiteral("setFullScreen espera un bool"));
        EXPECT_FALSE(reply.errorDetails.isValid());
    }
    EXPECT_TRUE(window.steps.empty());

    // The argument is a proper bool, so the name alone decides. Names match exactly: another case
    // or a trailing space makes a different method, answered with notImplemented and not with an
    // error.
    for (const char *method : {"setfullscreen", "setFullScreen ", "minimize"}) {
        SCOPED_TRACE(method);
        EXPECT_EQ(channel.invoke(QString::fromLatin1(method), true).kind, ChannelReply::Kind::notImplemented);
    }
}
