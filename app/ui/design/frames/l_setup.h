#pragma once

#include "ui/design/buttons/l_tap.h"

#include <QWidget>

#include <optional>

class QScrollArea;

// True when the window is at least 900 wide, under 1000 tall and wider than tall.
bool lSetupLandscape(const QWidget *place);

// The brand lockup at a width, in its dark-on-light version.
class LSetupLogo final : public QWidget
{
    Q_OBJECT

public:
    explicit LSetupLogo(qreal width, QWidget *parent = nullptr);
    static qreal heightFor(qreal width);
};

// The full-screen frame of the steps before selling: logo and content side by side on a
// landscape window, one above the other otherwise.
struct LSetupFrameSpec
{
    QWidget *content = nullptr;
    qreal portraitLogoWidth = 160;
    qreal portraitGap = 20;
    qreal portraitOuter = 34;
};

class LSetupFrame final : public QWidget
{
    Q_OBJECT

public:
    explicit LSetupFrame(LSetupFrameSpec spec, QWidget *parent = nullptr);

    bool isLandscape() const { return _landscape; }
    QScrollArea *scroller() const { return _scroll; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    LSetupFrameSpec _spec;
    bool _landscape = false;
    bool _built = false;
    QWidget *_body = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_portraitColumn = nullptr;
};

struct LSetupTitleSpec
{
    QString title{};
    QString subtitle{};
    qreal titleSize = 26;
    qreal gap = 6;
    qreal subtitleSize = 14.5;
    std::optional<qreal> subtitleLineHeight{};
};

class LSetupTitle final : public QWidget
{
    Q_OBJECT

public:
    explicit LSetupTitle(const LSetupTitleSpec &spec, QWidget *parent = nullptr);
};

// A column of the full width with a fixed gap between its children.
class LStack final : public QWidget
{
    Q_OBJECT

public:
    LStack(const QList<QWidget *> &children, qreal gap, QWidget *parent = nullptr);
};

// A grid of equal cells: the column count on windows 600 wide or more, one column below. Every
// cell of a row takes the height of the row's tallest.
class LGrid final : public QWidget
{
    Q_OBJECT

public:
    LGrid(const QList<QWidget *> &children, qreal gap, int columns = 2, QWidget *parent = nullptr);

    int columnCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int arrange(int width, bool apply) const;

    QList<QWidget *> _children;
    qreal _gap;
    int _columns;
};

// A selectable card. A tap anywhere on it reports; the owner flips selected.
class LChoiceCard final : public LTapSurface
{
    Q_OBJECT

public:
    LChoiceCard(bool selected, QWidget *content, std::function<void()> onTap = {}, QWidget *parent = nullptr);

    bool isSelectedCard() const { return _selected; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _selected;
};
