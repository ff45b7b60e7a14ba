#include "host_window.h"

#include <QApplication>

#include <gtest/gtest.h>
#include <memory>

namespace {

// Leaves full screen as it goes, the way the register does when its window closes while selling.
class LeavingContent final : public QWidget
{
public:
    LeavingContent(QWidget *parent, WindowChannel &channel)
        : QWidget(parent)
        , _channel(channel)
    {
    }
    ~LeavingContent() override { _channel.invoke(QStringLiteral("setFullScreen"), false); }

private:
    WindowChannel &_channel;
};

} // namespace

TEST(HostWindow, contentThatLeavesFullScreenAsItGoesFindsTheWindowWhole)
{
    auto window = std::make_unique<HostWindow>();
    WindowChannel channel(*window);
    window->show();
    QApplication::processEvents();
    ASSERT_EQ(channel.invoke(QStringLiteral("setFullScreen"), true).kind, ChannelReply::Kind::success);
    ASSERT_TRUE(channel.isFullScreen());
    new LeavingContent(window.get(), channel);

    window.reset();
    EXPECT_FALSE(channel.isFullScreen());
}
