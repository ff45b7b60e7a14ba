/*
 * Paints a closed-list field and opens a menu with one entry per option when it is pressed. The
 * value comes in through the spec and a pick does not change it here: the entry closes the menu
 * and calls onChanged, and the field goes on showing the old value. The size hints and paintEvent
 * work from the same paddings and text styles, so a change to one has to be made in the other.
 */
#include "ui/design/fields/l_select.h"

#include "ui/line_icon/line_icon.h"

#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString &chevronDown()
{
    static const QString glyph = QStringLiteral("<path d=\"m6 9 6 6 6-6\"/>");
    return glyph;
}

LTextStyle selectCaptionStyle()
{
    return {.size = 11, .colour = QColor::fromRgba(LPalette::muted)};
}

LTextStyle shownStyle(bool hint)
{
    return {.size = 14, .weight = 600, .colour = QColor::fromRgba(hint ? LPalette::faint : LPalette::ink)};
}

// The first option with an equal value wins. The pointer leads into spec.options, so it is good
// only while that list is unchanged; null means no option matches.
const LSelectOption *chosen(const LSelectSpec &spec)
{
    for (const LSelectOption &option : spec.options) {
        if (option.value == spec.value) {
            return &option;
        }
    }
    return nullptr;
}

} // namespace

QString selectValueText(const QVariant &value)
{
    // An enum goes by its number, whatever text form its type may have. A type with no conversion
    // to text gives an empty string, so options of such a type need itemKey to get distinct keys.
    if (value.metaType().flags().testFlag(QMetaType::IsEnumeration)) {
        return QString::number(value.toLongLong());
    }
    return value.toString();
}

LSelect::LSelect(LSelectSpec spec, QWidget *parent)
    : LTapSurface(parent)
    , _spec(std::move(spec))
{
    setObjectName(_spec.key);
    // Tab reaches it and Space or Enter opens its menu; a click leaves the focus where it was, so
    // a field being typed in keeps it.
    setFocusPolicy(Qt::TabFocus);
    setAction([this] { toggle(); });
    // Applies the width and size policy from the spec, with filling as the starting mode.
    setHugsContents(false);
}

// A width in the spec outranks hugging: the field is then fixed at that width and the flag changes
// nothing in its size.
void LSelect::setHugsContents(bool hugs)
{
    _hugs = hugs;
    if (_spec.width) {
        setFixedWidth(int(std::round(*_spec.width)));
    }
    setSizePolicy(_spec.width || hugs ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    updateGeometry();
}

QString LSelect::shownText() const
{
    const LSelectOption *option = chosen(_spec);
    // An option with an empty label counts as no choice. showsHint makes the same test, so the
    // text and its fainter hint colour go together.
    if (option == nullptr || option->label.isEmpty()) {
        return _spec.hint.value_or(QString());
    }
    return option->label;
}

bool LSelect::showsHint() const
{
    const LSelectOption *option = chosen(_spec);
    return option == nullptr || option->label.isEmpty();
}

QString LSelect::itemKeyOf(const QVariant &value) const
{
    if (_spec.itemKey) {
        // itemKey may decline a value by returning no key; the default key is then used.
        if (const std::optional<QString> key = _spec.itemKey(value)) {
            return *key;
        }
    }
    return QStringLiteral("select-item-") + selectValueText(value);
}

// Adds up what paintEvent lays out: both sides, a gap of 8 and the chevron of 18, plus an icon of
// 21 and its gap of 13. Without an icon that is 58 plus the wider of caption and value; with one
// it is 96.
qreal LSelect::contentWidth() const
{
    const qreal side = _spec.icon.isEmpty() ? 16 : 18;
    qreal width = 2 * side + 8 + 18;
    if (!_spec.icon.isEmpty()) {
        width += 21 + 13;
    }
    qreal column = naturalTextWidth(shownText(), shownStyle(showsHint()));
    if (_spec.label) {
        column = std::max(column, naturalTextWidth(*_spec.label, selectCaptionStyle()));
    }
    return width + column;
}

QSize LSelect::sizeHint() const
{
    const qreal column =
        (_spec.label ? selectCaptionStyle().lineBox() : 0) + shownStyle(false).lineBox() + 12;
    // The asked height is a minimum: caption and value stacked, plus 12, can make the field
    // taller.
    const int height = int(std::ceil(std::max(_spec.height, column)));
    if (_spec.width) {
        return {int(std::round(*_spec.width)), height};
    }
    return {int(std::ceil(contentWidth())), height};
}

QSize LSelect::minimumSizeHint() const
{
    // A resolved width may be squeezed to nothing by the layout, while a hugging field keeps its
    // whole contents visible.
    return {hasResolvedWidth() ? 0 : sizeHint().width(), sizeHint().height()};
}

void LSelect::toggle()
{
    if (_menu.isOpen()) {
        _menu.close();
        return;
    }
    // With a resolved width the entries are the field's width less the menu's two insets.
    const qreal entryWidth = hasResolvedWidth() ? width() - 12 : 200;
    // Copied so that the menu's builder and entries do not read _spec later. The controller is
    // held by pointer and belongs to this field.
    const QList<LSelectOption> options = _spec.options;
    const QVariant current = _spec.value;
    const auto onChanged = _spec.onChanged;
    LMenuController *menu = &_menu;
    QList<QString> keys;
    for (const LSelectOption &option : options) {
        keys << itemKeyOf(option.value);
    }
    _menu.open(
        this,
        [options, current, onChanged, menu, keys, entryWidth] {
            auto *list = new QWidget;
            auto *layout = new QVBoxLayout(list);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            for (int i = 0; i < options.size(); ++i) {
                const LSelectOption &option = options.at(i);
                const bool isChosen = option.value == current;
                LTextStyle style{.size = 13.5,
                                 .weight = isChosen ? 700 : 500,
                                 .colour = QColor::fromRgba(isChosen ? LPalette::accent : LPalette::ink)};
                layout->addWidget(new LMenuEntry({.key = keys.at(i),
                                                  .label = option.label,
                                                  .labelStyle = style,
                                                  .minWidth = entryWidth,
                                                  .minHeight = 40,
                                                  .sideInset = 16,
                                                  .onPressed = [menu, onChanged, value = option.value] {
                                                      // The menu is closed before the callback, so the
                                                      // controller is not used after the screen's code has
                                                      // run. Picking the value already chosen is reported
                                                      // as well.
                                                      menu->close();
                                                      if (onChanged) {
                                                          onChanged(value);
                                                      }
                                                  }}));
            }
            return list;
        },
        {.fill = QColor::fromRgba(LPalette::surface),
         .shadowColour = QColor::fromRgba(0x33111A2B),
         .elevation = 6,
         .inset = 6,
         .radius = 8},
        {.fromAnchorEnd = false, .offset = {0, 0}, .width = entryWidth + 12});
}

void LSelect::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(LPalette::quietFill));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    const qreal side = _spec.icon.isEmpty() ? 16 : 18;
    qreal x = side;
    const qreal middle = height() / 2.0;
    if (!_spec.icon.isEmpty()) {
        paintLineIcon(painter, QRectF(x, middle - 10.5, 21, 21), _spec.icon,
                      QColor::fromRgba(LPalette::secondaryText), 1.7);
        x += 21 + 13;
    }
    const qreal chevron = 18;
    // Text ends 8 before the chevron: in a field 200 wide without an icon it runs from 16 to 158.
    const qreal right = width() - side - chevron - 8;
    const bool hint = showsHint();
    const LTextStyle shown = shownStyle(hint);
    const qreal columnHeight = (_spec.label ? selectCaptionStyle().lineBox() : 0) + shown.lineBox();
    // Caption and value are centred as one block, so without a caption the value alone sits in the
    // middle.
    qreal y = middle - columnHeight / 2;
    if (_spec.label) {
        paintText(painter, QRectF(x, y, right - x, selectCaptionStyle().lineBox()), *_spec.label,
                  selectCaptionStyle(), 1);
        y += selectCaptionStyle().lineBox();
    }
    paintText(painter, QRectF(x, y, right - x, shown.lineBox()), shownText(), shown, 1);
    paintLineIcon(painter, QRectF(width() - side - chevron, middle - chevron / 2, chevron, chevron),
                  chevronDown(), QColor::fromRgba(LPalette::muted), 2);
}
