#include "host_window.h"

#include <QApplication>
#include <QLayout>
#include <QScreen>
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

// The start-up screens come before the register takes the whole screen, in the window as it opens.
// Where no window manager runs (a small box that runs only the register) the wish to be maximised
// reaches nobody, and the window stayed where it was first placed: 1280 × 720 at 10, 10 on a
// 1280 × 800 screen. The place the window keeps as a normal window is the screen's free area.
TEST(HostWindow, opensOverTheWholeFreeAreaOfItsScreenEvenWhereNobodyMaximisesIt)
{
    HostWindow window;
    ASSERT_NE(window.screen(), nullptr);
    const QRect area = window.screen()->availableGeometry();
    window.setGeometry(area.x() + 10, area.y() + 10, area.width() - 100, area.height() - 80);
    window.openMaximized();
    QApplication::processEvents();
    const QRect normal = window.normalGeometry();
    EXPECT_EQ(normal, area) << "where it stands when nobody maximises it: " << normal.x() << "," << normal.y()
                            << " " << normal.width() << "x" << normal.height();
}
