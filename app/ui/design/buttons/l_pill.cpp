/*
 * Paints the small passive marks of the interface: tags with an optional leading mark, uppercase
 * captions, avatars with initials and icon tiles. The tag box settles its kind of leading mark
 * once in the constructor; size hint, placement and painting then share one leading width, so the
 * label starts where the measurement assumed. An avatar derives both its initials and its tone
 * from the name alone, so the same name looks the same wherever it appears.
 */
#include "ui/design/buttons/l_pill.h"

#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/line_icon/line_icon.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <cmath>

// Returns a reference, so the strings made here are static and outlive the call. The empty string
// of the neutral tone means no icon, and the tag box tests for it. The last return covers a value
// outside the enumeration.
const QString &toneTagIcon(LTone tone)
{
    static const QString none;
    static const QString clock =
        QStringLiteral("<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M12 7v5l3 2\"/>");
    static const QString alert =
        QStringLiteral("<circle cx=\"12\" cy=\"12\" r=\"9\"/><path d=\"M12 7.5v5.5M12 16.5v.01\"/>");
    switch (tone) {
    case LTone::neutral:
        return none;
    case LTone::blue:
        return LIcons::tag();
    case LTone::green:
        return LIcons::check();
    case LTone::amber:
        return clock;
    case LTone::red:
        return alert;
    }
    return none;
}

namespace {

constexpr qreal boxHeight = 22;
constexpr qreal rightInset = 7;
constexpr qreal leadingGap = 5;
constexpr qreal iconSize = 13;
constexpr qreal dotSize = 6;

LTextStyle tagLabelStyle(const QColor &colour)
{
    return {.size = 12, .weight = 600, .colour = colour, .lineHeight = 1.0, .figures = LFigures::tabular};
}

} // namespace

// Takes over the leading control: it either becomes a child of this box or is deleted here, so the
// caller must not use it afterwards unless the box shows it.
LTagBox::LTagBox(const QString &label, LTone tone, Leading leading, QWidget *leadingControl, QWidget *parent)
    : QWidget(parent)
    , _label(label)
    , _tone(tone)
    , _leading(leading)
    , _control(leadingControl)
{
    // Without this a tone that has no icon would still reserve 13 + 5 = 18 in front of the label.
    if (_leading == Leading::toneIcon && toneTagIcon(tone).isEmpty()) {
        _leading = Leading::none;
    }
    if (_control != nullptr) {
        if (_leading == Leading::control) {
            _control->setParent(this);
        } else {
            // A dot replaces the given control.
            delete _control;
            // The null pointer is what resizeEvent and leadingWidth check before they use the
            // control.
            _control = nullptr;
        }
    }
    // The box does not grow past its hint, but a tight layout may shrink it down to the minimum
    // size, which takes the room from the label.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

// Red alone has its own background and label colour; the other tones share the grey pair and
// differ in the accent of their leading mark.
QColor LTagBox::background() const
{
    return QColor::fromRgba(_tone == LTone::red ? 0xFFFBEDED : 0xFFF3F5F8);
}

QColor LTagBox::labelColour() const
{
    return QColor::fromRgba(_tone == LTone::red ? 0xFF9E2B2B : 0xFF3E4A5E);
}

// The room before the label, with the gap included: 11 for a dot, 18 for an icon, and the
// control's hinted width plus 5. Without a mark the gap goes too.
qreal LTagBox::leadingWidth() const
{
    switch (_leading) {
    case Leading::none:
        return 0;
    case Leading::control:
        return (_control != nullptr ? _control->sizeHint().width() : 0) + leadingGap;
    case Leading::dot:
        return dotSize + leadingGap;
    case Leading::toneIcon:
        return iconSize + leadingGap;
    }
    return 0;
}

QSize LTagBox::sizeHint() const
{
    const qreal width =
        leftInset() + leadingWidth() + naturalTextWidth(_label, tagLabelStyle(labelColour())) + rightInset;
    return {int(std::ceil(width)), int(boxHeight)};
}

// Leaves room for the insets and the leading mark but none for the label.
QSize LTagBox::minimumSizeHint() const
{
    return {int(std::ceil(leftInset() + leadingWidth() + rightInset)), int(boxHeight)};
}

// The control keeps its own hinted size and is centred vertically: one 14 high in a box of 22
// starts at 4.
void LTagBox::resizeEvent(QResizeEvent *)
{
    if (_control != nullptr) {
        const QSize size = _control->sizeHint();
        _control->setGeometry(int(leftInset()), (height() - size.height()) / 2, size.width(), size.height());
    }
}

void LTagBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background());
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
    const qreal middle = height() / 2.0;
    const QColor accent = QColor::fromRgba(toneColors(_tone).accent);
    const qreal x = leftInset();
    if (_leading == Leading::dot) {
        painter.setBrush(accent);
        painter.drawRoundedRect(QRectF(x, middle - dotSize / 2, dotSize, dotSize), 1.5, 1.5);
    } else if (_leading == Leading::toneIcon) {
        paintLineIcon(painter, QRectF(x, middle - iconSize / 2, iconSize, iconSize), toneTagIcon(_tone),
                      accent, 2.2);
    }
    const LTextStyle style = tagLabelStyle(labelColour());
    // Uses the same leading width as sizeHint, so at the hinted size the label gets at least its
    // natural width.
    const qreal textLeft = x + leadingWidth();
    const qreal line = style.lineBox();
    paintText(painter, QRectF(textLeft, middle - line / 2, width() - textLeft - rightInset, line), _label,
              style, 1);
}

// A dot wins over a leading widget, and the tone's icon is used when neither is given. The widget
// is passed on even beside a dot, because the base constructor then deletes it.
LPill::LPill(const QString &label, LTone tone, bool dot, QWidget *leading, QWidget *parent)
    : LTagBox(label, tone, dot ? Leading::dot : (leading != nullptr ? Leading::control : Leading::toneIcon),
              leading, parent)
{
}

LTag::LTag(const QString &label, LTone tone, QWidget *parent)
    : LTagBox(label, tone, Leading::toneIcon, nullptr, parent)
{
}

namespace {

LTextStyle captionStyle()
{
    return {.size = 10.5, .weight = 700, .colour = QColor::fromRgba(LPalette::muted), .letterSpacing = 1.05};
}

} // namespace

LLabel::LLabel(const QString &text, QWidget *parent)
    : QWidget(parent)
    , _text(text.toUpper())
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Clicks go through to the widget behind, so a caption on a tappable surface does not block
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize LLabel::sizeHint() const
{
    return {int(std::ceil(naturalTextWidth(_text, captionStyle()))),
            int(std::ceil(captionStyle().lineBox()))};
}

void LLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintText(painter, QRectF(rect()), _text, captionStyle(), 1);
}

namespace {

// The first user-perceived character of a text.
QString firstGrapheme(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    // The finder returns -1 when there is no further boundary, as in an empty text, which is then
    // returned as it is.
    return end > 0 ? text.left(end) : text;
}

// Counts whole graphemes, so an emoji or a letter with a combining accent is not split. The loop
// ends early when the text has fewer than count.
QString firstGraphemes(const QString &text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            break;
        }
        end = next;
    }
    return text.left(end);
}

// The order is part of the result: moving an entry changes the tone of existing names. The number
// of entries must match the modulo in toneOf.
const LTone avatarTones[] = {LTone::blue, LTone::amber, LTone::green, LTone::red, LTone::neutral};

} // namespace

// "ana maria lopez" gives "AM", "ana" gives "AN" and a blank name gives "?".
QString LAvatar::initialsOf(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList parts = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        return QStringLiteral("?");
    }
    if (parts.size() == 1) {
        return firstGraphemes(parts.first(), 2).toUpper();
    }
    return (firstGrapheme(parts.at(0)) + firstGrapheme(parts.at(1))).toUpper();
}

// An FNV-1a hash over the UTF-16 units of the name. The unsigned product wraps at 32 bits, which
// the method relies on. No seed of the running process enters, so a name keeps its hash from one
// start to the next.
quint32 LAvatar::stableHash(const QString &name)
{
    quint32 hash = 2166136261u;
    for (const QChar unit : name) {
        hash ^= unit.unicode();
        hash *= 16777619u;
    }
    return hash;
}

LTone LAvatar::toneOf(const QString &name)
{
    // The remainder is 0 to 4, so it stays inside the table: a hash whose last decimal digit is 8
    // gives 3, which is red.
    return avatarTones[stableHash(name) % 5];
}

LAvatar::LAvatar(const QString &name, qreal size, QWidget *parent)
    : QWidget(parent)
    , _initials(initialsOf(name))
    , _tone(toneOf(name))
    , _size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize LAvatar::sizeHint() const
{
    return {int(std::ceil(_size)), int(std::ceil(_size))};
}

void LAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const LToneColors colours = toneColors(_tone);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(colours.tint));
    // Corner and text size grow with the avatar: a size of 40 gives a radius of 11.6 and text of
    // 13.2.
    const qreal radius = 0.29 * _size;
    painter.drawRoundedRect(QRectF(0, 0, _size, _size), radius, radius);
    const LTextStyle style{.size = 0.33 * _size, .weight = 800, .colour = QColor::fromRgba(colours.ink)};
    const qreal line = style.lineBox();
    paintText(painter, QRectF(0, (_size - line) / 2, _size, line), _initials, style, 1, Qt::AlignHCenter);
}

LIconTile::LIconTile(const QString &icon, LTone tone, qreal size, QWidget *parent)
    : QWidget(parent)
    , _icon(icon)
    , _tone(tone)
    , _size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize LIconTile::sizeHint() const
{
    return {int(std::ceil(_size)), int(std::ceil(_size))};
}

void LIconTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const LToneColors colours = toneColors(_tone);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(colours.tint));
    painter.drawRoundedRect(QRectF(0, 0, _size, _size), 8, 8);
    // The icon takes half the tile and is centred, so a tile of 40 has an icon of 20 starting at
    // 10. The corner radius stays 8 at each size.
    const qreal icon = _size / 2;
    paintLineIcon(painter, QRectF((_size - icon) / 2, (_size - icon) / 2, icon, icon), _icon,
                  QColor::fromRgba(colours.ink), 1.8);
}
