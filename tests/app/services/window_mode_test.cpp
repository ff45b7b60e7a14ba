/*
 * Checks that the full-screen wish goes to the host only when it differs from the last one,
 * starting from windowed. The recording channel keeps every call and can answer with an error or
 * throw. Failures must stay inside the mode object, so later changes are still sent.
 */
#include "services/window_mode.h"

#include "platform/host_api.h"

#include <gtest/gtest.h>

namespace {

class RecordingChannel final : public MethodChannel
{
public:
    ChannelReply invoke(const QString &method, const QVariant &argument) override
    {
        // Recorded before the throw, so that failed calls are counted too.
        calls.emplace_back(method, argument);
        if (throws) {
            throw std::runtime_error("channel gone");
        }
        return reply;
    }

    std::vector<std::pair<QString, QVariant>> calls;
    ChannelReply reply = ChannelReply::ok();
    bool throws = false;
};

} // namespace

TEST(WindowMode, sendsOnlyWhenTheWantedModeChanges)
{
    RecordingChannel channel;
    WindowMode mode(&channel);
    mode.set(false);
    EXPECT_TRUE(channel.calls.empty());
    mode.set(true);
    mode.set(true);
    ASSERT_EQ(channel.calls.size(), 1u);
    EXPECT_EQ(channel.calls[0].first, QStringLiteral("setFullScreen"));
    // The type is checked apart from the value because toBool would also convert a number or a
    // string.
    EXPECT_EQ(channel.calls[0].second.typeId(), QMetaType::Bool);
    EXPECT_TRUE(channel.calls[0].second.toBool());
    mode.set(false);
    EXPECT_EQ(channel.calls.size(), 2u);
    EXPECT_FALSE(channel.calls[1].second.toBool());
}

TEST(WindowMode, aRefusingHostDoesNotStopLaterChanges)
{
    struct Row
    {
        const char *name;
        ChannelReply reply;
        bool throws;
    };
    const Row rows[] = {
        {"bad_args", ChannelReply::error(QStringLiteral("bad_args"), QStringLiteral("x")), false},
        {"not implemented", ChannelReply::notImplemented(), false},
        {"no channel at all", ChannelReply::ok(), true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        RecordingChannel channel;
        channel.reply = row.reply;
        channel.throws = row.throws;
        WindowMode mode(&channel);
        mode.set(true);
        mode.set(true);
        mode.set(false);
        // The repeated true is not sent again even though the first was refused: true and then
        // false make two calls.
        EXPECT_EQ(channel.calls.size(), 2u);
    }
    // Without a channel, both changes must simply return.
    WindowMode withoutChannel(nullptr);
    withoutChannel.set(true);
    withoutChannel.set(false);
}
