/*
 * Draws a rounded, bordered box with an optional icon and lays a frameless QLineEdit inside it, so
 * the box carries the border and the input only the text. The constructor styles the input from
 * the spec and passes the text callbacks to an input binding. Resizing places the input beside the
 * icon, and painting works out the border from the spec and the input's current focus. An event
 * filter on the input tells the box when that focus changes.
 */
#include "ui/design/signal/l_signal_field.h"

#include "ui/design/signal/l_signal.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_window_watch.h"
#include "ui/line_icon/line_icon.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal side = 11;
constexpr qreal signalIconSize = 18;
constexpr qreal iconGap = 8;

} // namespace

// The body reads _spec throughout, because spec has already been moved from.
SField::SField(SFieldSpec spec, QWidget *parent)
    : QWidget(parent)
    , _spec(std::move(spec))
    , _input(new QLineEdit(this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(_input);
    _input->setObjectName(_spec.fieldKey);
    _input->setFrame(false);
    _input->setFont(lFont(_spec.fontSize));
    _input->setEnabled(_spec.enabled);
    _input->setPlaceholderText(_spec.hint.value_or(QString()));
    _input->setTextMargins(0, 0, 0, 0);
    _input->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = _input->palette();
    // A transparent base lets the surface painted by the field show behind the text.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, QColor::fromRgba(LPalette::ink));
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(LPalette::muted));
    palette.setColor(QPalette::Highlight, withOpacity(LPalette::accent, 0.3));
    palette.setColor(QPalette::HighlightedText, QColor::fromRgba(LPalette::ink));
    _input->setPalette(palette);
    _input->installEventFilter(this);
    new LInputBinding(_input, {.controller = _spec.controller,
                               .onChanged = _spec.onChanged,
                               .onSubmitted = _spec.onSubmitted,
                               .keyboardType = _spec.keyboardType,
                               .autofocus = _spec.autofocus});
    // Without a fixed height in the spec, the height comes from SDense::of(this), so the layout
    // has to ask for the size hints again.
    new LWindowWatch(this, [this] { updateGeometry(); });
}

qreal SField::fieldHeight() const
{
    return _spec.height.value_or(SDense::of(this).control());
}

bool SField::isEmphasised() const
{
    return _spec.enabled && (_spec.highlighted || _input->hasFocus());
}

QColor SField::borderColour() const
{
    return QColor::fromRgba(isEmphasised() ? LPalette::accent : 0xFFCCD4E0);
}

qreal SField::borderWidth() const
{
    // A highlighted but disabled field keeps the 2 px border, though in grey, since emphasis needs
    // enabled.
    return isEmphasised() || _spec.highlighted ? 2 : 1;
}

QSize SField::sizeHint() const
{
    return {200, int(std::ceil(fieldHeight()))};
}

QSize SField::minimumSizeHint() const
{
    return {int(2 * side + (_spec.icon.isEmpty() ? 0 : signalIconSize + iconGap)),
            int(std::ceil(fieldHeight()))};
}

bool SField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _input && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        update();
    }
    // Returning false lets the input handle its own focus event as well.
    return false;
}

void SField::resizeEvent(QResizeEvent *)
{
    // The text starts at 11 + 18 + 8 = 37 with an icon and at 11 without one. The clamp below
    // keeps the width from going negative in a very narrow field.
    const qreal left = side + (_spec.icon.isEmpty() ? 0 : signalIconSize + iconGap);
    const qreal inputHeight = std::ceil(LTextStyle{.size = _spec.fontSize}.lineBox()) + 4;
    _input->setGeometry(
        QRectF(left, (height() - inputHeight) / 2, std::max<qreal>(0, width() - left - side), inputHeight)
            .toRect());
}

void SField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal border = borderWidth();
    // The pen is centred on the path, so insetting by half its width keeps the whole border inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.setPen(QPen(borderColour(), border));
    painter.setBrush(QColor::fromRgba(LPalette::surface));
    painter.drawRoundedRect(box, 7, 7);
    if (!_spec.icon.isEmpty()) {
        paintLineIcon(painter, QRectF(side, (height() - signalIconSize) / 2, signalIconSize, signalIconSize),
                      _spec.icon, _spec.iconColour, sIconStroke);
    }
}
