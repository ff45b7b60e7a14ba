#pragma once

#include "ui/design/buttons/l_tap.h"

#include <optional>

// A list row: leading part, title and subtitle, trailing part, and a bottom divider. With a tap
// action it is tappable and takes focus; without one it takes neither. Up and Down move the focus
// to the tappable row above or below it in the same list.
struct LRowSpec
{
    QString key{};
    QString title{};
    std::optional<QString> subtitle{};
    QWidget *leading = nullptr;
    QWidget *trailing = nullptr;
    std::function<void()> onTap{};
    bool divider = true;
    qreal verticalInset = 12;
    // Space between the texts and the row's sides, inside the hover and focus highlight.
    qreal horizontalInset = 0;
    bool highlighted = false;
};

class LRow final : public LTapSurface
{
    Q_OBJECT

public:
    explicit LRow(LRowSpec spec, QWidget *parent = nullptr);

    QColor background() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    LRowSpec _spec;
};
