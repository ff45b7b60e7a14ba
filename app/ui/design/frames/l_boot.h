#pragma once

#include "ui/design/buttons/l_button_base.h"
#include "ui/design/tokens/l_tokens.h"

#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class QScrollArea;
class QHBoxLayout;

// True when the window is at least 1000 wide: the whole window's width, not the control's.
bool lBootWide(const QWidget *place);

// The version line of a boot page: the given version text; else "Versión " and the program's
// version when it is known; else none.
std::optional<QString> bootVersionLine(const std::optional<QString> &versionText,
                                       const std::optional<QString> &bootVersionText);

enum class LBootButtonTone { plain, primary, charge, link };

struct LBootButtonColours
{
    QColor fill;
    QColor label;
    QColor border;
    QColor keyHint;
};

LBootButtonColours bootButtonColours(LBootButtonTone tone);

// Monospace text on one line.
class LCodeText final : public QWidget
{
    Q_OBJECT

public:
    LCodeText(const QString &text, const QColor &colour, qreal size, int weight, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    LTextStyle _style;
};

struct LBootButtonSpec
{
    QString key{};
    QString label{};
    std::function<void()> onPressed{};
    LBootButtonTone tone = LBootButtonTone::plain;
    std::optional<QString> keyHint{};
    QString icon{};
    qreal height = 40;
    qreal minWidth = 0;
};

// The button of boot pages. Without a press action it is drawn at 40 % and takes neither taps
// nor focus.
class LBootButton final : public LButtonBase
{
    Q_OBJECT

public:
    explicit LBootButton(LBootButtonSpec spec, QWidget *parent = nullptr);
    void setSpec(LBootButtonSpec spec);
    const LBootButtonSpec &spec() const { return _spec; }
    qreal sidePadding() const;
    qreal iconGap() const;
    qreal labelSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    std::pair<QColor, QColor> targetColours() const override;
    void paintEvent(QPaintEvent *event) override;

private:
    LButtonContent content() const;
    LBootButtonSpec _spec;
};

// Eyebrow, title and explanation at the head of a boot page.
class LBootHeading final : public QWidget
{
    Q_OBJECT

public:
    LBootHeading(const std::optional<QString> &eyebrow, const QString &title, const QString &body,
                 QWidget *parent = nullptr);
};

struct LBootStep
{
    QString icon{};
    QString label{};
};

// The wizard's steps in the dark side panel; the current one highlighted, earlier ones ticked.
class LBootSteps final : public QWidget
{
    Q_OBJECT

public:
    LBootSteps(const QList<LBootStep> &steps, int current, const QString &title, QWidget *parent = nullptr);
};

struct LBootFooterSpec
{
    std::function<void()> onBack{};
    std::function<void()> onNext{};
    int stepCount = 7;
    int currentStep = 0;
    QString nextLabel{};
    bool final = false;
    QString nextKey{};
};

// Back and next buttons, with the steps' progress between them when there is room. The two buttons
// stand from the start and stay the same controls whatever the width: the one that holds the
// keyboard keeps it as the footer learns its width, and a page drawn anew finds its namesake.
class LBootFooter final : public QWidget
{
    Q_OBJECT

public:
    explicit LBootFooter(LBootFooterSpec spec, QWidget *parent = nullptr);
    bool showsProgress() const { return _showsProgress; }
    bool isWide() const { return _wide; }
    int innerWidth() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    LBootFooterSpec _spec;
    LBootButton *_back;
    LBootButton *_next;
    bool _built = false;
    bool _wide = false;
    bool _showsProgress = false;
    bool _roomy = false;
};

struct LBootOptionSpec
{
    QString key{};
    QString title{};
    std::optional<QString> subtitle{};
    QString icon{};
    std::optional<QString> code{};
    bool selected = false;
    bool circularMark = true;
    std::function<void()> onTap{};
    int subtitleLines = 1;
};

// A selectable option card, 76 high; a selected card wears a 3 px halo, drawn inside the control's
// margin of 3 on every side.
class LBootOption final : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int haloMargin = 3;

    explicit LBootOption(LBootOptionSpec spec, QWidget *parent = nullptr);
    void setSpec(LBootOptionSpec spec);
    QRectF cardRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void nextCheckState() override {}

private:
    LBootOptionSpec _spec;
};

// Options in rows: the column count when given 520 or more, one column below.
class LBootGrid final : public QWidget
{
    Q_OBJECT

public:
    LBootGrid(const QList<QWidget *> &children, int columns, qreal spacing = 10, QWidget *parent = nullptr);
    int columnsFor(int width) const;
    qreal cellWidth(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The card an arrow key leads to from `card` as the cards stand, or none when the arrow leaves
    // the grid; a short last row is reached from every column above it.
    QWidget *neighbour(const QWidget *card, int key) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int place(int width, bool apply);
    QList<QWidget *> _children;
    int _columns;
    qreal _spacing;
};

// An information line in a grey box.
class LBootHint final : public QWidget
{
    Q_OBJECT

public:
    LBootHint(const QString &text, LTone tone = LTone::neutral, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
};

class LBootGroupLabel final : public QWidget
{
    Q_OBJECT

public:
    explicit LBootGroupLabel(const QString &text, QWidget *parent = nullptr);
};

struct LBootFrameSpec
{
    QList<QWidget *> sideItems{};
    QWidget *sideBottom = nullptr;
    QWidget *content = nullptr;
    QWidget *footer = nullptr;
    QString phoneTitle{};
    std::optional<QString> versionText{};
    // The program's version, handed down from the application's entry.
    std::optional<QString> bootVersionText{};
    qreal contentWidth = 520;
    std::function<bool(QKeyEvent *)> keyHandler{};
    QWidget *focusTarget = nullptr;
};

// The full-window page between start-up and selling: a dark side panel beside the content on a
// wide window, a dark top bar above it on a narrow one.
class LBootFrame final : public QWidget
{
    Q_OBJECT

public:
    explicit LBootFrame(LBootFrameSpec spec, QWidget *parent = nullptr);
    bool isWide() const { return _wide; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    // Tab reads the page in the order its layouts place the controls: a screen that redraws part of
    // itself (the opening's quick amounts, redrawn as the float is typed) makes those controls anew,
    // and they join the end of the window's focus chain.
    bool focusNextPrevChild(bool next) override;

private:
    // Holds the given controls aside while the frame's own parts are rebuilt around them.
    void parkGivenControls();
    void rebuild();
    // The scrolled page: the content, then on a narrow window the foot block and the version line.
    QWidget *buildContentArea(QWidget *foot, QWidget *version);
    QWidget *buildVersionLine(qreal size, QRgb colour, int side, int below);
    LBootFrameSpec _spec;
    bool _built = false;
    bool _wide = false;
    bool _focused = false;
};
