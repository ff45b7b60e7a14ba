/*
 * Turns typed peso amounts into cents and paints a supplier's initials on a coloured tile. Colours
 * come from one fixed table, reached by position or by a hash of the name, and the tile keeps its
 * own copy of the pair it is given.
 */
#include "ui/purchasing/purchasing_helpers.h"

#include "domain/base/money.h"
#include "domain/base/typed_number.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/tokens/l_text_label.h"

#include <QPainter>

#include <array>

namespace {

constexpr qreal avatarSide = 42;
constexpr qreal avatarRadius = 12;

const std::array<SupplierPalette, 6> &palettes()
{
    // The position in this table decides a name's colours, so reordering or adding pairs recolours
    // existing suppliers.
    static const std::array<SupplierPalette, 6> pairs{{
        {QColor(0xE8, 0xF0, 0xFF), QColor(0x00, 0x66, 0xFF)},
        {QColor(0xFF, 0xF3, 0xE6), QColor(0xC9, 0x7B, 0x24)},
        {QColor(0xEE, 0xF4, 0xFF), QColor(0x3D, 0x6F, 0xD4)},
        {QColor(0xF4, 0xF7, 0xFC), QColor(0x5A, 0x6B, 0x85)},
        {QColor(0xFF, 0xFA, 0xE8), QColor(0xB0, 0x8A, 0x1F)},
        {QColor(0xEC, 0xFA, 0xF3), QColor(0x0F, 0x9D, 0x68)},
    }};
    return pairs;
}

} // namespace

std::optional<qint64> parsePesos(const QString &text)
{
    const TypedNumber typed = readTypedNumber(text);
    if (!typed.value || *typed.value < 0) {
        return std::nullopt;
    }
    return centsFromPesos(*typed.value);
}

const SupplierPalette &supplierPalette(int index)
{
    const auto &pairs = palettes();
    // The cast to unsigned comes before the remainder, so a negative index still lands inside the
    // table; 7 wraps to 1.
    return pairs.at(static_cast<std::size_t>(index) % pairs.size());
}

const SupplierPalette &supplierPaletteFor(const QString &name)
{
    // The avatar's own hash is FNV-1a, unseeded: Qt's qHash is seeded per process.
    return supplierPalette(static_cast<int>(LAvatar::stableHash(name) % palettes().size()));
}

SupplierAvatar::SupplierAvatar(const QString &name, const SupplierPalette &palette, QWidget *parent)
    : QWidget(parent)
    , _initials(supplierInitials(name))
    , _palette(palette)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks pass through the tile to the widget under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize SupplierAvatar::sizeHint() const
{
    return {int(avatarSide), int(avatarSide)};
}

void SupplierAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_palette.background);
    painter.drawRoundedRect(QRectF(0, 0, avatarSide, avatarSide), avatarRadius, avatarRadius);
    const LTextStyle style{.size = 13.5, .weight = 800, .colour = _palette.foreground, .letterSpacing = -0.3};
    const qreal line = style.lineBox();
    paintText(painter, QRectF(0, (avatarSide - line) / 2, avatarSide, line), _initials, style, 1,
              Qt::AlignHCenter);
}
