#pragma once

#include <QAbstractButton>

#include <functional>

// A tappable surface that draws itself: a tap runs its action; without an action it is disabled
// and ignores taps. Whether it takes keyboard focus is the control's choice.
class LTapSurface : public QAbstractButton
{
    Q_OBJECT

public:
    explicit LTapSurface(QWidget *parent = nullptr);

    void setAction(std::function<void()> action);
    // A surface that holds other controls stays enabled without an action, so that its children
    // keep working; it only ignores taps on itself.
    void setDisablesWithoutAction(bool disables);
    bool hasAction() const { return bool(_action); }
    bool isHovered() const { return _hovered; }

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *) override {}

private:
    std::function<void()> _action;
    bool _hovered = false;
    bool _disablesWithoutAction = true;
};
