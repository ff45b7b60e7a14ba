/*
 * Resolves a screen's request for an input's look into styles and measures, then draws that look
 * round the input. lInputDecoration makes the LInputDecoration; LDecoratedInput adopts the input
 * as a child, and setDecoration stores the look, places the input and asks for a repaint. The size
 * hints, placeInput and paintEvent use the same measuring helpers, so the space asked for matches
 * what is drawn. Fill, label, hint and side texts are painted beneath the transparent input. Focus
 * and text are not stored here: they are read from the input when painting, so a change in either
 * needs an update().
 */
#include "ui/design/fields/l_input_decoration.h"

#include "ui/line_icon/line_icon.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>

#include <cmath>

namespace {

// Colours go through fromRgba because building a QColor straight from a QRgb drops its alpha.
LTextStyle styleOf(qreal size, QRgb colour, int weight = 400)
{
    return {.size = size, .weight = weight, .colour = QColor::fromRgba(colour)};
}

constexpr qreal underGap = 4;

// A widget of another type counts as empty, so its label floats only on focus and its hint can
// show through.
QString inputText(const QWidget *input)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(input)) {
        return line->text();
    }
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(input)) {
        return plain->toPlainText();
    }
    return {};
}

} // namespace

// Focus is tested before the error, so a field being corrected turns white and its outline, if it
// has one, carries the red.
QColor LInputDecoration::fill(bool focused) const
{
    if (focused) {
        return Qt::white;
    }
    if (hasError()) {
        return QColor::fromRgba(LPalette::dangerFill);
    }
    return QColor::fromRgba(LPalette::quietFill);
}

std::optional<QColor> LInputDecoration::outline(bool focused) const
{
    if (!outlined || !focused) {
        return std::nullopt;
    }
    return QColor::fromRgba(hasError() ? LPalette::danger : LPalette::accent);
}

LInputDecoration lInputDecoration(const LInputDecorationSpec &spec)
{
    LInputDecoration decoration;
    decoration.spec = spec;
    decoration.hintStyle = styleOf(14, LPalette::faint);
    // Dropping the texts from the spec also makes hasError() false and underText() empty, so a
    // bare input takes no space for help or errors. Without contentPadding its margins are zero,
    // not the 16 and 14 of the framed look.
    if (spec.bare) {
        // The frameless variant serves inputs inside another frame: only its hint remains.
        decoration.spec = {.hint = spec.hint, .contentPadding = spec.contentPadding, .bare = true};
        decoration.padding = spec.contentPadding.value_or(QMarginsF());
        decoration.filled = false;
        decoration.outlined = false;
        decoration.labelInside = false;
        return decoration;
    }
    decoration.labelStyle = styleOf(13.5, LPalette::muted);
    decoration.floatingLabelStyle = styleOf(13, LPalette::accent);
    decoration.helperStyle = styleOf(12, LPalette::muted);
    decoration.errorStyle = styleOf(12, LPalette::danger);
    decoration.prefixStyle = styleOf(14, LPalette::muted);
    decoration.suffixStyle = styleOf(13, LPalette::muted);
    decoration.padding = spec.contentPadding.value_or(QMarginsF(16, 14, 16, 14));
    if (spec.prefixIcon != nullptr) {
        // A ready start element wins over the icon.
        decoration.spec.icon.clear();
    }
    decoration.startIconGap = 10;
    return decoration;
}

LDecoratedInput::LDecoratedInput(QWidget *input, LInputDecoration decoration, QWidget *parent)
    : QWidget(parent)
    , _input(input)
{
    // The frame becomes the input's parent and deletes it with itself. If the input sat in an
    // earlier LDecoratedInput, this call sends the ParentChange event on which that frame's
    // eventFilter lets go of its focus proxy.
    input->setParent(this);
    input->installEventFilter(this);
    if (auto *line = qobject_cast<QLineEdit *>(input)) {
        // The input's own frame and margins would add to the decoration's padding and push the
        // typed text out of line with the label and hint.
        line->setFrame(false);
        line->setTextMargins(0, 0, 0, 0);
        // Whether the label floats and the hint shows depends on the text being empty, and both
        // are painted by this widget, not by the input.
        connect(line, &QLineEdit::textChanged, this, [this] { update(); });
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(input)) {
        plain->setFrameShape(QFrame::NoFrame);
        plain->document()->setDocumentMargin(0);
        connect(plain, &QPlainTextEdit::textChanged, this, [this] { update(); });
    }
    QPalette palette = input->palette();
    // An opaque base would cover the fill, resting label and hint, which are painted behind the
    // input.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Text, QColor::fromRgba(LPalette::ink));
    palette.setColor(QPalette::Highlight, withOpacity(LPalette::accent, 0.25));
    palette.setColor(QPalette::HighlightedText, QColor::fromRgba(LPalette::ink));
    input->setPalette(palette);
    input->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Help text wraps, so the layout has to ask heightForWidth instead of taking one fixed height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusProxy(input);
    // This comes last because it places the input by its size hint, which the frame and margin
    // changes above alter.
    setDecoration(std::move(decoration));
}

// The previous start widget is hidden, not deleted, and stays a child of this frame. It is still
// called here, so it must be alive when another decoration replaces it.
void LDecoratedInput::setDecoration(LInputDecoration decoration)
{
    if (_decoration.spec.prefixIcon != nullptr && _decoration.spec.prefixIcon != decoration.spec.prefixIcon) {
        _decoration.spec.prefixIcon->hide();
    }
    _decoration = std::move(decoration);
    if (_decoration.spec.prefixIcon != nullptr) {
        _decoration.spec.prefixIcon->setParent(this);
        // Changing a widget's parent hides it, so it has to be shown again.
        _decoration.spec.prefixIcon->show();
    }
    updateGeometry();
    // A resize event follows only if the layout gives a different size, so the input is placed at
    // once for the new padding and icon.
    placeInput();
    update();
}

bool LDecoratedInput::inputHasFocus() const
{
    const QWidget *focus = QApplication::focusWidget();
    return focus != nullptr && (focus == _input || _input->isAncestorOf(focus));
}

bool LDecoratedInput::labelFloats() const
{
    return inputHasFocus() || !inputText(_input).isEmpty();
}

qreal LDecoratedInput::inputHeight() const
{
    // A multi-line input's size hint does not follow its number of lines, so a minimum height set
    // by its maker comes first.
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(_input)) {
        return plain->minimumHeight() > 0 ? plain->minimumHeight() : plain->sizeHint().height();
    }
    return _input->sizeHint().height();
}

qreal LDecoratedInput::boxHeight() const
{
    // A fixed height replaces the vertical padding and also the line for an inside label.
    if (_decoration.boxHeight) {
        return *_decoration.boxHeight;
    }
    qreal height = _decoration.padding.top() + inputHeight() + _decoration.padding.bottom();
    if (_decoration.labelInside && _decoration.spec.label) {
        height += _decoration.floatingLabelStyle.lineBox();
    }
    return height;
}

// A startIconLeft above zero replaces the left padding and is not added to it. In the framed look
// with a drawn icon the input starts at 16 + 18 + 10 = 44, and prefix text moves it further by its
// own width.
qreal LDecoratedInput::leadingWidth() const
{
    qreal width = _decoration.padding.left();
    if (_decoration.spec.prefixIcon != nullptr) {
        width = _decoration.startIconLeft > 0 ? _decoration.startIconLeft : width;
        width += _decoration.spec.prefixIcon->sizeHint().width() + _decoration.startIconGap;
    } else if (!_decoration.spec.icon.isEmpty()) {
        width = _decoration.startIconLeft > 0 ? _decoration.startIconLeft : width;
        width += _decoration.startIconSize + _decoration.startIconGap;
    }
    if (_decoration.spec.prefixText) {
        width += naturalTextWidth(*_decoration.spec.prefixText, _decoration.prefixStyle);
    }
    return width;
}

qreal LDecoratedInput::trailingWidth() const
{
    qreal width = _decoration.padding.right();
    if (_decoration.spec.suffixText) {
        width += naturalTextWidth(*_decoration.spec.suffixText, _decoration.suffixStyle);
    }
    return width;
}

std::optional<QString> LDecoratedInput::underText() const
{
    return _decoration.hasError() ? _decoration.spec.errorText : _decoration.spec.helperText;
}

QRectF LDecoratedInput::boxRect() const
{
    return {0, 0, qreal(width()), boxHeight()};
}

QSize LDecoratedInput::sizeHint() const
{
    const int width = int(std::ceil(leadingWidth() + 200 + trailingWidth()));
    return {width, heightForWidth(width)};
}

QSize LDecoratedInput::minimumSizeHint() const
{
    // As tall as at its natural width: the help text wrapped at the narrowest width would be
    // counted as the least height, and a dialog or page would give the field a gap and a scroll
    // bar it never needs. The height at the width given comes from heightForWidth.
    const int width = int(std::ceil(leadingWidth() + 40 + trailingWidth()));
    return {width, heightForWidth(sizeHint().width())};
}

// The wrapping width must equal the one paintEvent uses, or the text would be cut off or leave a
// gap: with side paddings of 14, a width of 300 wraps at 272. Rounding up keeps the last part of a
// pixel.
int LDecoratedInput::heightForWidth(int width) const
{
    qreal height = boxHeight();
    if (const std::optional<QString> under = underText()) {
        const LTextStyle &style = _decoration.hasError() ? _decoration.errorStyle : _decoration.helperStyle;
        const qreal inset = _decoration.padding.left() + _decoration.padding.right();
        height +=
            underGap + layoutText(*under, style, width - inset, _decoration.helperMaxLines).size.height();
    }
    return int(std::ceil(height));
}

void LDecoratedInput::placeInput()
{
    qreal top = _decoration.padding.top();
    if (_decoration.labelInside && _decoration.spec.label) {
        top += _decoration.floatingLabelStyle.lineBox();
    }
    if (_decoration.boxHeight) {
        // Centred whatever the padding says: an input 22 high in a box of 48 starts at 13.
        top = (*_decoration.boxHeight - inputHeight()) / 2;
    }
    const qreal left = leadingWidth();
    // When the frame is narrower than its side elements the width stops at zero instead of going
    // negative.
    _input->setGeometry(
        QRectF(left, top, std::max<qreal>(0, width() - left - trailingWidth()), inputHeight()).toRect());
    if (QWidget *icon = _decoration.spec.prefixIcon) {
        const QSize size = icon->sizeHint();
        const qreal x =
            _decoration.startIconLeft > 0 ? _decoration.startIconLeft : _decoration.padding.left();
        icon->setGeometry(int(x), int((boxHeight() - size.height()) / 2), size.width(), size.height());
    }
}

void LDecoratedInput::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeInput();
}

bool LDecoratedInput::eventFilter(QObject *watched, QEvent *event)
{
    // Focus changes the fill, outline, label and hint, but the event reaches the input, not this
    // frame. update() only schedules painting, so paintEvent sees the focus once it has moved.
    if (watched == _input && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        update();
    }
    // An input kept across a redraw moves on to a new frame: this one, deleted later, must not
    // take the input's focus with it (a frame going away clears the focus of its focus proxy).
    if (watched == _input && event->type() == QEvent::ParentChange && !isAncestorOf(_input)
        && focusProxy() == _input) {
        setFocusProxy(nullptr);
    }
    return false;
}

void LDecoratedInput::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = inputHasFocus();
    const QRectF box = boxRect();
    if (_decoration.filled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(_decoration.fill(focused));
        painter.drawRoundedRect(box, LRadius::control, LRadius::control);
    }
    if (const std::optional<QColor> outline = _decoration.outline(focused)) {
        painter.setPen(QPen(*outline, 2));
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its path, so the path is moved in by 1 to keep the
        // whole stroke inside the box: at width 200 it runs from 1 to 199 and covers 0 to 2 and
        // 198 to 200. The radius shrinks by 1 to keep the corners concentric.
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), LRadius::control - 1, LRadius::control - 1);
    }
    const QRectF inputRect = _input->geometry();
    if (!_decoration.spec.icon.isEmpty() && _decoration.spec.prefixIcon == nullptr) {
        const qreal side = _decoration.startIconSize;
        const qreal x =
            _decoration.startIconLeft > 0 ? _decoration.startIconLeft : _decoration.padding.left();
        paintLineIcon(painter, QRectF(x, inputRect.center().y() - side / 2, side, side),
                      _decoration.spec.icon, QColor::fromRgba(LPalette::faint), _decoration.startIconStroke);
    }
    // Gives a row centred on the input, with no width yet. Callers must call setLeft before
    // setWidth, because setLeft keeps the right edge and so changes the width.
    const auto middleRow = [&](const LTextStyle &style) {
        return QRectF(0, inputRect.center().y() - style.lineBox() / 2, 0, style.lineBox());
    };
    if (_decoration.spec.prefixText) {
        const LTextStyle &style = _decoration.prefixStyle;
        const qreal w = naturalTextWidth(*_decoration.spec.prefixText, style);
        QRectF r = middleRow(style);
        // leadingWidth has reserved this width, so the prefix ends exactly where the input begins.
        r.setLeft(inputRect.left() - w);
        r.setWidth(w + 1);
        paintText(painter, r, *_decoration.spec.prefixText, style, 1);
    }
    if (_decoration.spec.suffixText) {
        const LTextStyle &style = _decoration.suffixStyle;
        QRectF r = middleRow(style);
        r.setLeft(inputRect.right() + 1);
        r.setWidth(naturalTextWidth(*_decoration.spec.suffixText, style) + 1);
        paintText(painter, r, *_decoration.spec.suffixText, style, 1);
    }
    const bool empty = inputText(_input).isEmpty();
    const bool labelled = _decoration.labelInside && _decoration.spec.label.has_value();
    if (labelled) {
        if (labelFloats()) {
            const LTextStyle &style = _decoration.floatingLabelStyle;
            paintText(painter,
                      QRectF(inputRect.left(), _decoration.padding.top(), inputRect.width(), style.lineBox()),
                      *_decoration.spec.label, style, 1);
        } else {
            const LTextStyle &style = _decoration.labelStyle;
            QRectF r = middleRow(style);
            r.setLeft(inputRect.left());
            r.setWidth(inputRect.width());
            paintText(painter, r, *_decoration.spec.label, style, 1);
        }
    }
    // A resting label occupies the same row as the hint, so the hint waits until the label floats.
    if (empty && _decoration.spec.hint && (!labelled || labelFloats())) {
        const LTextStyle &style = _decoration.hintStyle;
        QRectF r = middleRow(style);
        r.setLeft(inputRect.left());
        r.setWidth(inputRect.width());
        paintText(painter, r, *_decoration.spec.hint, style, 1);
    }
    if (const std::optional<QString> under = underText()) {
        const LTextStyle &style = _decoration.hasError() ? _decoration.errorStyle : _decoration.helperStyle;
        // Help and error text line up with the typed text.
        const QMarginsF &pad = _decoration.padding;
        paintText(painter,
                  QRectF(pad.left(), box.bottom() + underGap, width() - pad.left() - pad.right(),
                         height() - box.bottom() - underGap),
                  *under, style, _decoration.helperMaxLines);
    }
}
