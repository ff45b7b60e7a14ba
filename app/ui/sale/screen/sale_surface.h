#pragma once

#include "ui/design/buttons/l_tap.h"
#include "ui/design/tokens/l_text_label.h"

#include <QColor>
#include <QWidget>

// A plain box in one of the design system's fills, with an optional rule at its top or bottom.
class SaleSurface final : public LTapSurface
{
    Q_OBJECT

public:
    enum class Rule { none, top, bottom, left };

    explicit SaleSurface(QRgb fill, Rule rule = Rule::none, qreal radius = 0, QWidget *parent = nullptr);
    void setBorder(QRgb colour) { _border = colour; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRgb _fill;
    Rule _rule;
    qreal _radius;
    std::optional<QRgb> _border;
};

// A design-system text of one line (cut with an ellipsis) or wrapped when lines is 0. Synced
// texts (names, notes) go through here: they are drawn as plain text, never read as markup.
LTextLabel *saleText(const QString &text, qreal size, int weight, QRgb colour, int lines = 1);

// Takes a replaced part off the screen at once and deletes it once the event that replaced it is
// over: the part may be the very control whose tap caused the redraw.
void retireWidget(QWidget *part);
