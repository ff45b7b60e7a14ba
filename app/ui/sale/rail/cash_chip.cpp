/*
 * Draws a cash chip by hand: a rounded face, then the amount and its small code as one centred
 * group. showAmount() puts a new amount on an existing chip and drops the cached width that
 * sizeHint() and paintEvent() share. The code is fixed at construction, so its width is measured
 * once. An empty tap function is what disables the chip.
 */
#include "ui/sale/rail/cash_chip.h"

#include "ui/design/tokens/l_fonts.h"
#include "ui/design/tokens/l_paint.h"
#include "ui/design/tokens/l_tokens.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

constexpr qreal chipHeight = 44;
constexpr qreal amountSize = 16;
constexpr qreal codeSize = 10;
constexpr double disabledOpacity = 0.45;

} // namespace

CashChip::CashChip(const QString &key, const QString &text, const QString &code, bool selected,
                   std::function<void()> onTap, QWidget *parent)
    : LChoiceFace(parent)
    , _text(text)
    , _code(code)
{
    setObjectName(key);
    setAccessibleName(code.isEmpty() ? text : text + QLatin1Char(' ') + code);
    // Read before onTap is moved away, as its state afterwards cannot be relied on.
    const bool enabled = static_cast<bool>(onTap);
    setFace(selected, std::move(onTap));
    setEnabled(enabled);
    setMinimumHeight(int(chipHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CashChip::showAmount(const QString &key, const QString &text, bool selected,
                          std::optional<std::function<void()>> onTap)
{
    setObjectName(key);
    setAccessibleName(_code.isEmpty() ? text : text + QLatin1Char(' ') + _code);
    // The same text keeps its measured width and asks for no new layout.
    if (text != _text) {
        _text = text;
        _amountWidth.reset();
        updateGeometry();
        update();
    }
    // Two levels of absence: no optional keeps the present tap and enabled state and changes just
    // the selection, while an optional holding an empty function disables the chip.
    if (onTap) {
        const bool enabled = static_cast<bool>(*onTap);
        setFace(selected, std::move(*onTap));
        setEnabled(enabled);
    } else {
        setSelected(selected);
    }
}

qreal CashChip::amountWidth() const
{
    if (!_amountWidth) {
        // The font must match the one in paintEvent(), or the group would be centred by a wrong
        // width.
        _amountWidth = QFontMetricsF(lFont(amountSize, 700, LFigures::tabular)).horizontalAdvance(_text);
    }
    return *_amountWidth;
}

qreal CashChip::codeWidth() const
{
    if (!_codeWidth) {
        // The leading space is measured too, because it is drawn with the code.
        _codeWidth = _code.isEmpty()
                         ? 0
                         : QFontMetricsF(lFont(codeSize, 600)).horizontalAdvance(QLatin1Char(' ') + _code);
    }
    return *_codeWidth;
}

QSize CashChip::sizeHint() const
{
    return {int(amountWidth() + 40), int(chipHeight)};
}

void CashChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(disabledOpacity);
    }
    const QRectF box = rect();
    fillRounded(painter, box, LRadius::control,
                QColor::fromRgba(isSelected() ? LPalette::navy : LPalette::quietFill));
    // The pressed tint goes over the face but under the text, so the figures keep their full
    // colour.
    if (isDown()) {
        fillRounded(painter, box, LRadius::control,
                    withOpacity(LPalette::ink, LPalette::pressedOverlayOpacity));
    }
    const QColor ink = QColor::fromRgba(isSelected() ? LPalette::surface : LPalette::ink);
    const QFont amountFont = lFont(amountSize, 700, LFigures::tabular);
    const QFont codeFont = lFont(codeSize, 600);
    const qreal amount = amountWidth();
    const qreal code = codeWidth();
    // On a chip 120 wide, an amount of 50 and a code of 20 start at 60 - 35 = 25.
    const qreal left = box.center().x() - (amount + code) / 2;
    painter.setPen(ink);
    painter.setFont(amountFont);
    const QRectF amountBox(left, box.top(), amount, box.height());
    painter.drawText(amountBox, Qt::AlignVCenter | Qt::AlignLeft, _text);
    if (!_code.isEmpty()) {
        painter.setFont(codeFont);
        // The 2 extra pixels leave room for rounding at the last letter, and the height less 1
        // lifts the code by half a pixel.
        painter.drawText(QRectF(left + amount, box.top(), code + 2, box.height() - 1),
                         Qt::AlignVCenter | Qt::AlignLeft, QLatin1Char(' ') + _code);
    }
}
