#pragma once

#include "ui/design/buttons/l_choice_chips.h"

#include <optional>

// One chip of the cash amounts: the amount with its currency code in small type, or a plain word.
// Selected it is dark with white figures; disabled it is drawn faded and ignores taps.
class CashChip final : public LChoiceFace
{
    Q_OBJECT

public:
    // Without `onTap` the chip is disabled.
    CashChip(const QString &key, const QString &text, const QString &code, bool selected,
             std::function<void()> onTap, QWidget *parent = nullptr);

    QString text() const { return _text; }
    // Shows another amount on the same chip; its tap stays with the amount it was made for unless
    // `onTap` is given.
    void showAmount(const QString &key, const QString &text, bool selected,
                    std::optional<std::function<void()>> onTap);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal amountWidth() const;
    qreal codeWidth() const;

    QString _text;
    QString _code;
    // Measured once per text: the chips are drawn again with every total.
    mutable std::optional<qreal> _amountWidth;
    mutable std::optional<qreal> _codeWidth;
};
