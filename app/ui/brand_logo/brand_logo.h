#pragma once

#include <QWidget>

// The square brand symbol, at a size and an opacity.
class BrandMark final : public QWidget
{
    Q_OBJECT

public:
    BrandMark(qreal size, qreal opacity = 1.0, QWidget *parent = nullptr);

    qreal markOpacity() const { return _opacity; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal _size;
    qreal _opacity;
};

// The wide logo, symbol and name, dark on light or light on dark; its width follows its height
// in the logo's own proportions (2599 : 573).
class BrandLockup final : public QWidget
{
    Q_OBJECT

public:
    BrandLockup(qreal height, bool onDark, QWidget *parent = nullptr);

    // The height that gives a lockup of the width.
    static qreal heightForLockupWidth(qreal width);
    static qreal widthForLockupHeight(qreal height);
    QString assetPath() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal _height;
    bool _onDark;
};
