#pragma once

#include "ui/design/tokens/l_text_label.h"
#include "ui/line_icon/line_icon.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

class QVariantAnimation;

// The interaction state a button is drawn in; the toolkit decides it from mouse and focus.
enum class LButtonState { idle, hovered, focused, pressed, disabled };

// The content row of the filled and flat buttons: icon, label and key hint, left to right and only
// as wide as it needs; the label alone shrinks, cut with an ellipsis.
struct LButtonContent
{
    QString label{};
    std::optional<QString> keyHint{};
    LIconRef icon{};
    std::optional<QColor> keyHintColour{};
    QColor iconColour{};
    qreal iconSize = 16;
    qreal iconGap = 8;
    qreal hintGap = 9;

    qreal fixedWidth() const;
    qreal naturalWidth(const LTextStyle &labelStyle) const;
    // Paints the row centred in box.
    void paint(QPainter &painter, const QRectF &box, const LTextStyle &labelStyle) const;
};

// What the family's buttons share: the press action that enables them, activation by Enter as
// well as Space, focus on first show when asked, and the 90 ms change of colours between states.
class LButtonBase : public QAbstractButton
{
    Q_OBJECT

public:
    explicit LButtonBase(QWidget *parent);
    ~LButtonBase() override;

    LButtonState state() const;

protected:
    // Names the button by its key, labels it for the screen and accessibility, and enables it only
    // with a press action.
    void applyIdentity(const QString &key, const QString &label, std::function<void()> action);
    void setPressAction(std::function<void()> action);
    void setAutofocus(bool autofocus) { _autofocus = autofocus; }
    // The fill (overlay included) and the label colour the current state wants.
    virtual std::pair<QColor, QColor> targetColours() const = 0;
    // Called when a state may have changed; animates unless the colours are shown for the first time.
    void refreshColours();
    QColor shownFill() const { return _fill; }
    QColor shownLabel() const { return _label; }

    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    std::function<void()> _pressAction{};
    bool _autofocus = false;
    bool _shown = false;
    bool _hasColours = false;
    QColor _fill;
    QColor _label;
    QColor _fromFill;
    QColor _fromLabel;
    QColor _toFill;
    QColor _toLabel;
    QVariantAnimation *_animation;
};

QColor blendOver(const QColor &base, const QColor &overlay);
// The highlight over a button: base at the hover share when hovered or focused, at the pressed
// share when pressed, none otherwise.
QColor stateOverlay(LButtonState state, const QColor &base, qreal hover, qreal pressed);
