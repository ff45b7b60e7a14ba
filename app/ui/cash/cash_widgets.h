#pragma once

#include "ui/design/tokens/l_text_label.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLayout;
class QVBoxLayout;

// The text style of the cash screens, in the interface face; numeric styles use tabular figures.
LTextStyle cashText(int weight, QRgb colour, qreal size, bool numeric = false);
// A section caption in capitals.
LTextLabel *cashLabel(const QString &text, QWidget *parent = nullptr, QRgb colour = LPalette::muted);
// A text label keyed for tests, wrapping unless told otherwise.
LTextLabel *cashLine(const QString &text, const LTextStyle &style, const QString &key = {},
                     QWidget *parent = nullptr);

// Removes and deletes every item of a layout (child layouts included).
void clearLayout(QLayout *layout);

// A box that paints a rounded fill (and an optional border) behind a vertical layout.
class CashBox final : public QWidget
{
    Q_OBJECT

public:
    CashBox(QRgb fill, QRgb border, qreal radius = 12, QWidget *parent = nullptr);
    QVBoxLayout *column() const { return _column; }
    void setColours(QRgb fill, QRgb border);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRgb _fill;
    QRgb _border;
    qreal _radius;
    QVBoxLayout *_column;
};

// A row of a lead part and a trailing part that stand side by side when the row holds both at
// their natural widths, else the trailing part goes under the lead across the whole width: a
// narrow row no longer squeezes the lead's texts into a column a few words wide.
class CashSplitLine final : public QWidget
{
    Q_OBJECT

public:
    CashSplitLine(QWidget *lead, QWidget *trail, int spacing, QWidget *parent = nullptr);

    bool isOneLine() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool fitsOneLine(int width) const;
    void place();

    QWidget *_lead;
    QWidget *_trail;
    int _spacing;
};

enum class CashStepLook { current, done, pending, faded };

// One step of a step bar: a round badge (number or tick), a title and a one-line subtitle.
class CashStepChip final : public QAbstractButton
{
    Q_OBJECT

public:
    CashStepChip(const QString &badge, const QString &title, const QString &subtitle, CashStepLook look,
                 std::function<void()> onTap, QWidget *parent = nullptr);

    const QString &subtitle() const { return _subtitle; }
    CashStepLook look() const { return _look; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _badge;
    QString _title;
    QString _subtitle;
    CashStepLook _look;
};
