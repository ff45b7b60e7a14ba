#pragma once

#include "domain/cash/currency.h"
#include "ui/design/tokens/l_text_label.h"

#include <QMarginsF>
#include <QWidget>

#include <optional>

// A label and value line of a totals or details list; the first line of a list has no top line.
class SLine final : public QWidget
{
    Q_OBJECT

public:
    SLine(const QString &label, QWidget *value, bool first = false, QWidget *parent = nullptr);
    // A value shown as text in the line's default value style.
    SLine(const QString &label, const QString &value, bool first = false, QWidget *parent = nullptr);

    static LTextStyle valueStyle();
    bool isFirst() const { return _first; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _first;
};

// An amount of money with the currency's code set smaller after the figure. The figure is the
// primary currency's money text; the code is the primary currency's unless another is given.
struct SMoneySpec
{
    qint64 amount = 0;
    Currency primary{};
    std::optional<QString> currency{};
    qreal size = 14;
    int weight = 700;
    std::optional<QColor> colour{};
    std::optional<QColor> codeColour{};
    qreal codeScale = 0.72;
    qreal letterSpacing = 0;
    QString prefix{};
};

class SMoney final : public QWidget
{
    Q_OBJECT

public:
    explicit SMoney(SMoneySpec spec, QWidget *parent = nullptr);

    QString figureText() const;
    QString codeText() const;
    LTextStyle figureStyle() const;
    LTextStyle codeStyle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SMoneySpec _spec;
};

// A bordered panel with its content clipped to the rounded shape.
class SSheet final : public QWidget
{
    Q_OBJECT

public:
    SSheet(QWidget *child, QMarginsF padding, QColor colour = QColor::fromRgba(LPalette::surface),
           QWidget *parent = nullptr);

    void setPadding(QMarginsF padding);
    QMarginsF padding() const { return _padding; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_child;
    QMarginsF _padding;
    QColor _colour;
};

// Shows a control at its natural size when it fits, shrunk to the width when it does not;
// never enlarged.
class LScaleDown final : public QWidget
{
    Q_OBJECT

public:
    explicit LScaleDown(QWidget *child, QWidget *parent = nullptr);
    qreal scale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QWidget *_child;
};

// A figure card: label, figure and caption on a white sheet.
struct SKpiSpec
{
    QString label{};
    QWidget *figure = nullptr;
    QString caption{};
    std::optional<QColor> captionColour{};
};

class SKpi final : public QWidget
{
    Q_OBJECT

public:
    explicit SKpi(const SKpiSpec &spec, QWidget *parent = nullptr);

    // The font size of a figure for the screen width.
    static qreal figure(const QWidget *place);
    static qreal figureForWidth(int screenWidth);
};

// A tiny bar chart; the last bar is the current one.
class SSalesBars final : public QWidget
{
    Q_OBJECT

public:
    SSalesBars(QList<double> values, qreal height, qreal barWidth, QWidget *parent = nullptr);

    // The heights of the bars, left to right.
    QList<qreal> barHeights() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> _values;
    qreal _height;
    qreal _barWidth;
};

// A tinted note of advice, or of warning when flagged (a warning shows no icon).
class SRecommendation final : public QWidget
{
    Q_OBJECT

public:
    SRecommendation(QWidget *child, bool flagged, const QString &icon, QWidget *parent = nullptr);
    SRecommendation(const QString &text, bool flagged, const QString &icon, QWidget *parent = nullptr);

    static LTextStyle textStyle(bool flagged);
    // True when the icon is the lightning outline, which is drawn as the filled mark.
    static bool isBoltOutline(const QString &icon);
    bool isFlagged() const { return _flagged; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _flagged;
};
