#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>

class QWidget;

// Tells a control when the size of the window it stands in changes, for the controls whose look
// follows the window rather than the space they are given. It follows the control into another
// window when it is moved.
class LWindowWatch final : public QObject
{
    Q_OBJECT

public:
    LWindowWatch(QWidget *owner, std::function<void()> onWindowResized);

    QSize windowSize() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();

    QWidget *_owner;
    QPointer<QWidget> _window;
    QSize _last;
    std::function<void()> _onWindowResized;
};

// The width of the window a control stands in: the screen width every breakpoint of the
// design system reads.
int lWindowWidth(const QWidget *control);
