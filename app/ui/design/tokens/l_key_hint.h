#pragma once

#include "ui/design/tokens/l_text_label.h"

#include <optional>

// The look of a key hint: the mono face at 11, weight 600, line height 1.0; grey without a colour,
// else the given colour at 75 %, so on a button it reads as a quieter part of the label.
LTextStyle keyHintStyle(const std::optional<QColor> &colour = std::nullopt);

// Shows the key that triggers the action beside it ("Esc", "Enter", "F12", a digit), unchanged
// and on one line.
class LKeyHint final : public QWidget
{
    Q_OBJECT

public:
    explicit LKeyHint(const QString &keyText, const std::optional<QColor> &colour = std::nullopt,
                      QWidget *parent = nullptr);

    const QString &keyText() const { return _keyText; }
    QColor textColour() const { return _style.colour; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _keyText;
    LTextStyle _style;
};
