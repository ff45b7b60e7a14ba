#include "ui/design/tokens/l_text_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

QFont LTextStyle::font() const
{
    if (mono) {
        QFont result = lMonoFont(size, weight);
        if (letterSpacing != 0) {
            result.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
        }
        return result;
    }
    return lFont(size, weight, figures, letterSpacing);
}

namespace {

qreal lineBoxOf(const LTextStyle &style, const QFontMetricsF &metrics)
{
    return style.lineHeight > 0 ? style.lineHeight * style.size : metrics.height();
}

} // namespace

qreal LTextStyle::lineBox() const
{
    if (lineHeight > 0) {
        return lineHeight * size;
    }
    return QFontMetricsF(font()).height();
}

namespace {

// A text that could only break where it is too wide: no line breaks, tabs or blanks at its ends.
bool breaksOnlyToFit(const QString &text)
{
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace()) {
        return false;
    }
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t')
            || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            return false;
        }
    }
    return true;
}

// A pixel to spare: the line layout measures in its own fixed-point units.
bool fitsInto(qreal natural, qreal width)
{
    return natural < width - 1;
}

// The text as the line breaker sees it: the space between an amount's figure and its currency
// code ("$340.00 MXN") holds like a non-breaking one, since the two read as one. Same length, so
// the lines are still cut from the text itself.
QString withAmountsHeld(const QString &text)
{
    QString held;
    for (qsizetype i = 1; i + 3 < text.size(); ++i) {
        const auto isCapital = [&text](qsizetype at) {
            return text.at(at) >= QLatin1Char('A') && text.at(at) <= QLatin1Char('Z');
        };
        if (text.at(i) == QLatin1Char(' ') && text.at(i - 1).isDigit() && isCapital(i + 1) && isCapital(i + 2)
            && isCapital(i + 3) && (i + 4 == text.size() || !text.at(i + 4).isLetterOrNumber())) {
            if (held.isEmpty()) {
                held = text;
            }
            held[i] = QChar(QChar::Nbsp);
        }
    }
    return held.isEmpty() ? text : held;
}

// True when the text at `at` reads "a. m." or "p. m." as a word of its own.
bool isHourSuffixAt(const QString &text, qsizetype at)
{
    return at >= 0 && at + 4 < text.size() && (at == 0 || !text.at(at - 1).isLetter())
           && (text.at(at) == QLatin1Char('a') || text.at(at) == QLatin1Char('p'))
           && text.at(at + 1) == QLatin1Char('.') && text.at(at + 2).isSpace()
           && text.at(at + 3) == QLatin1Char('m') && text.at(at + 4) == QLatin1Char('.');
}

// The text as the line breaker sees it: amounts held whole, a time held as one word with its
// suffix ("6:04 p. m." never ends a line at "6:04" nor at "p."), and a line break in the text kept
// as one (the layout would draw it as nothing).
QString asTheBreakerSees(const QString &text)
{
    QString seen = withAmountsHeld(text);
    for (qsizetype i = 0; i < seen.size(); ++i) {
        if (seen.at(i) == QLatin1Char('\n')) {
            seen[i] = QChar(QChar::LineSeparator);
        }
        if (seen.at(i) != QLatin1Char(' ')) {
            continue;
        }
        const bool withinSuffix = isHourSuffixAt(seen, i - 2);
        const bool beforeSuffix = i >= 1 && seen.at(i - 1).isDigit() && isHourSuffixAt(seen, i + 1);
        if (withinSuffix || beforeSuffix) {
            seen[i] = QChar(QChar::Nbsp);
        }
    }
    return seen;
}

LTextLayout layoutTextIn(const QString &text, const LTextStyle &style, const QFont &font,
                         const QFontMetricsF &metrics, qreal width, int maxLines)
{
    LTextLayout result;
    if (maxLines == 1 || width <= 0) {
        const qreal natural = metrics.horizontalAdvance(text);
        const QString shown =
            width > 0 && natural > width ? metrics.elidedText(text, Qt::ElideRight, width) : text;
        result.lines << shown;
        result.size = {std::min(natural, width > 0 ? width : natural), lineBoxOf(style, metrics)};
        return result;
    }
    if (breaksOnlyToFit(text)) {
        // Shaping the text for a line layout is the costly part of measuring; a text that fits
        // and breaks nowhere else is its one line.
        const qreal natural = metrics.horizontalAdvance(text);
        if (fitsInto(natural, width)) {
            result.lines << text;
            result.size = {natural, lineBoxOf(style, metrics)};
            return result;
        }
    }
    QTextLayout layout(asTheBreakerSees(text), font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (maxLines > 0 && result.lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart());
            const QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
            result.lines << shown;
            widest = std::max(widest, metrics.horizontalAdvance(shown));
            break;
        }
        result.lines << text.mid(line.textStart(), line.textLength()).trimmed();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    if (result.lines.isEmpty()) {
        result.lines << QString();
    }
    result.size = {std::min(widest, width),
                   lineBoxOf(style, metrics) * static_cast<qreal>(result.lines.size())};
    return result;
}

} // namespace

LTextLayout layoutText(const QString &text, const LTextStyle &style, qreal width, int maxLines)
{
    const QFont font = style.font();
    return layoutTextIn(text, style, font, QFontMetricsF(font), width, maxLines);
}

qreal naturalTextWidth(const QString &text, const LTextStyle &style)
{
    return QFontMetricsF(style.font()).horizontalAdvance(text);
}

LPlacedText placeText(const QRectF &rect, const QString &text, const LTextStyle &style, int maxLines,
                      Qt::Alignment alignment)
{
    LPlacedText placed{.font = style.font(), .colour = style.colour};
    const QFontMetricsF metrics(placed.font);
    const LTextLayout layout = layoutTextIn(text, style, placed.font, metrics, rect.width(), maxLines);
    const qreal box = lineBoxOf(style, metrics);
    // The glyphs sit in the middle of their line box, as a line height spreads its space evenly.
    const qreal baseline = (box - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
    placed.lines.reserve(static_cast<std::size_t>(layout.lines.size()));
    for (int i = 0; i < layout.lines.size(); ++i) {
        const QString &line = layout.lines.at(i);
        qreal x = rect.left();
        if (alignment & (Qt::AlignHCenter | Qt::AlignRight)) {
            const qreal lineWidth = metrics.horizontalAdvance(line);
            if (alignment & Qt::AlignHCenter) {
                x += (rect.width() - lineWidth) / 2;
            } else {
                x += rect.width() - lineWidth;
            }
        }
        placed.lines.emplace_back(QPointF(x, rect.top() + i * box + baseline), line);
    }
    return placed;
}

void paintPlacedText(QPainter &painter, const LPlacedText &placed)
{
    painter.save();
    painter.setFont(placed.font);
    painter.setPen(placed.colour);
    for (const auto &[at, line] : placed.lines) {
        painter.drawText(at, line);
    }
    painter.restore();
}

void paintText(QPainter &painter, const QRectF &rect, const QString &text, const LTextStyle &style,
               int maxLines, Qt::Alignment alignment)
{
    paintPlacedText(painter, placeText(rect, text, style, maxLines, alignment));
}

LTextLabel::LTextLabel(const QString &text, const LTextStyle &style, QWidget *parent)
    : QWidget(parent)
    , _text(text)
    , _style(style)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LTextLabel::setText(const QString &text)
{
    if (text == _text) {
        return;
    }
    _text = text;
    forgetMeasures();
    updateGeometry();
    update();
}

void LTextLabel::setStyle(const LTextStyle &style)
{
    _style = style;
    forgetMeasures();
    updateGeometry();
    update();
}

void LTextLabel::setMaxLines(int maxLines)
{
    _maxLines = maxLines;
    forgetMeasures();
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(maxLines != 1);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void LTextLabel::setAlignment(Qt::Alignment alignment)
{
    _alignment = alignment;
    _placed.reset();
    update();
}

void LTextLabel::forgetMeasures()
{
    for (Measure &measure : _measures) {
        measure = Measure{};
    }
    _naturalWidth = -1;
    _lineBox = -1;
    _placed.reset();
}

qreal LTextLabel::lineBox() const
{
    if (_lineBox < 0) {
        _lineBox = _style.lineBox();
    }
    return _lineBox;
}

qreal LTextLabel::sizeHintWidth() const
{
    if (_naturalWidth < 0) {
        _naturalWidth = naturalTextWidth(_text, _style);
    }
    return _naturalWidth;
}

QSize LTextLabel::sizeHint() const
{
    return {int(std::ceil(sizeHintWidth())), int(std::ceil(lineBox()))};
}

QSize LTextLabel::minimumSizeHint() const
{
    if (_maxLines == 1) {
        return {0, int(std::ceil(lineBox()))};
    }
    return {qMin(sizeHint().width(), 40), int(std::ceil(lineBox()))};
}

int LTextLabel::heightForWidth(int width) const
{
    // The natural width is measured once; each further measure of a text would shape it again.
    if (breaksOnlyToFit(_text) && fitsInto(sizeHintWidth(), width)) {
        return int(std::ceil(lineBox()));
    }
    for (const Measure &measure : _measures) {
        if (measure.width == width) {
            return measure.height;
        }
    }
    const int height = int(std::ceil(layoutText(_text, _style, width, _maxLines).size.height()));
    _measures[_nextMeasure] = {width, height};
    _nextMeasure = (_nextMeasure + 1) % keptMeasures;
    return height;
}

void LTextLabel::paintEvent(QPaintEvent *)
{
    if (!_placed || _placedFor != size()) {
        _placed = placeText(rect(), _text, _style, _maxLines, _alignment);
        _placedFor = size();
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintPlacedText(painter, *_placed);
}
