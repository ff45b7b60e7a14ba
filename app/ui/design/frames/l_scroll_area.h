#pragma once

#include <QScrollArea>

// The design's scroll area. It draws no focus ring, so it is never a Tab stop: Tab goes straight
// to the controls it holds, and the view follows the focus to them. A stop that shows nothing
// makes a cashier's first Tab look lost.
class LScrollArea final : public QScrollArea
{
public:
    explicit LScrollArea(QWidget *parent = nullptr)
        : QScrollArea(parent)
    {
        setFocusPolicy(Qt::NoFocus);
    }

    // Holds `content` over whatever the page paints behind it, frameless. Done with the widgets'
    // own fill rather than a style sheet: a style sheet on an ancestor hands every field inside to
    // Qt's style-sheet style, which paints the field's text box white over the field's own fill.
    void holdSeeThrough(QWidget *content)
    {
        setFrameShape(QFrame::NoFrame);
        setWidget(content);
        viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(false);
    }
};
