#pragma once

#include "ui/design/buttons/l_choice_chips.h"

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
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    QString _code;
};
