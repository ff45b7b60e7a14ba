#pragma once

#include "ui/design/tokens/l_fonts.h"
#include "ui/design/tokens/l_tokens.h"

#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QPainter;

// How a run of design-system text is set: size in logical pixels, CSS weight, colour, line height
// as a multiple of the size (0 keeps the face's own), letter spacing in pixels.
struct LTextStyle
{
    qreal size = 14;
    int weight = 400;
    QColor colour = QColor::fromRgba(LPalette::ink);
    qreal lineHeight = 0;
    qreal letterSpacing = 0;
    LFigures figures = LFigures::proportional;
    bool mono = false;

    QFont font() const;
    // The height of one line box.
    qreal lineBox() const;
};

// Text laid out in lines of at most a width; a last line that does not fit is cut with "…".
struct LTextLayout
{
    QStringList lines{};
    QSizeF size{};
};

LTextLayout layoutText(const QString &text, const LTextStyle &style, qreal width, int maxLines);
qreal naturalTextWidth(const QString &text, const LTextStyle &style);
// Text laid out in a rect, ready to draw: its font and colour, and each line with the point its
// baseline starts at.
struct LPlacedText
{
    QFont font{};
    QColor colour{};
    std::vector<std::pair<QPointF, QString>> lines{};
};

// Lays text out in rect (top-aligned); alignment is horizontal only.
LPlacedText placeText(const QRectF &rect, const QString &text, const LTextStyle &style, int maxLines,
                      Qt::Alignment alignment = Qt::AlignLeft);
void paintPlacedText(QPainter &painter, const LPlacedText &placed);
// Draws text laid out in rect (top-aligned); alignment is horizontal only.
void paintText(QPainter &painter, const QRectF &rect, const QString &text, const LTextStyle &style,
               int maxLines, Qt::Alignment alignment = Qt::AlignLeft);

// A text shown in one design-system style. With a line limit of 1 it is one line cut with an
// ellipsis; with 0 it wraps over as many lines as it needs.
class LTextLabel final : public QWidget
{
    Q_OBJECT

public:
    LTextLabel(const QString &text, const LTextStyle &style, QWidget *parent = nullptr);

    void setText(const QString &text);
    void setStyle(const LTextStyle &style);
    void setMaxLines(int maxLines);
    void setAlignment(Qt::Alignment alignment);

    const QString &text() const { return _text; }
    const LTextStyle &style() const { return _style; }
    int maxLines() const { return _maxLines; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return _maxLines != 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void forgetMeasures();
    qreal sizeHintWidth() const;
    qreal lineBox() const;

    // Layouts ask a label's height for the same few widths many times while they settle, and
    // laying out wrapped text is the costly part of drawing a long list: the last answers are
    // kept until the text or its style changes.
    struct Measure
    {
        int width = -1;
        int height = 0;
    };
    static constexpr int keptMeasures = 4;
    mutable Measure _measures[keptMeasures];
    mutable int _nextMeasure = 0;
    mutable qreal _naturalWidth = -1;
    mutable qreal _lineBox = -1;
    // Shaping the text again at every paint was most of what a repaint of a list of labels cost: a
    // label lays its text out once for its size and draws that until the text, style or size changes.
    mutable std::optional<LPlacedText> _placed;
    mutable QSize _placedFor;

    QString _text;
    LTextStyle _style;
    int _maxLines = 0;
    Qt::Alignment _alignment = Qt::AlignLeft;
};
