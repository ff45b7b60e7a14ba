/*
 * Builds three kinds of input: a labelled text field, a large-figure field and a search box. Each
 * constructor makes the Qt input, hands it to an LInputBinding with the controller and callbacks,
 * and makes it the focus proxy. The text and search fields then put it in an LDecoratedInput,
 * which does the measuring and painting. LMoneyField does both itself: it keeps its spec,
 * resizeEvent works out the box and places the input, and paintEvent draws round that geometry.
 * Its height and painting share the same styles and gaps, which must stay in step.
 */
#include "ui/design/fields/l_money_field.h"

#include "ui/design/fields/l_text_controller.h"
#include "ui/design/tokens/l_icons.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Used for the text field's label widget and for the label LMoneyField paints, so both kinds of
// field match on a form.
LTextStyle fieldLabelStyle()
{
    return {.size = 13.5, .weight = 700, .colour = QColor::fromRgba(LPalette::secondaryText)};
}

// The label is made without a parent, so the caller must add it to a layout, which gives it one.
LTextLabel *fieldLabel(const QString &text)
{
    auto *label = new LTextLabel(text, fieldLabelStyle());
    label->setMaxLines(1);
    return label;
}

} // namespace

LInputDecoration textFieldDecoration(const LTextFieldSpec &spec)
{
    LInputDecoration decoration =
        lInputDecoration({.hint = spec.hint, .helperText = spec.helpText, .errorText = spec.error});
    decoration.hintStyle = {.size = 15, .weight = 400, .colour = QColor::fromRgba(LPalette::faint)};
    decoration.helperStyle = {
        .size = 13, .weight = 400, .colour = QColor::fromRgba(LPalette::muted), .lineHeight = 1.5};
    // LDecoratedInput applies this limit to the error text as well as to the help text.
    decoration.helperMaxLines = 3;
    decoration.errorStyle = {.size = 13, .weight = 400, .colour = QColor::fromRgba(LPalette::danger)};
    decoration.padding = QMarginsF(14, 13, 14, 13);
    // The label is a separate widget above the box, so no line is reserved for it inside.
    decoration.labelInside = false;
    return decoration;
}

LTextField::LTextField(LTextFieldSpec spec, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (spec.label) {
        column->addWidget(fieldLabel(*spec.label));
        column->addSpacing(7);
    }
    const QFont font = lFont(15, 600, spec.tabularFigures ? LFigures::tabular : LFigures::proportional);
    const bool multiline = spec.maxLines > 1;
    if (multiline) {
        auto *plain = new QPlainTextEdit;
        plain->setFont(font);
        // Tab moves on to the next field instead of typing a tab character.
        plain->setTabChangesFocus(true);
        // minLines decides the height when given, otherwise maxLines does: with 2 and 5 the input
        // is two lines high and longer text scrolls. Zero or less counts as one line.
        const int lines = std::max(1, spec.minLines.value_or(spec.maxLines));
        // With a line spacing of 20, two lines give 44. Fixing the height also sets the minimum
        // height, which LDecoratedInput reads to size its box.
        plain->setFixedHeight(int(std::ceil(QFontMetricsF(font).lineSpacing() * lines + 4)));
        plain->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        _input = plain;
    } else {
        auto *line = new QLineEdit;
        line->setFont(font);
        _input = line;
    }
    _input->setObjectName(spec.fieldKey);
    new LInputBinding(_input, {.controller = spec.controller,
                               .onChanged = spec.onChanged,
                               .onSubmitted = spec.onSubmitted,
                               .keyboardType = spec.keyboardType.value_or(multiline ? LKeyboardType::multiline
                                                                                    : LKeyboardType::text),
                               .inputFilters = spec.inputFilters,
                               .maxLength = spec.maxLength,
                               .obscured = spec.obscured,
                               .selectionAllowed = spec.selectionAllowed,
                               .autofocus = spec.autofocus});
    // The input has no parent until here; the frame adopts it and the layout then adopts the
    // frame.
    _decorated = new LDecoratedInput(_input, textFieldDecoration(spec));
    column->addWidget(_decorated);
    // Extra height given by a row of taller neighbours stays below the field.
    column->addStretch(1);
    setFocusProxy(_input);
}

namespace {
constexpr qreal boxInsetX = 18;
constexpr qreal boxInsetY = 4;
constexpr qreal figurePad = 10;
constexpr qreal prefixGap = 12;
constexpr qreal suffixGap = 11;
constexpr qreal moneyUnderGap = 9;

// The border follows the input's focus: the box is drawn again when the input gains or loses it.
class MoneyBorderRepaint final : public QObject
{
public:
    // The box is also the parent, so this filter is deleted along with the widget it repaints.
    explicit MoneyBorderRepaint(QWidget *box)
        : QObject(box)
        , _box(box)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            _box->update();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *_box;
};

// Both heightForWidth and paintEvent take this style, as bold error text can wrap differently from
// help text.
LTextStyle underStyle(bool error)
{
    return {.size = 13,
            .weight = error ? 600 : 400,
            .colour = QColor::fromRgba(error ? LPalette::danger : LPalette::muted),
            .lineHeight = 1.5};
}
} // namespace

LMoneyField::LMoneyField(LMoneyFieldSpec spec, QWidget *parent)
    : QWidget(parent)
    , _spec(std::move(spec))
    , _input(new QLineEdit(this))
{
    // The parameter has been moved from, so everything below reads _spec.
    _input->setObjectName(_spec.fieldKey);
    _input->setFrame(false);
    _input->setTextMargins(0, 0, 0, 0);
    QFont font = lFont(_spec.figureSize, 800, LFigures::tabular, -0.03 * _spec.figureSize);
    _input->setFont(font);
    // The hint is the line edit's own placeholder here, while in the other two fields the frame
    // paints it.
    if (_spec.hint) {
        _input->setPlaceholderText(*_spec.hint);
    }
    QPalette palette = _input->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, QColor::fromRgba(LPalette::ink));
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(LPalette::uncheckedBorder));
    _input->setPalette(palette);
    // maxLength is left unset, so a limit on length has to come from the caller's filters.
    new LInputBinding(_input, {.controller = _spec.controller,
                               .onChanged = _spec.onChanged,
                               .onSubmitted = _spec.onSubmitted,
                               .keyboardType = _spec.keyboardType,
                               .inputFilters = _spec.inputFilters,
                               .obscured = _spec.obscured,
                               .autofocus = _spec.autofocus});
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusProxy(_input);
    _input->installEventFilter(new MoneyBorderRepaint(this));
}

QColor LMoneyField::boxFill() const
{
    return QColor::fromRgba(_spec.error ? LPalette::dangerFill : LPalette::quietFill);
}

QColor LMoneyField::boxBorder() const
{
    // Several figures stand side by side on a form: only the one being typed in is drawn in blue.
    if (_spec.error) {
        return QColor::fromRgba(LPalette::danger);
    }
    // Without focus the border takes the fill's colour, so it disappears while the box keeps its
    // size. An error, unlike in LInputDecoration::outline, shows its border without focus too.
    return _input->hasFocus() ? QColor::fromRgba(LPalette::accent) : boxFill();
}

LTextStyle LMoneyField::sideStyle() const
{
    // Prefix and suffix keep their proportion to the figures: 26 beside the default 34, 13 beside
    // 17.
    return {.size = _spec.figureSize * 26.0 / 34.0,
            .weight = 600,
            .colour = QColor::fromRgba(LPalette::faint),
            .figures = LFigures::tabular};
}

qreal LMoneyField::labelBlock() const
{
    return _spec.label ? fieldLabelStyle().lineBox() + 7 : 0;
}

qreal LMoneyField::boxHeight() const
{
    // The insets and pads add 28 to the font's height, so a font 40 high gives a box of 68.
    return 2 * boxInsetY + 2 * figurePad + QFontMetricsF(_input->font()).height();
}

// Without a prefix this is 18; a prefix 20 wide makes it 18 + 20 + 12 = 50.
qreal LMoneyField::inputLeft() const
{
    qreal left = boxInsetX;
    if (_spec.prefix) {
        left += naturalTextWidth(*_spec.prefix, sideStyle()) + prefixGap;
    }
    return left;
}

QSize LMoneyField::sizeHint() const
{
    return {320, heightForWidth(320)};
}

QSize LMoneyField::minimumSizeHint() const
{
    // The height is measured at 160, not at the least width: without a prefix that width is 78,
    // where help text would wrap into more lines and ask for needless height.
    return {int(inputLeft() + 60), heightForWidth(160)};
}

// Text under the box uses the full width, with no side inset, and paintEvent must lay it out the
// same way. An error takes the place of the help text.
int LMoneyField::heightForWidth(int width) const
{
    qreal height = labelBlock() + boxHeight();
    const std::optional<QString> under = _spec.error ? _spec.error : _spec.helpText;
    if (under) {
        height +=
            moneyUnderGap + layoutText(*under, underStyle(_spec.error.has_value()), width, 0).size.height();
    }
    return int(std::ceil(height));
}

void LMoneyField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // paintEvent and boxRect() read this stored box, so it is empty until the first resize. At a
    // width of 320 with no prefix or suffix, the input runs from 18 to 302.
    _box = QRectF(0, labelBlock(), width(), boxHeight());
    qreal right = _box.right() - boxInsetX;
    if (_spec.suffix) {
        right -= naturalTextWidth(*_spec.suffix, sideStyle()) + suffixGap;
    }
    const qreal left = inputLeft();
    _input->setGeometry(
        QRectF(left, _box.top() + boxInsetY + figurePad, right - left, QFontMetricsF(_input->font()).height())
            .toRect());
}

void LMoneyField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_spec.label) {
        paintText(painter, QRectF(0, 0, width(), fieldLabelStyle().lineBox()), *_spec.label,
                  fieldLabelStyle(), 1);
    }
    painter.setPen(QPen(boxBorder(), 2));
    painter.setBrush(boxFill());
    painter.drawRoundedRect(_box.adjusted(1, 1, -1, -1), LRadius::control - 1, LRadius::control - 1);
    const LTextStyle side = sideStyle();
    const qreal middle = _input->geometry().center().y();
    if (_spec.prefix) {
        paintText(painter,
                  QRectF(boxInsetX, middle - side.lineBox() / 2, naturalTextWidth(*_spec.prefix, side) + 1,
                         side.lineBox()),
                  *_spec.prefix, side, 1);
    }
    if (_spec.suffix) {
        // The suffix is set against the right inset, and resizeEvent has kept its width and gap
        // free: at a width of 320, a suffix 30 wide covers 272 to 302 and the input ends at 261.
        const qreal w = naturalTextWidth(*_spec.suffix, side);
        paintText(painter,
                  QRectF(_box.right() - boxInsetX - w, middle - side.lineBox() / 2, w + 1, side.lineBox()),
                  *_spec.suffix, side, 1);
    }
    const std::optional<QString> under = _spec.error ? _spec.error : _spec.helpText;
    if (under) {
        paintText(painter,
                  QRectF(0, _box.bottom() + moneyUnderGap, width(), height() - _box.bottom() - moneyUnderGap),
                  *under, underStyle(_spec.error.has_value()), 0);
    }
}

LSearchField::LSearchField(const LSearchFieldSpec &spec, QWidget *parent)
    : QWidget(parent)
    , _input(new QLineEdit)
{
    _input->setObjectName(spec.fieldKey);
    _input->setFont(lFont(14));
    new LInputBinding(_input, {.controller = spec.controller,
                               .onChanged = spec.onChanged,
                               .onSubmitted = spec.onSubmitted,
                               .autofocus = spec.autofocus});
    LInputDecoration decoration = lInputDecoration({.hint = spec.hint, .icon = LIcons::search()});
    // The fixed height makes the frame centre the input and ignore the vertical padding.
    decoration.boxHeight = 48;
    decoration.startIconSize = 19;
    decoration.startIconStroke = 1.8;
    // This replaces the left padding of 16, so the typed text starts at 14 + 19 + 10 = 43.
    decoration.startIconLeft = 14;
    decoration.startIconGap = 10;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _decorated = new LDecoratedInput(_input, decoration);
    column->addWidget(_decorated);
    setFocusProxy(_input);
}
