/*
 * Draws and runs on/off controls, and lays out a setting's label with its input. A tap, Space or
 * Enter ends in the clicked handler of LFlagControl, which hands the negated flag to the stored
 * action; the picture changes only when the owner passes a new spec to setSpec(), which goes
 * through setFlag(). Both row kinds answer heightForWidth() with the same insets and gaps that
 * their painting or placing code uses, so these must be changed together.
 */
#include "ui/design/buttons/l_switch_row.h"

#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_paint.h"
#include "ui/design/tokens/l_text_label.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr qreal rowInsetX = 14;
constexpr qreal rowInsetY = 12;
constexpr qreal rowGap = 11;
constexpr qreal checkSide = 18;
constexpr qreal rowIconSide = 18;

LTextStyle rowTitleStyle()
{
    LTextStyle style;
    style.size = 14;
    style.weight = 700;
    style.letterSpacing = -0.14;
    return style;
}

LTextStyle rowSubtitleStyle()
{
    LTextStyle style;
    style.size = 12.5;
    style.lineHeight = 1.45;
    style.colour = QColor::fromRgba(LPalette::muted);
    return style;
}

LTextStyle rowKeyHintStyle()
{
    LTextStyle style;
    style.size = 11.5;
    style.weight = 700;
    style.figures = LFigures::tabular;
    style.colour = QColor::fromRgba(LPalette::faint);
    return style;
}

} // namespace

LFlagControl::LFlagControl(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_onChanged) {
            // The action may call setSpec(), which replaces _onChanged; running a copy keeps the
            // callable and its captures alive until it returns.
            const LFlagAction action = _onChanged;
            action(!_value);
        }
    });
}

// An empty action turns the control off altogether: disabled, out of the Tab order and with the
// plain arrow cursor. Subclasses call this from setSpec().
void LFlagControl::setFlag(bool value, LFlagAction onChanged)
{
    _value = value;
    _onChanged = std::move(onChanged);
    setChecked(value);
    const bool enabled = bool(_onChanged);
    setEnabled(enabled);
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void LFlagControl::keyPressEvent(QKeyEvent *event)
{
    // Holding Enter down sends repeated presses; only the first may click, or the action would run
    // again and again.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

LCheck::LCheck(LCheckSpec spec, QWidget *parent)
    : LFlagControl(parent)
{
    setFixedSize(18, 18);
    setSpec(std::move(spec));
}

void LCheck::setSpec(LCheckSpec spec)
{
    _spec = std::move(spec);
    setObjectName(_spec.key);
    setFlag(_spec.value, _spec.onChanged);
}

// Mixed wins over value: with both set, the box carries the dash, not the check mark. The caller
// gets its pen and brush back, and nothing here resets the opacity, so a dimmed row dims its box
// too.
void LCheck::paint(QPainter &painter, QPointF origin, bool value, bool mixed)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(origin, QSizeF(checkSide, checkSide));
    if (value || mixed) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(LPalette::accent));
        painter.drawRoundedRect(box, LRadius::check, LRadius::check);
    } else {
        // The border lies inside the box.
        painter.setPen(QPen(QColor::fromRgba(LPalette::uncheckedBorder), 1.5));
        painter.setBrush(QColor::fromRgba(LPalette::surface));
        // A 1.5 pen is centred on its path, so moving the path in by 0.75 puts the stroke's outer
        // edge on the box edge; the radius shrinks by the same 0.75 to keep the outer corner at
        // LRadius::check.
        painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), LRadius::check - 0.75,
                                LRadius::check - 0.75);
    }
    const QRectF mark(origin + QPointF(2, 2), QSizeF(14, 14));
    if (mixed) {
        paintLineIcon(painter, mark, LControlGlyphs::dash(), Qt::white, 2.6);
    } else if (value) {
        paintLineIcon(painter, mark, LIcons::check(), Qt::white, 2.6);
    }
    painter.restore();
}

void LCheck::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paint(painter, QPointF(0, 0), _spec.value, _spec.mixed);
}

LToggle::LToggle(LToggleSpec spec, QWidget *parent)
    : LFlagControl(parent)
    , _slide(new QVariantAnimation(this))
{
    setFixedSize(40, 24);
    _slide->setDuration(LMotion::toggleMs);
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _position = value.toReal();
        update();
    });
    // Set before setSpec(), and before spec is moved away, so the first spec finds the knob at its
    // target and starts no slide.
    _position = spec.value ? 1 : 0;
    setSpec(std::move(spec));
}

void LToggle::setSpec(LToggleSpec spec)
{
    const qreal target = spec.value ? 1 : 0;
    _spec = std::move(spec);
    setObjectName(_spec.key);
    setFlag(_spec.value, _spec.onChanged);
    if (target != _position && isVisible()) {
        _slide->stop();
        _slide->setStartValue(_position);
        _slide->setEndValue(target);
        _slide->start();
    } else if (!isVisible()) {
        _position = target;
    }
}

void LToggle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(mixColours(QColor::fromRgba(LPalette::uncheckedBorder),
                                QColor::fromRgba(LPalette::accent), _position));
    painter.drawRoundedRect(QRectF(0, 0, 40, 24), 12, 12);
    // The knob keeps 3 from either end: its left edge runs from 3 to 3 + 16 = 19, where its right
    // edge is at 37 of 40; at position 0.5 it is at 11.
    const QRectF knob(3 + _position * (40 - 6 - 18), 3, 18, 18);
    paintShadow(painter, knob, 9, 9, {withOpacity(LPalette::ink, LPalette::knobShadowOpacity), 1, 3});
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
}

LSwitchRow::LSwitchRow(LSwitchRowSpec spec, QWidget *parent)
    : LFlagControl(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setSpec(std::move(spec));
}

// The title is also the button's text and accessible name, because the row paints it by hand. A
// spec without a tooltip clears the last one. New texts can change the size, hence
// updateGeometry(); the repaint comes from setFlag().
void LSwitchRow::setSpec(LSwitchRowSpec spec)
{
    _spec = std::move(spec);
    setObjectName(_spec.key);
    setText(_spec.title);
    setAccessibleName(_spec.title);
    setToolTip(_spec.tooltip.value_or(QString()));
    setFlag(_spec.value, _spec.onChanged);
    updateGeometry();
}

// Width from the left edge to the text: 14 + 18 + 11 = 43 without an icon, and with an icon of the
// default size 43 + 18 + 11 = 72. paintEvent() moves its x through the same steps.
qreal LSwitchRow::leadingWidth() const
{
    return rowInsetX + checkSide + rowGap
           + (_spec.icon.isNull() ? 0 : _spec.icon.size.value_or(rowIconSide) + rowGap);
}

qreal LSwitchRow::trailingWidth() const
{
    return rowInsetX + (_spec.keyHint ? naturalTextWidth(*_spec.keyHint, rowKeyHintStyle()) : 0);
}

// A 300 wide row without icon or hint leaves 300 - 43 - 14 = 243 for the text; a row narrower than
// its fixed parts leaves 0.
qreal LSwitchRow::textWidth(qreal width) const
{
    return std::max<qreal>(0, width - leadingWidth() - trailingWidth());
}

QSize LSwitchRow::sizeHint() const
{
    qreal text = naturalTextWidth(_spec.title, rowTitleStyle());
    if (_spec.subtitle) {
        // A long subtitle asks for at most 420 and wraps beyond that, while the title asks for its
        // full width: a 600 wide subtitle over a 120 wide title gives 420.
        text = std::max(text, std::min<qreal>(naturalTextWidth(*_spec.subtitle, rowSubtitleStyle()), 420));
    }
    const int width = int(std::ceil(leadingWidth() + text + trailingWidth()));
    return {width, heightForWidth(width)};
}

QSize LSwitchRow::minimumSizeHint() const
{
    return {int(leadingWidth() + trailingWidth() + 40), heightForWidth(200)};
}

// The text column or the check, whichever is taller, plus 12 above and below: a title of 18 and a
// subtitle of 18 make 38, so 62, while a column lower than 18 still gives 42.
int LSwitchRow::heightForWidth(int width) const
{
    const qreal text = textWidth(width);
    qreal column = layoutText(_spec.title, rowTitleStyle(), text, 0).size.height();
    if (_spec.subtitle) {
        column += 2 + layoutText(*_spec.subtitle, rowSubtitleStyle(), text, 0).size.height();
    }
    return int(std::ceil(std::max(column, checkSide) + 2 * rowInsetY));
}

void LSwitchRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(drawnOpacity());
    painter.setPen(Qt::NoPen);
    QColor fill = QColor::fromRgba(LPalette::page);
    // Pressed outranks hovered. darker(104) divides the brightness by 1.04, so both changes are
    // slight. underMouse() can also be true for a disabled row, hence the second test.
    if (isDown()) {
        fill = fill.darker(104);
    } else if (underMouse() && isEnabled()) {
        fill = fill.darker(102);
    }
    painter.setBrush(fill);
    painter.drawRoundedRect(rect(), LRadius::control, LRadius::control);
    const qreal middle = height() / 2.0;
    qreal x = rowInsetX;
    LCheck::paint(painter, QPointF(x, middle - checkSide / 2), _spec.value, _spec.mixed);
    x += checkSide + rowGap;
    if (!_spec.icon.isNull()) {
        const qreal side = _spec.icon.size.value_or(rowIconSide);
        paintLineIcon(painter, QRectF(x, middle - side / 2, side, side), _spec.icon.markup,
                      _spec.icon.colour.value_or(QColor::fromRgba(LPalette::secondaryText)),
                      _spec.icon.strokeWidth);
        x += side + rowGap;
    }
    // Measures the texts again as heightForWidth() did, so the column fits the row: at height 62,
    // a column of 38 starts at 31 - 19 = 12, the top inset.
    const qreal text = textWidth(width());
    const qreal titleHeight = layoutText(_spec.title, rowTitleStyle(), text, 0).size.height();
    qreal column = titleHeight;
    qreal subtitleHeight = 0;
    if (_spec.subtitle) {
        subtitleHeight = layoutText(*_spec.subtitle, rowSubtitleStyle(), text, 0).size.height();
        column += 2 + subtitleHeight;
    }
    const qreal top = middle - column / 2;
    paintText(painter, QRectF(x, top, text, titleHeight), _spec.title, rowTitleStyle(), 0);
    if (_spec.subtitle) {
        paintText(painter, QRectF(x, top + titleHeight + 2, text, subtitleHeight), *_spec.subtitle,
                  rowSubtitleStyle(), 0);
    }
    if (_spec.keyHint) {
        const LTextStyle style = rowKeyHintStyle();
        const qreal hintWidth = naturalTextWidth(*_spec.keyHint, style);
        paintText(painter,
                  QRectF(width() - rowInsetX - hintWidth, middle - style.lineBox() / 2, hintWidth + 1,
                         style.lineBox()),
                  *_spec.keyHint, style, 0);
    }
}

namespace {

constexpr int labelBlockWidth = 220;
constexpr int sideGap = 16;
constexpr int stackGap = 8;
constexpr int settingInsetY = 12;

LTextStyle settingTitleStyle()
{
    LTextStyle style;
    style.size = 14;
    style.weight = 600;
    return style;
}

LTextStyle settingDescriptionStyle()
{
    LTextStyle style;
    style.size = 12.5;
    style.lineHeight = 1.4;
    style.colour = QColor::fromRgba(LPalette::secondaryText);
    return style;
}

} // namespace

// The labels are built from the member _spec, since the argument has been moved from by then; this
// needs _spec declared before _title. The control becomes a child, so the row owns it. There is no
// layout object: resizeEvent() places the children.
LSettingRow::LSettingRow(LSettingRowSpec spec, QWidget *parent)
    : QWidget(parent)
    , _spec(std::move(spec))
    , _title(new LTextLabel(_spec.title, settingTitleStyle(), this))
{
    setObjectName(_spec.key);
    if (_spec.description) {
        _description = new LTextLabel(*_spec.description, settingDescriptionStyle(), this);
    }
    if (_spec.control != nullptr) {
        _spec.control->setParent(this);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool LSettingRow::isSideBySide() const
{
    return LBreakpoints::settingRowSideBySide(width());
}

int LSettingRow::labelHeight(int width) const
{
    int height = _title->heightForWidth(width);
    if (_description != nullptr) {
        height += 2 + _description->heightForWidth(width);
    }
    return height;
}

int LSettingRow::controlHeight(int width) const
{
    if (_spec.control == nullptr) {
        return 0;
    }
    return _spec.control->hasHeightForWidth() ? _spec.control->heightForWidth(width)
                                              : _spec.control->sizeHint().height();
}

// At least 560, the width from which the row goes side by side: a 200 wide control would need only
// 220 + 16 + 200 = 436, a 400 wide one gives 636.
QSize LSettingRow::sizeHint() const
{
    const int control = _spec.control != nullptr ? _spec.control->sizeHint().width() : 0;
    const int width = std::max(560, labelBlockWidth + sideGap + control);
    return {width, heightForWidth(width)};
}

QSize LSettingRow::minimumSizeHint() const
{
    return {labelBlockWidth, heightForWidth(labelBlockWidth)};
}

// Must agree with the placing in resizeEvent(). Side by side at 600, the control gets 600 - 220 -
// 16 = 364 and the taller side decides. Stacked, the heights add up: label 40 and control 48 give
// 40 + 8 + 48 + 24 = 120.
int LSettingRow::heightForWidth(int width) const
{
    if (LBreakpoints::settingRowSideBySide(width)) {
        return std::max(labelHeight(labelBlockWidth), controlHeight(width - labelBlockWidth - sideGap))
               + 2 * settingInsetY;
    }
    return labelHeight(width) + stackGap + controlHeight(width) + 2 * settingInsetY;
}

void LSettingRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    auto placeLabel = [this](int x, int y, int blockWidth) {
        const int titleHeight = _title->heightForWidth(blockWidth);
        _title->setGeometry(x, y, blockWidth, titleHeight);
        if (_description != nullptr) {
            _description->setGeometry(x, y + titleHeight + 2, blockWidth,
                                      _description->heightForWidth(blockWidth));
        }
    };
    if (isSideBySide()) {
        const int inner = height() - 2 * settingInsetY;
        const int label = labelHeight(labelBlockWidth);
        // Each side is centred on its own: at height 72 the inner height is 48, so a 40 high label
        // starts at 12 + 4 = 16 and a 48 high control at 12.
        placeLabel(0, settingInsetY + (inner - label) / 2, labelBlockWidth);
        if (_spec.control != nullptr) {
            const int controlWidth = w - labelBlockWidth - sideGap;
            const int control = controlHeight(controlWidth);
            _spec.control->setGeometry(labelBlockWidth + sideGap, settingInsetY + (inner - control) / 2,
                                       controlWidth, control);
        }
        return;
    }
    placeLabel(0, settingInsetY, w);
    if (_spec.control != nullptr) {
        _spec.control->setGeometry(0, settingInsetY + labelHeight(w) + stackGap, w, controlHeight(w));
    }
}

void LSettingRow::paintEvent(QPaintEvent *)
{
    if (_spec.noSeparator) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(LPalette::line));
}
