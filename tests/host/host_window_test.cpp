#include "host_window.h"

#include <QApplication>
#include <QLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// Leaves full screen as it goes, the way the register does when its window closes while selling.
class LeavingContent final : public QWidget
{
public:
    LeavingContent(QWidget *parent, WindowChannel &channel, std::optional<ChannelReply::Kind> &answer)
        : QWidget(parent)
        , _channel(channel)
        , _answer(answer)
    {
    }
    ~LeavingContent() override { _answer = _channel.invoke(QStringLiteral("setFullScreen"), false).kind; }

private:
    WindowChannel &_channel;
    std::optional<ChannelReply::Kind> &_answer;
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
    std::optional<ChannelReply::Kind> answer;
    new LeavingContent(window.get(), channel, answer);

    window->close();
    window.reset();
    EXPECT_EQ(answer, ChannelReply::Kind::success) << "the window was still there to answer";
}

TEST(HostWindow, contentThatAsksForMoreThanTheWindowDoesNotGrowIt)
{
    HostWindow window;
    window.setGeometry(0, 0, 800, 600);
    window.show();
    QApplication::processEvents();
    // The application's root, whose page asks for 912 × 700 (the settings did on a small screen).
    auto *content = new QWidget;
    auto *inside = new QVBoxLayout(content);
    auto *page = new QWidget;
    page->setMinimumSize(912, 700);
    inside->addWidget(page);
    window.layout()->addWidget(content);
    QApplication::processEvents();
    EXPECT_EQ(window.size(), QSize(800, 600));
    EXPECT_EQ(content->size(), QSize(800, 600)) << "the content takes the window it is given";
}
