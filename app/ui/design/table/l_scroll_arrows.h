#pragma once

#include <QWidget>

class QScrollArea;
class QVariantAnimation;
class QGraphicsOpacityEffect;
class LTapSurface;

// Lets a row wider than its place scroll sideways: the edge on a side with more content fades
// out and carries an arrow that scrolls one step that way.
class LArrowScroll final : public QWidget
{
    Q_OBJECT

public:
    LArrowScroll(QWidget *child, qreal step, const QString &keyPrefix, QWidget *parent = nullptr);

    bool canLeft() const { return _canLeft; }
    bool canRight() const { return _canRight; }
    int offset() const;
    int maxOffset() const;
    // The slide to the next stop, so a test can run it to its end.
    QVariantAnimation *slide() const { return _slide; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshEdges();
    void go(int direction);
    void reveal(QWidget *target);
    void placeArrows();
    void applyFade();

    QWidget *_child;
    qreal _step;
    QScrollArea *_scroll;
    LTapSurface *_left;
    LTapSurface *_right;
    QVariantAnimation *_slide;
    QGraphicsOpacityEffect *_fade;
    bool _canLeft = false;
    bool _canRight = false;
};
