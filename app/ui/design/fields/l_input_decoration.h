#pragma once

#include "ui/design/tokens/l_text_label.h"

#include <QMargins>
#include <QWidget>

#include <optional>

class QLineEdit;

// What a screen asks of an input's decoration.
struct LInputDecorationSpec
{
    std::optional<QString> label{};
    std::optional<QString> hint{};
    std::optional<QString> helperText{};
    std::optional<QString> errorText{};
    QString icon{};
    QWidget *prefixIcon = nullptr;
    std::optional<QString> prefixText{};
    std::optional<QString> suffixText{};
    std::optional<QMarginsF> contentPadding{};
    bool bare = false;
};

// The decoration resolved to its look: the framed variant fills and outlines the input, the
// frameless one keeps only the hint.
struct LInputDecoration
{
    LInputDecorationSpec spec{};
    LTextStyle labelStyle{};
    LTextStyle floatingLabelStyle{};
    LTextStyle hintStyle{};
    LTextStyle helperStyle{};
    LTextStyle errorStyle{};
    LTextStyle prefixStyle{};
    LTextStyle suffixStyle{};
    int helperMaxLines = 0;
    QMarginsF padding{};
    bool filled = true;
    bool outlined = true;
    bool labelInside = true;
    qreal startIconSize = 18;
    qreal startIconStroke = 2.0;
    qreal startIconLeft = 0;
    qreal startIconGap = 0;
    // A box of exactly this height with the text centred in it, in place of the vertical padding.
    std::optional<qreal> boxHeight{};

    bool hasError() const { return spec.errorText.has_value(); }
    // The fill by state, first match wins: focused, showing an error, otherwise.
    QColor fill(bool focused) const;
    // The outline by state: none unless focused; red when focused with an error.
    std::optional<QColor> outline(bool focused) const;
};

LInputDecoration lInputDecoration(const LInputDecorationSpec &spec);

// An input (a QLineEdit or QPlainTextEdit the screen made) drawn inside a decoration.
class LDecoratedInput final : public QWidget
{
    Q_OBJECT

public:
    LDecoratedInput(QWidget *input, LInputDecoration decoration, QWidget *parent = nullptr);

    void setDecoration(LInputDecoration decoration);
    const LInputDecoration &decoration() const { return _decoration; }
    QWidget *input() const { return _input; }
    bool inputHasFocus() const;
    // The rounded box the input sits in (help and error text stand under it).
    QRectF boxRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool labelFloats() const;
    qreal boxHeight() const;
    qreal inputHeight() const;
    qreal leadingWidth() const;
    qreal trailingWidth() const;
    std::optional<QString> underText() const;
    void placeInput();

    QWidget *_input;
    LInputDecoration _decoration;
};
