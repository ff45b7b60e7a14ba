#include "ui/design/tokens/l_scroll_bar_style.h"

#include "design_fixture.h"
#include "support/design_scroll_bars.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/tokens/l_text_label.h"

#include <QScrollArea>
#include <QVBoxLayout>

using LScrollBars = DesignFixture;

// Every scrolling place gets the design's bars from the theme alone, without asking: a plain
// scroll area either way, and one under a style sheet of its own.
TEST_F(LScrollBars, aPlainScrollAreaScrollsWithTheDesignsBarsBothWays)
{
    const ThemeApplied theme;
    QWidget *window = makeWindow({320, 260});
    auto *column = new QVBoxLayout(window);
    auto *scroll = new QScrollArea;
    auto *content = new QWidget;
    content->setFixedSize(900, 1400);
    scroll->setWidget(content);
    column->addWidget(scroll);
    settle();

    SCOPED_TRACE("plain");
    expectDesignScrollBar(scroll->verticalScrollBar());
    expectDesignScrollBar(scroll->horizontalScrollBar());
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    settle();
    SCOPED_TRACE("under a style sheet");
    expectDesignScrollBar(scroll->verticalScrollBar());
    window->grab().save(QStringLiteral("/tmp/design-scroll-bars.png"));
}

// A dialog whose body is taller than the window scrolls with the same bar.
TEST_F(LScrollBars, aDialogTallerThanTheWindowScrollsWithTheDesignsBar)
{
    const ThemeApplied theme;
    QWidget *window = makeWindow({800, 600});
    QList<QWidget *> body;
    for (int line = 0; line < 30; ++line) {
        body << new LTextLabel(QStringLiteral("Renglón %1 del cuerpo del diálogo").arg(line + 1),
                               {.size = 14});
    }
    showLDialog(window, [&body](LRoute &) {
        return new LDialog(
            {.key = QStringLiteral("largo"), .title = QStringLiteral("Diálogo largo"), .body = body});
    });
    settle();
    QScrollBar *bar = nullptr;
    for (QScrollBar *found : window->findChildren<QScrollBar *>()) {
        if (found->isVisible() && found->orientation() == Qt::Vertical) {
            bar = found;
        }
    }
    expectDesignScrollBar(bar);
    window->grab().save(QStringLiteral("/tmp/design-scroll-bars-dialog.png"));
}
