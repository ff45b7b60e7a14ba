/*
 * Supplies the small pieces the staff screens share: a red error label with its holder, the
 * question before deactivating someone, and the avatar. The error label starts hidden and without
 * text, so whoever uses it must set the text and show it. The avatar settles its initials and
 * colours when constructed and afterwards only paints them.
 */
#include "ui/staff/staff_widgets.h"

#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/staff/staff_logic.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

LTextLabel *staffErrorBox(QWidget *parent)
{
    auto *box = new LTextLabel(
        QString(), {.size = 13, .weight = 600, .colour = QColor::fromRgba(LPalette::danger)}, parent);
    box->setObjectName(QStringLiteral("staff-error"));
    box->setMaxLines(0);
    // Both steps are needed: a label doesn't fill its background by itself, and the fill takes its
    // colour from the palette's Window role.
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(LPalette::dangerFill));
    box->setPalette(palette);
    box->setContentsMargins(10, 8, 10, 8);
    box->hide();
    return box;
}

// The holder is created under the box's present parent, then adding the box to the layout moves it
// into the holder. A hidden box takes up no room there, so the holder closes up around it.
QWidget *staffErrorBlock(LTextLabel *box)
{
    auto *holder = new QWidget(box->parentWidget());
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box);
    return holder;
}

LConfirmSpec staffDeactivateQuestion(const Cashier &person, const StaffTexts &texts)
{
    // The name is set between two fixed parts, so a person called Ana gives "Deactivate Ana?".
    return {.title = texts.pick("¿Dar de baja a ", "Deactivate ") + person.name + QStringLiteral("?"),
            .message =
                texts.pick("Ya no podrá entrar a la caja. Sus ventas de antes se quedan con su nombre.",
                           "They can no longer sign in. Their past sales keep their name."),
            .confirmLabel = texts.pick("Dar de baja", "Deactivate"),
            .cancelLabel = texts.pick("Cancelar", "Cancel"),
            .cancelKey = QStringLiteral("staff-deactivate-cancel"),
            .confirmKey = QStringLiteral("staff-deactivate-confirm"),
            .icon = LIcons::warning(),
            .tone = LTone::red};
}

StaffAvatar::StaffAvatar(const Cashier &person, QWidget *parent)
    : QWidget(parent)
    , _initials(staff::initialsOf(person.name))
{
    setObjectName(QStringLiteral("staff-avatar"));
    setFixedSize(48, 48);
    // The state is tested before the role, so a deactivated administrator is red and not blue.
    if (!person.active) {
        _fill = QColor::fromRgba(LPalette::dangerFill);
        _ink = QColor::fromRgba(LPalette::danger);
    } else if (person.role == CashierRole::owner) {
        _fill = QColor::fromRgba(LPalette::navy);
        _ink = QColor::fromRgba(LPalette::surface);
    } else if (person.role == CashierRole::admin) {
        _fill = QColor::fromRgba(LPalette::accentFill);
        _ink = QColor::fromRgba(LPalette::accent);
    } else {
        _fill = QColor::fromRgba(LPalette::quietFill);
        _ink = QColor::fromRgba(LPalette::secondaryText);
    }
}

void StaffAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(square, _fill);
    const LTextStyle style{.size = 16, .weight = 800, .colour = _ink};
    painter.setFont(style.font());
    painter.setPen(_ink);
    painter.drawText(rect(), Qt::AlignCenter, _initials);
}
