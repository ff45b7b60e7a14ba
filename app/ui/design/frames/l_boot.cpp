/*
 * Supplies the widgets of the boot screens: toned buttons, code text, headings, the wizard's step
 * list, hints and group labels. The button, code text, step row and hint paint themselves, while
 * the others arrange text labels in a layout. Those that measure their own contents use the same
 * styles and paddings for the size hint and for painting, so both have to change together or text
 * is cut. The button keeps just its spec and works out colours, paddings and contents from it on
 * each call.
 */
#include "ui/design/frames/l_boot.h"

#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_paint.h"
#include "ui/design/tokens/l_text_label.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

// The window's width decides, not that of the widget passed in, so widgets in one window get the
// same answer.
bool lBootWide(const QWidget *place)
{
    return LBreakpoints::isBootWide(windowSizeOf(place).width());
}

// A given versionText wins as it stands, even when empty. Otherwise a boot version such as "2.1"
// becomes "Versión 2.1", and an absent or empty one gives no line.
std::optional<QString> bootVersionLine(const std::optional<QString> &versionText,
                                       const std::optional<QString> &bootVersionText)
{
    if (versionText) {
        return versionText;
    }
    if (bootVersionText && !bootVersionText->isEmpty()) {
        return QStringLiteral("Versión ") + *bootVersionText;
    }
    return std::nullopt;
}

// Each set is fill, label, border and key hint, in that order. A transparent border makes the
// button draw no outline.
LBootButtonColours bootButtonColours(LBootButtonTone tone)
{
    const QColor white = Qt::white;
    switch (tone) {
    case LBootButtonTone::plain:
        return {QColor::fromRgba(LPalette::quietFill), QColor::fromRgba(LPalette::ink), Qt::transparent,
                QColor::fromRgba(LPalette::muted)};
    case LBootButtonTone::primary:
        return {QColor::fromRgba(LPalette::accent), white, QColor::fromRgba(LPalette::accent),
                withOpacity(white, 0.75)};
    case LBootButtonTone::charge:
        return {QColor::fromRgba(LPalette::secondary), QColor::fromRgba(LPalette::onCharge),
                QColor::fromRgba(LPalette::secondary), withOpacity(LPalette::onCharge, 0.70)};
    case LBootButtonTone::link:
        return {Qt::transparent, QColor::fromRgba(LPalette::accent), Qt::transparent,
                QColor::fromRgba(LPalette::muted)};
    }
    // Reached only by a value outside the cases above; plain returns from within the switch, so
    // the call goes one level deep.
    return bootButtonColours(LBootButtonTone::plain);
}

LCodeText::LCodeText(const QString &text, const QColor &colour, qreal size, int weight, QWidget *parent)
    : QWidget(parent)
    , _text(text)
{
    _style.mono = true;
    _style.colour = colour;
    _style.size = size;
    _style.weight = weight;
    _style.lineHeight = 1.0;
    // Clicks pass to the widget beneath, so a code placed on something pressable does not block
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Maximum keeps a layout from stretching the widget beyond its text.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QSize LCodeText::sizeHint() const
{
    // Rounded up, because dropping the fraction would leave less room than the text measures.
    return {int(std::ceil(naturalTextWidth(_text, _style))), int(std::ceil(_style.lineBox()))};
}

void LCodeText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintText(painter, rect(), _text, _style, 1);
}

LBootButton::LBootButton(LBootButtonSpec spec, QWidget *parent)
    : LButtonBase(parent)
{
    setSpec(std::move(spec));
}

// The constructor comes through here too, so a later spec gets the same treatment: the base class
// receives the new key, label and action together.
void LBootButton::setSpec(LBootButtonSpec spec)
{
    _spec = std::move(spec);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    applyIdentity(_spec.key, _spec.label, _spec.onPressed);
}

// A link has 12 whatever its height. For the other tones the limit is 40, the same as in iconGap,
// while the label grows only from 44: a button of 40 has padding 20, gap 10 and label size 13.
qreal LBootButton::sidePadding() const
{
    if (_spec.tone == LBootButtonTone::link) {
        return 12;
    }
    return _spec.height >= 40 ? 20 : 10;
}

qreal LBootButton::iconGap() const
{
    return _spec.height < 40 ? 6 : 10;
}

qreal LBootButton::labelSize() const
{
    return _spec.height >= 44 ? 14 : 13;
}

// Both size hints and paintEvent start from this row, so what is measured is what gets painted.
// The icon is left unset when the spec has none.
LButtonContent LBootButton::content() const
{
    const LBootButtonColours colours = bootButtonColours(_spec.tone);
    LButtonContent row{.label = _spec.label, .keyHint = _spec.keyHint, .iconColour = colours.label};
    if (!_spec.icon.isEmpty()) {
        row.icon = {.markup = _spec.icon, .strokeWidth = 2.0};
    }
    row.iconGap = iconGap();
    row.hintGap = 10;
    return row;
}

QSize LBootButton::sizeHint() const
{
    LTextStyle style;
    // Size and weight have to match the style in paintEvent, or the measured width no longer fits
    // the painted label.
    style.size = labelSize();
    style.weight = 700;
    // The key hint is a code text of 11, weight 600, as the key-hint look is.
    const qreal natural = content().naturalWidth(style) + 2 * sidePadding();
    return {int(std::ceil(std::max(natural, _spec.minWidth))), int(std::ceil(_spec.height))};
}

QSize LBootButton::minimumSizeHint() const
{
    // Counts fixedWidth instead of the natural width, but still does not go below the spec's
    // minWidth.
    return {int(std::ceil(std::max(content().fixedWidth() + 2 * sidePadding(), _spec.minWidth))),
            int(std::ceil(_spec.height))};
}

std::pair<QColor, QColor> LBootButton::targetColours() const
{
    const LBootButtonColours colours = bootButtonColours(_spec.tone);
    // The state shows as a veil of the label's own colour over the fill, so each tone gets a
    // matching one without further colours.
    return {blendOver(colours.fill, stateOverlay(state(), colours.label, 0.08, 0.12)), colours.label};
}

void LBootButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        // Set before anything is drawn, so it fades fill, outline, label and hint alike.
        painter.setOpacity(0.4);
    }
    const LBootButtonColours colours = bootButtonColours(_spec.tone);
    // A pen of 1 is centred on its path, so the half-pixel inset puts the outline on whole pixels:
    // at width 100 the path runs from 0.5 to 99.5 and the stroke fills the first and last pixel
    // columns.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(colours.border.alpha() > 0 ? QPen(colours.border, 1) : Qt::NoPen);
    painter.setBrush(shownFill());
    painter.drawRoundedRect(box, LRadius::control, LRadius::control);
    LTextStyle style;
    style.size = labelSize();
    style.weight = 700;
    style.colour = colours.label;
    LButtonContent row = content();
    // The hint takes the tone's own hint colour at full strength: the look's 75 % is undone here.
    row.keyHintColour = std::nullopt;
    if (_spec.keyHint) {
        const qreal pad = sidePadding();
        const LTextStyle hint{.size = 11,
                              .weight = 600,
                              .colour = colours.keyHint,
                              .lineHeight = 1.0,
                              .letterSpacing = 0,
                              .figures = LFigures::proportional,
                              .mono = true};
        const qreal hintWidth = naturalTextWidth(*_spec.keyHint, hint);
        // The hint is painted separately below; left in the row it would be measured and drawn a
        // second time.
        row.keyHint.reset();
        // Label and hint are centred as one group. With width 200, padding 20 and a hint of 30,
        // 120 is available; a label row of 80 starts at 40 and ends at 120, and the hint runs from
        // 130 to 160, leaving 40 on both sides.
        const qreal available = width() - 2 * pad - hintWidth - 10;
        // A longer label is held to the available width, so the group starts at the padding and
        // the hint keeps its place.
        const qreal used = std::min(row.naturalWidth(style), available);
        const qreal start = pad + std::max<qreal>(0, (available - used) / 2);
        row.paint(painter, QRectF(start, 0, used, height()), style);
        paintText(painter,
                  QRectF(start + used + 10, (height() - hint.lineBox()) / 2, hintWidth + 1, hint.lineBox()),
                  *_spec.keyHint, hint, 0);
        return;
    }
    row.paint(painter, QRectF(rect()).adjusted(sidePadding(), 0, -sidePadding(), 0), style);
}

LBootHeading::LBootHeading(const std::optional<QString> &eyebrow, const QString &title, const QString &body,
                           QWidget *parent)
    : QWidget(parent)
{
    // The layout is installed on this widget, so the labels added to it become its children and
    // are deleted with it.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Without an eyebrow its spacing goes too, and the title starts at the very top.
    if (eyebrow) {
        auto *label = new LTextLabel(*eyebrow, {.size = 12,
                                                .weight = 600,
                                                .colour = QColor::fromRgba(LPalette::muted),
                                                .lineHeight = 0,
                                                .letterSpacing = 0,
                                                .figures = LFigures::tabular,
                                                .mono = false});
        label->setObjectName(QStringLiteral("boot-eyebrow"));
        column->addWidget(label);
        column->addSpacing(6);
    }
    auto *heading = new LTextLabel(title, {.size = 24,
                                           .weight = 800,
                                           .colour = QColor::fromRgba(LPalette::ink),
                                           .lineHeight = 1.2,
                                           .letterSpacing = -0.48,
                                           .figures = LFigures::proportional,
                                           .mono = false});
    heading->setObjectName(QStringLiteral("boot-title"));
    column->addWidget(heading);
    column->addSpacing(6);
    auto *text = new LTextLabel(body, {.size = 14,
                                       .weight = 400,
                                       .colour = QColor::fromRgba(LPalette::secondaryText),
                                       .lineHeight = 1.45,
                                       .letterSpacing = 0,
                                       .figures = LFigures::proportional,
                                       .mono = false});
    text->setObjectName(QStringLiteral("boot-body"));
    column->addWidget(text);
}

namespace {

// Opaque colours as alpha, red, green, blue. The step list paints no background of its own, so
// these light texts count on a dark one behind it.
constexpr QRgb sideText = 0xFFA5AEBD;
constexpr QRgb currentStepFill = 0xFF272B33;
constexpr QRgb doneTick = 0xFF8DB6FF;

// One row of the wizard's steps.
class BootStepRow final : public QWidget
{
public:
    BootStepRow(const LBootStep &step, bool current, bool done)
        : _step(step)
        , _current(current)
        , _done(done)
    {
        setFixedHeight(42);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = _current ? QColor(Qt::white) : QColor::fromRgba(sideText);
        if (_current) {
            painter.fillRect(rect(), QColor::fromRgba(currentStepFill));
            // Drawn after the fill, which would otherwise cover the stripe.
            painter.fillRect(QRect(0, 0, 3, height()), QColor::fromRgba(LPalette::accent));
        }
        const qreal middle = height() / 2.0;
        paintLineIcon(painter, QRectF(36, middle - 9, 18, 18), _step.icon, ink, 1.8);
        // The tick takes 16 and a gap of 12 from the label. In a row 360 wide the label runs from
        // 66 to 324, or to 296 when done, with the tick from 308 to 324.
        const qreal right = width() - 36 - (_done ? 16 + 12 : 0);
        const LTextStyle style{.size = 14,
                               .weight = 600,
                               .colour = ink,
                               .lineHeight = 0,
                               .letterSpacing = 0,
                               .figures = LFigures::proportional,
                               .mono = false};
        paintText(painter, QRectF(36 + 18 + 12, middle - style.lineBox() / 2, right - 66, style.lineBox()),
                  _step.label, style, 1);
        if (_done) {
            paintLineIcon(painter, QRectF(width() - 36 - 16, middle - 8, 16, 16), LIcons::check(),
                          QColor::fromRgba(doneTick), 2.6);
        }
    }

private:
    LBootStep _step;
    bool _current;
    bool _done;
};

} // namespace

// Rows before current are done and those after it are plain: with 2, rows 0 and 1 have a tick and
// row 2 is highlighted. An index equal to the number of steps ticks them all, and -1 marks none.
LBootSteps::LBootSteps(const QList<LBootStep> &steps, int current, const QString &title, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("boot-steps"));
    setFixedWidth(360);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *heading = new LTextLabel(title.toUpper(), {.size = 11,
                                                     .weight = 700,
                                                     .colour = QColor::fromRgba(sideText),
                                                     .lineHeight = 0,
                                                     .letterSpacing = 0.9,
                                                     .figures = LFigures::proportional,
                                                     .mono = false});
    heading->setMaxLines(1);
    heading->setContentsMargins(36, 0, 36, 0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(36, 0, 36, 0);
    titleRow->addWidget(heading);
    column->addLayout(titleRow);
    column->addSpacing(8);
    for (int i = 0; i < steps.size(); ++i) {
        auto *row = new BootStepRow(steps.at(i), i == current, i < current);
        // Numbered from zero, like current.
        row->setObjectName(QStringLiteral("paso-%1").arg(i));
        column->addWidget(row);
    }
}

LBootHint::LBootHint(const QString &text, LTone, QWidget *parent)
    : QWidget(parent)
    , _text(text)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes layouts ask heightForWidth, as the text wraps into more lines when the hint gets
    // narrower.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

namespace {
LTextStyle hintTextStyle()
{
    return {.size = 13,
            .weight = 400,
            .colour = QColor::fromRgba(LPalette::secondaryText),
            .lineHeight = 1.4,
            .letterSpacing = 0,
            .figures = LFigures::proportional,
            .mono = false};
}
// Where the text starts: inset 12, icon 16, gap 10, so 38.
constexpr qreal hintLead = 12 + 16 + 10;
} // namespace

QSize LBootHint::sizeHint() const
{
    // The text asks for at most 480, so the widest hint wished for is 38 + 480 + 12 = 530 and
    // longer text wraps. The height is then worked out for that very width.
    const int width =
        int(std::ceil(hintLead + std::min<qreal>(naturalTextWidth(_text, hintTextStyle()), 480) + 12));
    return {width, heightForWidth(width)};
}

int LBootHint::heightForWidth(int width) const
{
    // The wrapping width has to equal the one in paintEvent, or the text could need more lines
    // than the height allows.
    const qreal text = layoutText(_text, hintTextStyle(), width - hintLead - 12, 0).size.height();
    // The icon's 16 is the least content height, with 10 above and below: text 40 high gives 60,
    // and a lower limit of 36 holds for very short lines.
    return int(std::ceil(std::max<qreal>(text, 16) + 20));
}

void LBootHint::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, rect(), LRadius::control, QColor::fromRgba(LPalette::page));
    const LTextStyle style = hintTextStyle();
    const qreal text = layoutText(_text, style, width() - hintLead - 12, 0).size.height();
    const qreal top = (height() - text) / 2;
    // The icon is centred on the first line, not on the whole block: with a line box of 18 and
    // three lines it sits 1 below the top of the text.
    paintLineIcon(painter, QRectF(12, top + (std::min(text, style.lineBox()) - 16) / 2, 16, 16),
                  LIcons::info(), QColor::fromRgba(LPalette::accent), 1.8);
    paintText(painter, QRectF(hintLead, top, width() - hintLead - 12, text), _text, style, 0);
}

LBootGroupLabel::LBootGroupLabel(const QString &text, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    // A layout's default margins would push the label inwards.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LTextLabel(text, {.size = 12,
                                            .weight = 600,
                                            .colour = QColor::fromRgba(LPalette::muted),
                                            .lineHeight = 0,
                                            .letterSpacing = 0,
                                            .figures = LFigures::proportional,
                                            .mono = false}));
}
