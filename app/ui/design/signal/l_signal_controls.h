#pragma once

#include "ui/design/buttons/l_tap.h"
#include "ui/design/signal/l_signal.h"
#include "ui/design/tokens/l_text_label.h"

#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QScrollArea;
class QVariantAnimation;

// An on/off switch that shows the value it is given; a tap asks for the opposite. Without a
// change action it is drawn at 50 % and ignores taps.
class SSwitch final : public LTapSurface
{
    Q_OBJECT

public:
    SSwitch(bool value, std::function<void(bool)> onChanged, QWidget *parent = nullptr);

    // Shows the value the screen now holds; the knob slides to it over 120 ms.
    void setValue(bool value);
    bool value() const { return _value; }
    // 0 with the knob at the left end, 1 at the right.
    qreal knobPosition() const { return _position; }

    QSize sizeHint() const override { return {44, 26}; }

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent *event) override;

private:
    bool _value;
    std::function<void(bool)> _onChanged;
    qreal _position;
    QVariantAnimation *_slide;
};

// One option of a segmented control.
struct SSegOption
{
    QVariant value{};
    QString label{};
    std::optional<QString> count{};
    QString key{};
};

// A compact segmented control; the selected option does nothing when tapped, the others report
// their value.
class SSeg final : public QWidget
{
    Q_OBJECT

public:
    SSeg(QList<SSegOption> options, QVariant selected, std::function<void(const QVariant &)> onChanged,
         QWidget *parent = nullptr);

    void setOptions(QList<SSegOption> options, QVariant selected);
    const QVariant &selected() const { return _selected; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void rebuild();
    int controlHeight() const;

    QList<SSegOption> _options;
    QVariant _selected;
    std::function<void(const QVariant &)> _onChanged;
    QScrollArea *_scroll;
    QWidget *_row = nullptr;
};

// The quantity stepper: minus, the quantity, plus. A button without its action ignores taps.
struct SStepperSpec
{
    QString text{};
    std::function<void()> onMinus{};
    std::function<void()> onPlus{};
    std::optional<qreal> height{};
    std::optional<qreal> buttonWidth{};
    qreal textWidth = 26;
    QString minusKey{};
    QString plusKey{};
};

class SStepper final : public QWidget
{
    Q_OBJECT

public:
    explicit SStepper(SStepperSpec spec, QWidget *parent = nullptr);

    qreal stepperHeight() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    qreal buttonWidth() const;
    qreal quantityWidth() const;

    SStepperSpec _spec;
    LTapSurface *_minus;
    LTapSurface *_plus;
    // The quantity is measured once and laid out once per size: a long cart repaints many steppers.
    mutable std::optional<qreal> _naturalWidth;
    std::optional<LPlacedText> _placed;
    QRectF _placedIn;
};
