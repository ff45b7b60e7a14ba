#pragma once

#include "ui/design/tokens/l_scroll_bar_style.h"
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>

#include <gtest/gtest.h>

// The application's theme as the program's entry sets it, for as long as the value lives; the
// style, palette and face the test program had come back afterwards.
class ThemeApplied final
{
public:
    ThemeApplied()
        : _style(QApplication::style()->name())
        , _palette(QApplication::palette())
        , _font(QApplication::font())
    {
        AppTheme::apply();
    }
    ~ThemeApplied()
    {
        QApplication::setStyle(_style);
        QApplication::setPalette(_palette);
        QApplication::setFont(_font);
    }
    ThemeApplied(const ThemeApplied &) = delete;
    ThemeApplied &operator=(const ThemeApplied &) = delete;

private:
    QString _style;
    QPalette _palette;
    QFont _font;
};

// A scroll bar scrolled to its start, as the cashier sees it, is the design's: as thick as the
// design says, its thumb in the design's colour, and past the thumb nothing but the surface behind
// it — no arrow button at its end and no groove drawn by the platform.
inline void expectDesignScrollBar(QScrollBar *bar)
{
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible()) << "no scroll bar on view";
    bar->setValue(bar->minimum());
    const bool horizontal = bar->orientation() == Qt::Horizontal;
    EXPECT_EQ(horizontal ? bar->height() : bar->width(), LScrollBarStyle::thickness);
    const QImage image = bar->grab().toImage();
    const int length = horizontal ? image.width() : image.height();
    const int across = horizontal ? image.height() : image.width();
    const auto at = [&](int along, int side) {
        return horizontal ? image.pixelColor(along, side) : image.pixelColor(side, along);
    };
    const int thumbLength =
        std::max(LScrollBarStyle::shortestThumb,
                 static_cast<int>(qint64(length) * bar->pageStep()
                                  / (qint64(bar->maximum()) - bar->minimum() + bar->pageStep())));
    EXPECT_EQ(at(thumbLength / 2, across / 2).rgb(), LScrollBarStyle::thumbColour().rgb())
        << "the thumb is drawn in the design's colour";
    const QColor behind = at(length - 1, across / 2);
    int differing = 0;
    for (int along = thumbLength + 2; along < length; ++along) {
        for (int side = 0; side < across; ++side) {
            differing += at(along, side) != behind ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0) << "past the thumb the bar draws nothing: no arrow, no groove";
}
