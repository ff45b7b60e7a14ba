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
};
