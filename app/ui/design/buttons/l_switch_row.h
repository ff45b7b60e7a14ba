#pragma once

#include "ui/design/tokens/l_tokens.h"
#include "ui/line_icon/line_icon.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

class QVariantAnimation;
class LTextLabel;

// The on/off controls never change their own value: a tap calls the change action with the
// negation of the value they were given, and the screen hands them the new value.
using LFlagAction = std::function<void(bool)>;

// A base for controls that show a given flag and report taps: accessible as checkable, but a
// click never flips the shown state.
class LFlagControl : public QAbstractButton
{
    Q_OBJECT

public:
    explicit LFlagControl(QWidget *parent);

    bool value() const { return _value; }

protected:
    void setFlag(bool value, LFlagAction onChanged);
    void nextCheckState() override {}
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool _value = false;
    LFlagAction _onChanged;
};

struct LCheckSpec
{
    QString key{};
    bool value = false;
    LFlagAction onChanged{};
    bool mixed = false;
};

// An 18 × 18 check box; without a change action it is only a picture.
class LCheck final : public LFlagControl
{
    Q_OBJECT

public:
    explicit LCheck(LCheckSpec spec, QWidget *parent = nullptr);
    void setSpec(LCheckSpec spec);

    // Draws a check of the given state with its top left at origin.
    static void paint(QPainter &painter, QPointF origin, bool value, bool mixed);

    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LCheckSpec _spec;
};

struct LToggleSpec
{
    QString key{};
    bool value = false;
    LFlagAction onChanged{};
};

// A small sliding switch; its knob slides and its track changes colour over 140 ms.
class LToggle final : public LFlagControl
{
    Q_OBJECT

public:
    explicit LToggle(LToggleSpec spec, QWidget *parent = nullptr);
    void setSpec(LToggleSpec spec);
    // Where the knob is: 0 at the left end, 1 at the right.
    qreal knobPosition() const { return _position; }

    QSize sizeHint() const override { return {40, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LToggleSpec _spec;
    qreal _position = 0;
    QVariantAnimation *_slide;
};

struct LSwitchRowSpec
{
    QString key{};
    QString title{};
    std::optional<QString> subtitle{};
    bool value = false;
    LFlagAction onChanged{};
    std::optional<QString> keyHint{};
    LIconRef icon{};
    std::optional<QString> tooltip{};
    bool mixed = false;
};

// A whole tappable setting row: check, title, explanation and key hint. Without a change action
// it takes no taps and is drawn at 55 % opacity.
class LSwitchRow final : public LFlagControl
{
    Q_OBJECT

public:
    explicit LSwitchRow(LSwitchRowSpec spec, QWidget *parent = nullptr);
    void setSpec(LSwitchRowSpec spec);
    const LSwitchRowSpec &spec() const { return _spec; }
    qreal drawnOpacity() const { return _spec.onChanged ? 1.0 : 0.55; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal textWidth(qreal width) const;
    qreal leadingWidth() const;
    qreal trailingWidth() const;
    LSwitchRowSpec _spec;
};

struct LSettingRowSpec
{
    QString key{};
    QString title{};
    std::optional<QString> description{};
    QWidget *control = nullptr;
    bool noSeparator = false;
};

// A setting's label beside its input when given 560 or more, above it otherwise.
class LSettingRow final : public QWidget
{
    Q_OBJECT

public:
    explicit LSettingRow(LSettingRowSpec spec, QWidget *parent = nullptr);
    bool isSideBySide() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int labelHeight(int width) const;
    int controlHeight(int width) const;
    LSettingRowSpec _spec;
    LTextLabel *_title;
    LTextLabel *_description = nullptr;
};
