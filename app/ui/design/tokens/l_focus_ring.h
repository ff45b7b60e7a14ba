#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Shows where the keyboard focus is: while a control that can be pressed (a button, tile, chip,
// row or link) holds the focus that the keyboard gave it, a ring in the accent colour stands on
// its edge, also once the window takes the keyboard back. A click or a tap leaves no ring, and text
// fields draw their own focused border.
// One watcher serves the whole application; start-up makes it once.
class LFocusRing final : public QObject
{
    Q_OBJECT

public:
    explicit LFocusRing(QObject *parent = nullptr);
    ~LFocusRing() override;

    // The ring follows the control's own corners: controls rounder or squarer than the design
    // system's common radius say theirs.
    static void setRadius(QWidget *control, qreal radius);
    // The ring stands that far inside the control's edge, for a control that draws a margin of its
    // own around what it shows: a ring on the outer edge is cut wherever that margin hangs outside
    // the control's parent.
    static void setInset(QWidget *control, int inset);
    // A control pressed by Enter or Space that is not a button takes the ring as a button does.
    static void setPressable(QWidget *control);
    // Whether the ring stands on the control now.
    static bool isShownOn(const QWidget *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showOn(QWidget *control);
    void hide();

    QPointer<QWidget> _owner;
    QPointer<QWidget> _ring;
    // The control a click or a tap last gave the focus to.
    QPointer<QWidget> _clicked;
};
