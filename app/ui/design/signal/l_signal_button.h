#pragma once

#include "ui/design/buttons/l_tap.h"
#include "ui/design/signal/l_signal.h"
#include "ui/design/tokens/l_text_label.h"

#include <QMarginsF>

#include <optional>

// The signal family's button. Without a label it is a square icon button; without an action it
// is drawn at 45 % and ignores taps.
struct SBtnSpec
{
    QString key{};
    std::optional<QString> label{};
    QString icon{};
    std::function<void()> onPressed{};
    SBtnTone tone = SBtnTone::neutral;
    std::optional<QString> keyHint{};
    std::optional<qreal> height{};
    bool expand = false;
    qreal fontSize = 13.5;
    std::optional<QMarginsF> padding{};
    std::optional<QString> tooltip{};
};

class SBtn final : public LTapSurface
{
    Q_OBJECT

public:
    explicit SBtn(SBtnSpec spec, QWidget *parent = nullptr);
    void setSpec(SBtnSpec spec);
    const SBtnSpec &spec() const { return _spec; }

    qreal buttonHeight() const;
    // True when the key hint is drawn (desk screens only).
    bool showsKeyHint() const;
    qreal drawnOpacity() const { return hasAction() ? 1.0 : 0.45; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QMarginsF padding() const;
    LTextStyle labelStyle() const;
    qreal labelWidth() const;
    qreal contentWidth(bool withIcon = true) const;

    SBtnSpec _spec;
    // Measuring the label shapes its text: it is measured once per label and look, and laid out once per
    // place it is drawn in, as a repaint of a screen full of buttons asked for it again each time.
    mutable std::optional<qreal> _labelWidth;
    mutable std::optional<LPlacedText> _placedLabel;
    mutable QRectF _placedLabelIn;
};

// The name of a key, quiet beside the action it triggers.
class SKey final : public QWidget
{
    Q_OBJECT

public:
    explicit SKey(const QString &name, QColor colour = QColor::fromRgba(0xFFA5AEBD),
                  QWidget *parent = nullptr);

    static LTextStyle style(const QColor &colour);
    // Draws the key name with its left edge at x, centred on the line at middle.
    static void paint(QPainter &painter, qreal x, qreal middle, const QString &name, const QColor &colour);
    static qreal widthOf(const QString &name);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _name;
    QColor _colour;
};

// A small tinted tag.
class STag final : public QWidget
{
    Q_OBJECT

public:
    STag(const QString &text, STagTone tone, QWidget *parent = nullptr);

    STagTone tone() const { return _tone; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    STagTone _tone;
};
