/*
 * Implements the signal family's switch, segmented control and stepper, each painted by hand over
 * tap surfaces. The owner holds the real value: a tap only calls the owner's callback, and the
 * control shows the outcome once the owner hands it back. The exception is the segmented control's
 * arrow keys, which move the selection at once and then report it. The segmented control builds a
 * fresh row of options for each change, while the stepper keeps its two buttons and places them
 * again. Heights come from the window's density, so both of these also react to a window watch.
 */
#include "ui/design/signal/l_signal_controls.h"

#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/frames/l_wrap.h"
#include "ui/design/tokens/l_paint.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_window_watch.h"
#include "ui/line_icon/line_icon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

#include <cmath>

SSwitch::SSwitch(bool value, std::function<void(bool)> onChanged, QWidget *parent)
    : LTapSurface(parent)
    , _value(value)
    , _onChanged(std::move(onChanged))
    , _position(value ? 1 : 0)
    , _slide(new QVariantAnimation(this))
{
    setCheckable(true);
    setChecked(value);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    _slide->setDuration(120);
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &position) {
        _position = position.toReal();
        update();
    });
    if (_onChanged) {
        // Reports the opposite value but leaves _value alone: the knob moves only when the owner
        // answers with setValue, so a refused change leaves the switch as it was. Without a
        // callback there is no action, and paintEvent draws the switch at half strength.
        setAction([this] { _onChanged(!_value); });
    }
}

void SSwitch::setValue(bool value)
{
    if (value == _value) {
        return;
    }
    _value = value;
    setChecked(value);
    // The slide starts from where the knob is drawn now, not from an end. Turned off at 0.4 on its
    // way to 1, it runs from 0.4 back to 0 without a jump.
    _slide->stop();
    _slide->setStartValue(_position);
    _slide->setEndValue(value ? 1.0 : 0.0);
    _slide->start();
}

void SSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(hasAction() ? 1.0 : 0.5);
    const QColor off = QColor::fromRgba(0xFFCCD4E0);
    const QColor on = QColor::fromRgba(LPalette::accent);
    QColor track;
    // Each channel moves from the off colour to the on colour in step with the knob, so halfway
    // through the slide the track shows the even mix of both.
    track.setRgbF(off.redF() + float(_position) * (on.redF() - off.redF()),
                  off.greenF() + float(_position) * (on.greenF() - off.greenF()),
                  off.blueF() + float(_position) * (on.blueF() - off.blueF()));
    const QRectF box(0, 0, 44, 26);
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(box, 13, 13);
    const qreal knob = 20;
    // The knob travels 44 - 6 - 20 = 18, so its left edge runs from 3 to 21 and it keeps a margin
    // of 3 at both ends.
    const QRectF knobBox(3 + _position * (44 - 6 - knob), 3, knob, knob);
    paintShadow(painter, knobBox, knob / 2, knob / 2, {withOpacity(LPalette::ink, 0.2), 1, 3});
    painter.setBrush(QColor::fromRgba(LPalette::surface));
    painter.drawEllipse(knobBox);
}

namespace {

constexpr qreal optionSide = 12;
constexpr qreal optionGap = 2;

// Selection changes only the colour, not size or weight, so an option keeps its width when chosen
// and its neighbours stay in place.
LTextStyle optionLabel(bool selected)
{
    return {.size = 13,
            .weight = 600,
            .colour = QColor::fromRgba(selected ? LPalette::ink : LPalette::secondaryText)};
}

LTextStyle optionCount()
{
    return {
        .size = 13, .weight = 600, .colour = QColor::fromRgba(LPalette::muted), .figures = LFigures::tabular};
}

// One option of a segmented control: white and raised when selected.
class SegOption final : public LTapSurface
{
public:
    SegOption(const SSegOption &option, bool selected, int height, QWidget *parent)
        : LTapSurface(parent)
        , _option(option)
        , _selected(selected)
        , _height(height)
    {
        setObjectName(option.key);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // A label 40 wide with a count 10 wide gives 24 + 40 + 4 + 10 = 78.
        qreal width = 2 * optionSide + naturalTextWidth(_option.label, optionLabel(_selected));
        if (_option.count) {
            width += 4 + naturalTextWidth(*_option.count, optionCount());
        }
        return {int(std::ceil(width)), _height};
    }

    bool isSelectedOption() const { return _selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (_selected) {
            paintShadow(painter, QRectF(rect()), 5, 5, {withOpacity(LPalette::ink, 0.08), 1, 2});
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(LPalette::surface));
            painter.drawRoundedRect(QRectF(rect()), 5, 5);
        }
        const LTextStyle label = optionLabel(_selected);
        const qreal labelWidth = naturalTextWidth(_option.label, label);
        const qreal countWidth = _option.count ? 4 + naturalTextWidth(*_option.count, optionCount()) : 0;
        // Label and count are centred as one group. At a width of 78, with a label of 40 and a
        // count of 10, the label starts at (78 - 40 - 14) / 2 = 12 and the count at 56.
        const qreal x = (width() - labelWidth - countWidth) / 2;
        const qreal line = label.lineBox();
        paintText(painter, QRectF(x, (height() - line) / 2, labelWidth + 1, line), _option.label, label, 1);
        if (_option.count) {
            paintText(painter, QRectF(x + labelWidth + 4, (height() - line) / 2, countWidth, line),
                      *_option.count, optionCount(), 1);
        }
    }

private:
    SSegOption _option;
    bool _selected;
    int _height;
};

} // namespace

SSeg::SSeg(QList<SSegOption> options, QVariant selected, std::function<void(const QVariant &)> onChanged,
           QWidget *parent)
    : QWidget(parent)
    , _options(std::move(options))
    , _selected(std::move(selected))
    , _onChanged(std::move(onChanged))
    , _scroll(new LScrollArea(this))
{
    // The control never grows past its row of options, but it may be made narrower, and the row
    // then scrolls inside it.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    lBareScroll(_scroll);
    // The options are taps; the control itself is the keyboard's stop, and the arrows choose.
    if (_onChanged) {
        setFocusPolicy(Qt::StrongFocus);
    }
    new LWindowWatch(this, [this] { rebuild(); });
    rebuild();
}

void SSeg::keyPressEvent(QKeyEvent *event)
{
    const int step = event->key() == Qt::Key_Right ? 1 : event->key() == Qt::Key_Left ? -1 : 0;
    if (step == 0 || !_onChanged || _options.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted before the ends are checked, so an arrow pressed at the first or last option stays
    // here and does not reach the parent.
    event->accept();
    qsizetype at = 0;
    while (at < _options.size() && _options[at].value != _selected) {
        ++at;
    }
    // A selection that matches no option leaves at equal to the size, and either arrow then picks
    // the first option. Otherwise the step stops at the ends: with three options, Right on index 2
    // clamps 3 back to 2 and nothing is reported.
    const qsizetype next =
        at >= _options.size() ? 0 : std::clamp<qsizetype>(at + step, 0, _options.size() - 1);
    if (next == at) {
        return;
    }
    const QVariant value = _options[next].value;
    // Unlike a tap, the keyboard selects here before the owner hears of it, so the next arrow goes
    // on from the new option even if the owner never calls setOptions.
    _selected = value;
    rebuild();
    // The owner may draw a new control in this one's place: nothing of this one is used after.
    const std::function<void(const QVariant &)> changed = _onChanged;
    changed(value);
}

// The focus ring in paintEvent follows hasFocus(), so gaining or losing focus needs a repaint.
void SSeg::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void SSeg::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

// Does not call _onChanged, so the owner can call this from its own callback without starting a
// loop.
void SSeg::setOptions(QList<SSegOption> options, QVariant selected)
{
    _options = std::move(options);
    _selected = std::move(selected);
    rebuild();
}

int SSeg::controlHeight() const
{
    return SDense::of(this).control();
}

void SSeg::rebuild()
{
    // Read before the row is swapped, because the scroll bar loses its position with the old row.
    const int scrolled = _scroll->horizontalScrollBar()->value();
    auto *row = new QWidget;
    row->setAutoFillBackground(false);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(optionGap));
    for (const SSegOption &option : std::as_const(_options)) {
        const bool selected = option.value == _selected;
        auto *face = new SegOption(option, selected, controlHeight() - 6, row);
        // The selected option gets no action, so tapping it again reports nothing. The others
        // capture their own copy of the value, which stays valid when _options is replaced.
        if (!selected && _onChanged) {
            face->setAction([this, value = option.value] { _onChanged(value); });
        }
        layout->addWidget(face);
    }
    // The old row may hold the option whose tap led here: it goes later, not now.
    lDiscard(_scroll->takeWidget());
    _scroll->setWidget(row);
    // Setting a scroll area's widget turns its background fill on, so it is turned off again to
    // let the control's own fill show between the options.
    row->setAutoFillBackground(false);
    _row = row;
    // The row needs its full size before the scroll position is restored, as the bar clamps the
    // value to its range. A shorter new row therefore ends up scrolled to its end at most.
    _row->adjustSize();
    _scroll->horizontalScrollBar()->setValue(scrolled);
    updateGeometry();
    // Called by hand because the new row must be sized even when the control's own size stays the
    // same. The handler ignores its event, so null is fine here.
    resizeEvent(nullptr);
}

QSize SSeg::sizeHint() const
{
    const QSize row = _row != nullptr ? _row->sizeHint() : QSize();
    // The row sits 3 in from each side: three options of 60 with two gaps of 2 make 184, and the
    // control asks for 190.
    return {row.width() + 6, controlHeight()};
}

QSize SSeg::minimumSizeHint() const
{
    return {0, controlHeight()};
}

void SSeg::resizeEvent(QResizeEvent *)
{
    _scroll->setGeometry(3, 3, std::max(0, width() - 6), std::max(0, height() - 6));
    if (_row != nullptr) {
        // The row keeps its natural width whatever the control's width is; the difference is what
        // can be scrolled.
        _row->resize(_row->sizeHint().width(), controlHeight() - 6);
    }
}

void SSeg::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(LPalette::quietFill));
    painter.drawRoundedRect(QRectF(rect()), 7, 7);
    if (hasFocus()) {
        painter.setPen(QPen(QColor::fromRgba(LPalette::accent), 2));
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its path, so an inset of 1 keeps the whole ring inside
        // the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

namespace {

const QString &minusGlyph()
{
    // Static, so the returned reference stays valid after the call.
    static const QString glyph = QStringLiteral("<path d=\"M5 12h14\"/>");
    return glyph;
}

const QString &plusGlyph()
{
    static const QString glyph = QStringLiteral("<path d=\"M12 5v14M5 12h14\"/>");
    return glyph;
}

class StepButton final : public LTapSurface
{
public:
    StepButton(const QString &glyph, QWidget *parent)
        : LTapSurface(parent)
        , _glyph(glyph)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isHovered() && isEnabled()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgba(0xFFDDE3EC));
            painter.drawRoundedRect(QRectF(rect()), 7, 7);
        }
        const qreal side = 18;
        paintLineIcon(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side), _glyph,
                      QColor::fromRgba(LPalette::secondaryText), sIconStroke);
    }

private:
    QString _glyph;
};

LTextStyle quantityStyle()
{
    return {
        .size = 13, .weight = 700, .colour = QColor::fromRgba(LPalette::ink), .figures = LFigures::tabular};
}

} // namespace

// Does no counting of its own: the buttons run the owner's callbacks, and the quantity is drawn as
// the text the spec carries.
SStepper::SStepper(SStepperSpec spec, QWidget *parent)
    : QWidget(parent)
    , _spec(std::move(spec))
    , _minus(new StepButton(minusGlyph(), this))
    , _plus(new StepButton(plusGlyph(), this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _minus->setObjectName(_spec.minusKey);
    _plus->setObjectName(_spec.plusKey);
    _minus->setToolTip(QStringLiteral("Quitar uno"));
    _plus->setToolTip(QStringLiteral("Agregar uno"));
    _minus->setAction(_spec.onMinus);
    _plus->setAction(_spec.onPlus);
    new LWindowWatch(this, [this] {
        updateGeometry();
        // The default button width follows the density, so the buttons are placed again even if
        // the stepper's own size does not change and no resize event comes.
        resizeEvent(nullptr);
    });
}

qreal SStepper::stepperHeight() const
{
    return _spec.height.value_or(SDense::of(this).control());
}

qreal SStepper::buttonWidth() const
{
    // By default 38 - 4 = 34 on a desk screen and 48 - 4 = 44 on narrower ones.
    return _spec.buttonWidth.value_or(SDense::of(this).control() - 4);
}

// The spec's text width is a floor that keeps the buttons still while the number changes: with a
// floor of 28, a text of 20 takes 28 and one of 35 takes 35. The text is measured once, on first
// use.
qreal SStepper::quantityWidth() const
{
    if (!_naturalWidth) {
        _naturalWidth = naturalTextWidth(_spec.text, quantityStyle());
    }
    return std::max(_spec.textWidth, *_naturalWidth);
}

QSize SStepper::sizeHint() const
{
    return {int(std::ceil(2 * buttonWidth() + quantityWidth())), int(std::ceil(stepperHeight()))};
}

void SStepper::resizeEvent(QResizeEvent *)
{
    const int button = int(std::round(buttonWidth()));
    _minus->setGeometry(0, 0, button, height());
    // Placed from the right edge, so any width beyond the hint goes to the quantity in the middle.
    _plus->setGeometry(width() - button, 0, button, height());
}

void SStepper::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(LPalette::quietFill));
    painter.drawRoundedRect(QRectF(rect()), 7, 7);
    const LTextStyle style = quantityStyle();
    const qreal line = style.lineBox();
    const qreal left = buttonWidth();
    const QRectF place(left, (height() - line) / 2, width() - 2 * left, line);
    // The text is laid out again only when its rectangle changes, so a plain repaint reuses the
    // last layout.
    if (!_placed || _placedIn != place) {
        _placed = placeText(place, _spec.text, style, 1, Qt::AlignHCenter);
        _placedIn = place;
    }
    paintPlacedText(painter, *_placed);
}
