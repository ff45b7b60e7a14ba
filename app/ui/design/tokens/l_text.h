#pragma once

#include "ui/design/tokens/l_text_label.h"

#include <QWidget>

class QTimer;

// The style of the primary currency's code after an amount: the mono face at 55 % of the text's
// size, at least 9 px.
LTextStyle currencyCodeStyle(qreal textSize);

// A money figure; an amount with a dollar sign and no code of its own is followed by the primary
// currency's code, set small. Anything else (a dash for no value) is shown alone and may wrap.
struct LAmountSpec
{
    QString text{};
    qreal size = 14;
    QColor colour = QColor::fromRgba(LPalette::ink);
    int weight = 800;
    QString primaryCode{};
};

class LAmount final : public QWidget
{
    Q_OBJECT

public:
    explicit LAmount(LAmountSpec spec, QWidget *parent = nullptr);

    // True when the currency code follows the text.
    bool showsCode() const { return _withCode; }
    LTextStyle style() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return !_withCode; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LAmountSpec _spec;
    bool _withCode;
};

// The empty state of a list: an icon tile, what is missing and what to do about it.
class LEmpty final : public QWidget
{
    Q_OBJECT

public:
    LEmpty(const QString &icon, const QString &title, const std::optional<QString> &text = std::nullopt,
           QWidget *parent = nullptr);
};

// One line of text; when it does not fit it ends in an ellipsis and its whole text shows in a
// tooltip after the pointer rests 300 ms on it.
class LText final : public QWidget
{
    Q_OBJECT

public:
    LText(const QString &text, const LTextStyle &style, QWidget *parent = nullptr);

    const QString &text() const { return _text; }
    // True when the text does not fit in the width it has.
    bool isCut() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString _text;
    LTextStyle _style;
    QTimer *_wait;
};
