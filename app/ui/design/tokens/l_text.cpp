/*
 * Draws the text widgets built on the shared text helpers: a money figure with an optional small
 * currency code, an empty-state panel and a one-line text with a delayed tooltip. The figure
 * decides once, at construction, whether it carries a code; that choice then sets its size policy,
 * its hints and how it paints, wrapped through the helpers or as two runs on one baseline. The
 * one-line text ties its tooltip to its width: a resize fills or clears the tooltip, and the
 * pointer events start or stop the timer that shows it.
 */
#include "ui/design/tokens/l_text.h"

#include "ui/design/buttons/l_pill.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

// The 9 px floor wins for small text: 14 gives 7.7 and so 9, while 20 gives 11; the code starts to
// scale at about 16.4.
LTextStyle currencyCodeStyle(qreal textSize)
{
    return {.size = std::max(0.55 * textSize, 9.0),
            .weight = 600,
            .colour = QColor::fromRgba(LPalette::muted),
            .letterSpacing = 0,
            .mono = true};
}

namespace {

bool wantsCode(const QString &text)
{
    // Three capitals at the very end count as a code, so "$340.00 MXN" gets no second one, while
    // "$340.00" does; a dash has no dollar sign and gets none.
    static const QRegularExpression endsInCode(QStringLiteral("\\b[A-Z]{3}$"));
    return text.contains(QLatin1Char('$')) && !endsInCode.match(text).hasMatch();
}

} // namespace

// The flag reads _spec.text, not the moved-from parameter, and relies on _spec being declared
// before _withCode.
LAmount::LAmount(LAmountSpec spec, QWidget *parent)
    : QWidget(parent)
    , _spec(std::move(spec))
    , _withCode(wantsCode(_spec.text))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A figure with its code is painted as one unwrapped line, so its width is fixed; without a
    // code, the height depends on the width given.
    QSizePolicy policy(_withCode ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(!_withCode);
    setSizePolicy(policy);
}

LTextStyle LAmount::style() const
{
    return {.size = _spec.size,
            .weight = _spec.weight,
            .colour = _spec.colour,
            .letterSpacing = -0.3,
            .figures = LFigures::tabular};
}

QSize LAmount::sizeHint() const
{
    qreal width = naturalTextWidth(_spec.text, style());
    if (_withCode) {
        width += naturalTextWidth(QStringLiteral(" ") + _spec.primaryCode, currencyCodeStyle(_spec.size));
    }
    // The extra pixel is spare room beyond the rounded-up sum of both runs.
    return {int(std::ceil(width)) + 1, int(std::ceil(style().lineBox()))};
}

QSize LAmount::minimumSizeHint() const
{
    return _withCode ? sizeHint() : QSize(0, int(std::ceil(style().lineBox())));
}

int LAmount::heightForWidth(int width) const
{
    return int(std::ceil(layoutText(_spec.text, style(), width, 0).size.height()));
}

void LAmount::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const LTextStyle figure = style();
    if (!_withCode) {
        paintText(painter, QRectF(rect()), _spec.text, figure, 0);
        return;
    }
    const LTextStyle code = currencyCodeStyle(_spec.size);
    const QFontMetricsF metrics(figure.font());
    // Both runs share the figure's baseline, centred in the widget: height 21, ascent 13 and
    // descent 4 give (21 - 17) / 2 + 13 = 15.
    const qreal baseline = (height() - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
    painter.setFont(figure.font());
    painter.setPen(figure.colour);
    painter.drawText(QPointF(0, baseline), _spec.text);
    painter.setFont(code.font());
    painter.setPen(code.colour);
    painter.drawText(QPointF(metrics.horizontalAdvance(_spec.text), baseline),
                     QStringLiteral(" ") + _spec.primaryCode);
}

LEmpty::LEmpty(const QString &icon, const QString &title, const std::optional<QString> &text, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    // This stretch and the equal one at the end share the spare height, which keeps the content
    // vertically centred.
    column->addStretch(1);
    column->addWidget(new LIconTile(icon, LTone::neutral, 52), 0, Qt::AlignHCenter);
    column->addSpacing(14);
    auto *heading =
        new LTextLabel(title, {.size = 15, .weight = 800, .colour = QColor::fromRgba(LPalette::ink)});
    heading->setObjectName(QStringLiteral("empty-title"));
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    if (text) {
        column->addSpacing(4);
        auto *body = new LTextLabel(*text, {.size = 13, .colour = QColor::fromRgba(LPalette::muted)});
        body->setObjectName(QStringLiteral("empty-text"));
        body->setAlignment(Qt::AlignHCenter);
        column->addWidget(body);
    }
    column->addStretch(1);
}

LText::LText(const QString &text, const LTextStyle &style, QWidget *parent)
    : QWidget(parent)
    , _text(text)
    , _style(style)
    , _wait(new QTimer(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _wait->setSingleShot(true);
    _wait->setInterval(300);
    connect(_wait, &QTimer::timeout, this, [this] {
        // Checked again when the wait ends, because a resize may have cleared the tooltip in the
        // meantime.
        if (!toolTip().isEmpty() && underMouse()) {
            QToolTip::showText(mapToGlobal(rect().bottomLeft()), toolTip(), this);
        }
    });
}

bool LText::isCut() const
{
    // An exact fit is not cut, so a widget at its rounded-up sizeHint width shows no tooltip.
    return naturalTextWidth(_text, _style) > width();
}

QSize LText::sizeHint() const
{
    return {int(std::ceil(naturalTextWidth(_text, _style))), int(std::ceil(_style.lineBox()))};
}

QSize LText::minimumSizeHint() const
{
    return {0, int(std::ceil(_style.lineBox()))};
}

void LText::resizeEvent(QResizeEvent *)
{
    // The whole text waits in a tooltip only when the line cuts it.
    setToolTip(isCut() ? _text : QString());
}

bool LText::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        if (!toolTip().isEmpty()) {
            _wait->start();
        }
        break;
    case QEvent::Leave:
        _wait->stop();
        QToolTip::hideText();
        break;
    case QEvent::ToolTip:
        // The tooltip opens on its own wait, not the style's.
        return true;
    default:
        break;
    }
    return QWidget::event(event);
}

void LText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The limit of 1 elides by the same width comparison as isCut.
    paintText(painter, QRectF(rect()), _text, _style, 1);
}
