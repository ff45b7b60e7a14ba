/*
 * Builds and paints the controls that offer a choice: rows of chips, wrapping pills, a segmented
 * track and tiles with a badge. Their tappable parts share one base face, which holds the selected
 * state, the tap callback and the progress of the border. A tap only calls the callback with the
 * option's value, and the selected look changes when the owner sets it. Containers find the
 * selected option by comparing QVariant values, and an invalid selected value matches no option.
 * Size hints and paint code repeat the same margins and text styles, so the two have to be changed
 * together.
 */
#include "ui/design/buttons/l_choice_chips.h"

#include "ui/design/tokens/l_paint.h"
#include "ui/design/tokens/l_text_label.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QPainter>
#include <QRegularExpression>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr int borderMs = 200;

// The weight depends on the selection, so a label's natural width does too. sizeHint and
// paintEvent both take the style from here with the same flag, which keeps measured and painted
// text alike.
LTextStyle chipLabel(bool selected)
{
    return {.size = 15,
            .weight = selected ? 800 : 700,
            .colour = QColor::fromRgba(selected ? LPalette::ink : LPalette::secondaryText)};
}

// Tabular figures give digits one common width, so a count in a pill does not shift its neighbours
// when a digit changes. The white selected colour relies on the navy fill that the pill paints
// behind it.
LTextStyle pillLabel(bool selected)
{
    return {.size = 13,
            .weight = selected ? 700 : 600,
            .colour = selected ? QColor(Qt::white) : QColor::fromRgba(LPalette::ink),
            .figures = LFigures::tabular};
}

const LTextStyle segmentLabel{.size = 13, .weight = 700};

void paintCentred(QPainter &painter, const QRectF &box, const QString &text, const LTextStyle &style)
{
    const qreal line = style.lineBox();
    paintText(painter, QRectF(box.left(), box.center().y() - line / 2, box.width(), line), text, style, 1,
              Qt::AlignHCenter);
}

// What a face does when tapped: report its value, or nothing when there is no callback.
std::function<void()> reportValue(const LChoiceAction &onChanged, const QVariant &value)
{
    // The empty function has to stay empty: setFace tests it to disable the face. A lambda around
    // a missing callback would look like a real action and then fail when called.
    if (!onChanged) {
        return {};
    }
    // Captures copies, because the references belong to the constructor call and the tap comes
    // long after it.
    return [onChanged, value] { onChanged(value); };
}

} // namespace

LChoiceFace::LChoiceFace(QWidget *parent)
    : QAbstractButton(parent)
{
    // Being checkable lets setChecked pass the selected state on to Qt and its accessibility
    // support. The empty nextCheckState override stops a click from toggling it.
    setCheckable(true);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_onTap) {
            // Runs a copy, because the callback may replace _onTap or delete this face while it is
            // still running. For the same reason nothing here touches the face after the call.
            const std::function<void()> tap = _onTap;
            tap();
        }
    });
}

void LChoiceFace::keyPressEvent(QKeyEvent *event)
{
    // A held Enter counts once, since its repeats are not turned into clicks. Space and the other
    // keys go on to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()
        && _onTap) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// Puts the face into its first state without animation. The callback decides whether it can be
// used: an empty one disables the face and leaves the plain arrow cursor. Constructors call this
// after their own fields are set.
void LChoiceFace::setFace(bool selected, std::function<void()> onTap)
{
    _selected = selected;
    _onTap = std::move(onTap);
    setChecked(selected);
    setEnabled(bool(_onTap));
    setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    animateBorder(false);
    update();
}

void LChoiceFace::setSelected(bool selected)
{
    // Setting the same state again must not restart the border animation, as happens when a row
    // updates its chips and most of them keep their state.
    if (selected == _selected) {
        return;
    }
    _selected = selected;
    setChecked(selected);
    animateBorder(true);
    update();
}

// Moves the border progress to 1 for selected or 0 for not selected, either at once or from
// wherever it stands now. A face deselected at 0.4 runs from 0.4 down to 0, so the border does not
// jump.
void LChoiceFace::animateBorder(bool animate)
{
    const qreal target = _selected ? 1 : 0;
    // A face that is not visible takes the final value directly, so it appears settled when it is
    // first shown.
    if (!animate || !isVisible()) {
        _border = target;
        return;
    }
    // Created on the first visible change and then reused. The face is its parent and deletes it.
    if (_borderAnimation == nullptr) {
        _borderAnimation = new QVariantAnimation(this);
        _borderAnimation->setDuration(borderMs);
        connect(_borderAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            _border = value.toReal();
            update();
        });
    }
    // start() does nothing on an animation that is already running, so a change in the middle of a
    // run has to stop it first.
    _borderAnimation->stop();
    _borderAnimation->setStartValue(_border);
    _borderAnimation->setEndValue(target);
    _borderAnimation->start();
}

LChoiceChip::LChoiceChip(const LChoice &choice, bool selected, std::function<void()> onTap, qreal minHeight,
                         QWidget *parent)
    : LChoiceFace(parent)
    , _label(choice.label)
    , _minHeight(minHeight)
{
    setObjectName(choice.key);
    setText(choice.label);
    setAccessibleName(choice.label);
    // Ignoring the horizontal hint, together with the equal stretch in the row, gives chips the
    // same width whatever their labels. The height stays at the hint.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFace(selected, std::move(onTap));
}

QSize LChoiceChip::sizeHint() const
{
    const LTextStyle style = chipLabel(isSelected());
    return {int(std::ceil(naturalTextWidth(_label, style) + 20)),
            int(std::ceil(std::max(_minHeight, style.lineBox() + 16)))};
}

void LChoiceChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(isSelected() ? withOpacity(LPalette::accent, 0.06)
                                  : QColor::fromRgba(LPalette::quietFill));
    painter.drawRoundedRect(box, LRadius::control, LRadius::control);
    if (borderProgress() > 0) {
        painter.setPen(QPen(withOpacity(LPalette::accent, borderProgress()), 2));
        painter.setBrush(Qt::NoBrush);
        // A pen 2 wide reaches 1 to each side of its path. Moving the path in by 1 keeps the whole
        // stroke inside the chip, and the radius shrinks by 1 so that the outer edge follows the
        // fill's corners.
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), LRadius::control - 1, LRadius::control - 1);
    }
    // The pressed tint covers fill and border but is painted before the label, so the text keeps
    // its full colour.
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(LPalette::ink, 0.06));
        painter.drawRoundedRect(box, LRadius::control, LRadius::control);
    }
    paintCentred(painter, box.adjusted(10, 8, -10, -8), _label, chipLabel(isSelected()));
}

LChoiceChips::LChoiceChips(const QList<LChoice> &options, const QVariant &selected,
                           const LChoiceAction &onChanged, qreal minHeight, qreal gap, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The layout takes whole pixels, so a fractional gap is cut: 8.5 becomes 8.
    row->setSpacing(int(gap));
    for (const LChoice &choice : options) {
        auto *chip = new LChoiceChip(choice, selected.isValid() && choice.value == selected,
                                     reportValue(onChanged, choice.value), minHeight);
        _chips.append({choice.value, chip});
        // The chip was made without a parent; adding it to this widget's layout makes it a child,
        // which also settles who deletes it.
        row->addWidget(chip, 1);
    }
}

// Passes the new state to each chip, and chips whose state does not change return early. An
// invalid value clears the selection. The callback is not called, so a screen can use this from
// inside it.
void LChoiceChips::setSelected(const QVariant &selected)
{
    for (const auto &[value, chip] : _chips) {
        chip->setSelected(selected.isValid() && value == selected);
    }
}

LFilterPill::LFilterPill(LFilterPillSpec spec, QWidget *parent)
    : LChoiceFace(parent)
    , _spec(std::move(spec))
{
    setObjectName(_spec.key);
    setText(_spec.label);
    setAccessibleName(_spec.label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFace(_spec.selected, _spec.onTap);
}

// The 24 is the 12 left free at each side of the label in paintEvent. Rounding up keeps a fraction
// of a pixel from cutting the text.
QSize LFilterPill::sizeHint() const
{
    return {int(std::ceil(naturalTextWidth(_spec.label, pillLabel(_spec.selected)) + 24)),
            int(std::ceil(_spec.height))};
}

void LFilterPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(_spec.selected ? LPalette::navy : LPalette::quietFill));
    painter.drawRoundedRect(rect(), LRadius::control, LRadius::control);
    // The pen is still off from the fill, so pressing adds only a tint.
    if (isDown()) {
        painter.setBrush(withOpacity(LPalette::ink, 0.08));
        painter.drawRoundedRect(rect(), LRadius::control, LRadius::control);
    }
    paintCentred(painter, QRectF(rect()).adjusted(12, 0, -12, 0), _spec.label, pillLabel(_spec.selected));
}

LChoicePills::LChoicePills(const QList<LChoice> &options, const QVariant &selected,
                           const LChoiceAction &onChanged, QWidget *parent)
    : QWidget(parent)
{
    for (const LChoice &choice : options) {
        // The pills are direct children without a layout; flow gives them their positions.
        _pills.append(new LFilterPill({.key = choice.key,
                                       .label = choice.label,
                                       .selected = selected.isValid() && choice.value == selected,
                                       .onTap = reportValue(onChanged, choice.value),
                                       .height = 32},
                                      this));
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Wrapping makes the height depend on the width, so a surrounding layout has to ask
    // heightForWidth instead of relying on the size hint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Lays the pills out from left to right and returns the height used; without apply it only
// measures, so measuring and placing cannot differ. At width 200, pills 80, 70 and 60 wide start
// at 0, at 89 and, since 168 + 60 is over 200, on a second line at y 32 + 9 = 41. The result is
// 73. No pills give 0.
int LChoicePills::flow(int width, bool apply) const
{
    constexpr int spacing = 9;
    int x = 0;
    int y = 0;
    int line = 0;
    for (LFilterPill *pill : _pills) {
        const QSize size = pill->sizeHint();
        // The test for x > 0 keeps a pill wider than the whole row on the current line, where a
        // wrap would only leave an empty line above it.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += line + spacing;
            line = 0;
        }
        if (apply) {
            pill->setGeometry(x, y, size.width(), size.height());
        }
        x += size.width() + spacing;
        line = std::max(line, size.height());
    }
    return y + line;
}

// The width that holds the pills on one line. Each pill adds the gap of 9 used in flow, and the
// last gap is taken off again; the maximum keeps an empty set at 0. flow wraps only when a pill
// goes past the width, so an exact fit stays on one line.
QSize LChoicePills::sizeHint() const
{
    int width = 0;
    for (LFilterPill *pill : _pills) {
        width += pill->sizeHint().width() + 9;
    }
    width = std::max(0, width - 9);
    return {width, flow(width, false)};
}

int LChoicePills::heightForWidth(int width) const
{
    return flow(width, false);
}

void LChoicePills::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    flow(width(), true);
}

QString choiceValueText(const QVariant &value)
{
    const QMetaType type = value.metaType();
    if (type.flags() & QMetaType::IsEnumeration) {
        // Keeps only the part after the last scope, because the meta object lists its enumerators
        // by their plain names: "Outer::Kind" becomes "Kind", and its value small gives
        // "Kind.small".
        const QString typeName = QString::fromLatin1(type.name()).section(QStringLiteral("::"), -1);
        // An enumeration that is not registered with a meta object has no owner here and falls
        // through to the plain text form below.
        if (const QMetaObject *owner = type.metaObject()) {
            const int index = owner->indexOfEnumerator(typeName.toLatin1().constData());
            if (index >= 0) {
                const QMetaEnum meta = owner->enumerator(index);
                return typeName + QLatin1Char('.') + QString::fromLatin1(meta.valueToKey(value.toInt()));
            }
        }
    }
    return value.toString();
}

namespace {

// One segment: a transparent tap area over the segment the control draws.
class SegmentArea final : public LChoiceFace
{
public:
    SegmentArea(const QString &label, bool selected, std::function<void()> tap, QWidget *parent)
        : LChoiceFace(parent)
    {
        setText(label);
        setAccessibleName(label);
        setFace(selected, std::move(tap));
    }

protected:
    void paintEvent(QPaintEvent *) override {}
};

// The track shows by 3 around the segments, which makes the control 34 + 6 = 40 high.
constexpr qreal trackInset = 3;
constexpr qreal segmentHeight = 34;

} // namespace

// Creates one tap area per option in the same order. Painting and resizing match _options,
// _segments and the widths by index, so the three must keep the same length and order.
LSegmented::LSegmented(const QList<std::pair<QVariant, QString>> &options, const QVariant &selected,
                       const LChoiceAction &onChanged, QWidget *parent)
    : QWidget(parent)
    , _options(options)
    , _selected(selected)
{
    for (const auto &[value, label] : options) {
        auto *segment = new SegmentArea(label, selected.isValid() && value == selected,
                                        reportValue(onChanged, value), this);
        segment->setObjectName(QStringLiteral("segment-") + choiceValueText(value));
        _segments.append(segment);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The 28 is the 14 left free at each side of the label in paintEvent. One style measures selected
// and other labels alike, so the selection does not move the segments.
QList<qreal> LSegmented::segmentWidths() const
{
    QList<qreal> widths;
    for (const auto &option : _options) {
        widths.append(naturalTextWidth(option.second, segmentLabel) + 28);
    }
    return widths;
}

// The natural size before any scaling. Labels 50 and 60 wide give 6 + 78 + 88 = 172 by 40.
QSize LSegmented::sizeHint() const
{
    qreal width = 2 * trackInset;
    for (const qreal w : segmentWidths()) {
        width += w;
    }
    return {int(std::ceil(width)), int(segmentHeight + 2 * trackInset)};
}

// The factor that fits the natural width into the actual one, capped at 1. A natural width of 200
// gives 0.75 in 150 and 1 in 300. The height plays no part.
qreal LSegmented::scale() const
{
    const qreal natural = sizeHint().width();
    return natural > width() && natural > 0 ? width() / natural : 1.0;
}

void LSegmented::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const qreal s = scale();
    qreal x = trackInset;
    const QList<qreal> widths = segmentWidths();
    for (int i = 0; i < _segments.size(); ++i) {
        // The tap areas are real child widgets, which the painter's scale does not reach, so the
        // same factor is applied to them by hand. x itself stays in natural units.
        _segments.at(i)->setGeometry(
            QRectF(x * s, trackInset * s, widths.at(i) * s, segmentHeight * s).toRect());
        x += widths.at(i);
    }
}

void LSegmented::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on everything is in natural units, which is why the track uses the size hint and
    // not the widget's rectangle.
    painter.scale(scale(), scale());
    const QSizeF natural = sizeHint();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(LPalette::quietFill));
    painter.drawRoundedRect(QRectF(QPointF(0, 0), natural), 10, 10);
    qreal x = trackInset;
    const QList<qreal> widths = segmentWidths();
    for (int i = 0; i < _options.size(); ++i) {
        const QRectF box(x, trackInset, widths.at(i), segmentHeight);
        const bool selected = _selected.isValid() && _options.at(i).first == _selected;
        LTextStyle style = segmentLabel;
        style.colour = QColor::fromRgba(selected ? LPalette::ink : LPalette::secondaryText);
        if (selected) {
            // The shadow goes first, so that the white segment covers the part of it that lies
            // inside.
            paintShadow(painter, box, LRadius::control, LRadius::control,
                        {withOpacity(LPalette::ink, 0.03), 1, 2});
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(box, LRadius::control, LRadius::control);
        }
        paintCentred(painter, box.adjusted(14, 0, -14, 0), _options.at(i).second, style);
        x += widths.at(i);
    }
}

LBrandTileColours brandTileColours(int paletteIndex)
{
    static constexpr LBrandTileColours palette[] = {{0xFFEAF7FF, 0xFF0066FF}, {0xFFFFF1F1, 0xFFA82626},
                                                    {0xFFEDFBF6, 0xFF04724D}, {0xFFFFF3E6, 0xFF9A6614},
                                                    {0xFFEEF4FF, 0xFF13275A}, {0xFFF6F1EA, 0xFF5A6B85}};
    // The remainder keeps the sign of a negative index in C++, so 6 is added before the second
    // modulo: -1 gives 5, and 7 gives 1. The result stays within the six palette entries.
    const int index = ((paletteIndex % 6) + 6) % 6;
    return palette[index];
}

LBrandTile::LBrandTile(LBrandTileSpec spec, QWidget *parent)
    : LChoiceFace(parent)
    , _spec(std::move(spec))
{
    setObjectName(_spec.key);
    setText(_spec.title);
    setAccessibleName(_spec.title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFace(_spec.selected, _spec.onTap);
}

// Takes the start of the first two words, or two characters of a single one: "blue sky shop" gives
// "BS" and "acme" gives "AC". A blank name gives "?".
QString LBrandTile::initials(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList parts = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    QString result;
    if (parts.isEmpty()) {
        result = QStringLiteral("?");
    } else if (parts.size() == 1) {
        result = parts.first().left(2);
    } else {
        result = parts.at(0).left(1) + parts.at(1).left(1);
    }
    return result.toUpper();
}

QSize LBrandTile::sizeHint() const
{
    // The badge is 44 high and has 11 free above and below it.
    return {240, 44 + 22};
}

void LBrandTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(isSelected() ? withOpacity(LPalette::accent, 0.06) : QColor(Qt::white));
    painter.drawRoundedRect(box, LRadius::control, LRadius::control);
    // The border moves from the 1-wide line to the 2-wide blue over 200 ms.
    const qreal t = borderProgress();
    const qreal borderWidth = 1 + t;
    painter.setPen(QPen(mixColours(QColor::fromRgba(LPalette::line), QColor::fromRgba(LPalette::accent), t),
                        borderWidth));
    painter.setBrush(Qt::NoBrush);
    // The path moves in by half the current pen width, so the outer edge of the border stays on
    // the tile's edge while it grows from 1 to 2.
    const qreal half = borderWidth / 2;
    painter.drawRoundedRect(box.adjusted(half, half, -half, -half), LRadius::control - half,
                            LRadius::control - half);
    const LBrandTileColours colours = brandTileColours(_spec.paletteIndex);
    const QRectF badge(12, box.center().y() - 22, 44, 44);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(colours.badge));
    painter.drawRoundedRect(badge, LRadius::control, LRadius::control);
    paintCentred(painter, badge, initials(_spec.title),
                 {.size = 15, .weight = 800, .colour = QColor::fromRgba(colours.initials)});
    // The badge ends at 12 + 44 = 56, so the text starts at 68. A tile 240 wide leaves 240 - 68 -
    // 12 = 160 for it.
    const qreal left = badge.right() + 12;
    const qreal textWidth = box.width() - left - 12;
    const LTextStyle title{.size = 15, .weight = 800, .letterSpacing = -0.15};
    const LTextStyle subtitle{.size = 12, .weight = 400, .colour = QColor::fromRgba(LPalette::faint)};
    const qreal column = title.lineBox() + subtitle.lineBox();
    // Title and subtitle are centred as one block, with the subtitle directly below the title's
    // line box.
    const qreal top = box.center().y() - column / 2;
    paintText(painter, QRectF(left, top, textWidth, title.lineBox()), _spec.title, title, 1);
    paintText(painter, QRectF(left, top + title.lineBox(), textWidth, subtitle.lineBox()), _spec.subtitle,
              subtitle, 1);
}
