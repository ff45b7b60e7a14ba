/*
 * Draws one person of the staff list as a tappable card with an avatar, name and state tags, a
 * line of details and two buttons. The constructor builds everything once from the person given
 * and keeps no copy, so a changed person needs a new tile. Afterwards only the place of the
 * buttons changes: resizeEvent() compares the width with wideWidth and placeButtons() moves them
 * within the grid, while minimumSizeHint() lets the tile become narrow enough for that.
 */
#include "ui/staff/staff_tile.h"

#include "l10n/domain_labels.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/frames/l_wrap.h"
#include "ui/design/tokens/l_focus_ring.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/staff/staff_logic.h"
#include "ui/staff/staff_widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

StaffTile::StaffTile(const Cashier &person, const std::optional<QString> &ownerName,
                     const AppLocalizations &l10n, const StaffTexts &texts, StaffTileActions actions,
                     QWidget *parent)
    : LTapSurface(parent)
    , _layout(new QGridLayout(this))
    , _buttons(new QWidget(this))
{
    setObjectName(QStringLiteral("staff-tile-") + person.id);
    // Qt disables the children of a disabled widget, and the two buttons are children of this
    // tile. They have to stay usable even when the tile itself has nothing to open.
    setDisablesWithoutAction(false);
    // Has to come before the focus policy is chosen, which depends on hasAction().
    setAction(std::move(actions.onOpen));
    // The person's form opens from the keyboard as from a tap: Tab stops on the tile, Enter opens it.
    setFocusPolicy(hasAction() ? Qt::StrongFocus : Qt::NoFocus);
    LFocusRing::setRadius(this, 12);
    _layout->setContentsMargins(14, 12, 14, 12);
    _layout->setHorizontalSpacing(12);
    _layout->setVerticalSpacing(10);

    auto *textColumn = new QWidget(this);
    auto *column = new QVBoxLayout(textColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *tags = new QWidget(textColumn);
    auto *wrap = new LWrapLayout(6, 4, tags);
    const QColor nameColour = QColor::fromRgba(person.active ? LPalette::ink : LPalette::faint);
    auto *name = new LTextLabel(person.name, {.size = 15, .weight = 700, .colour = nameColour});
    name->setObjectName(QStringLiteral("staff-tile-name"));
    wrap->addWidget(name);
    wrap->addWidget(new LPill(roleLabel(l10n, person.role),
                              person.role == CashierRole::cashier ? LTone::neutral : LTone::blue));
    // At most one of these tags shows. Being deactivated wins, so a deactivated person who also
    // has to change the PIN gets just the red tag.
    if (!person.active) {
        wrap->addWidget(new LPill(texts.pick("Dado de baja", "Deactivated"), LTone::red));
    } else if (person.mustChangePin) {
        auto *mustChange = new LPill(texts.pick("Tiene que cambiar su PIN", "Must change PIN"), LTone::amber);
        mustChange->setObjectName(QStringLiteral("staff-must-change-pin"));
        wrap->addWidget(mustChange);
    }
    column->addWidget(tags);
    auto *line = new LTextLabel(staff::tileLine(person, ownerName, l10n, texts),
                                {.size = 13, .colour = QColor::fromRgba(LPalette::muted)});
    line->setObjectName(QStringLiteral("staff-tile-line"));
    column->addWidget(line);

    auto *buttonRow = new QHBoxLayout(_buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    buttonRow->addWidget(new LSecondaryButton({.key = QStringLiteral("staff-change-pin-") + person.id,
                                               .label = texts.pick("Cambiar PIN", "Change PIN"),
                                               .onPressed = std::move(actions.onChangePin),
                                               .compact = true}));
    LSecondaryButtonSpec toggle{.key = QStringLiteral("staff-toggle-active-") + person.id, .compact = true};
    // The owner's button gets a label but no onPressed, and the callback handed in is dropped. For
    // the others the label and the danger look follow person.active, so only deactivating looks
    // dangerous.
    if (person.role == CashierRole::owner) {
        toggle.label = texts.pick("No se da de baja", "Can't be deactivated");
    } else {
        toggle.label =
            person.active ? texts.pick("Dar de baja", "Deactivate") : texts.pick("Reactivar", "Reactivate");
        toggle.danger = person.active;
        toggle.onPressed = std::move(actions.onToggleActive);
    }
    buttonRow->addWidget(new LSecondaryButton(std::move(toggle)));

    _layout->addWidget(new StaffAvatar(person, this), 0, 0, Qt::AlignTop);
    _layout->addWidget(textColumn, 0, 1);
    _layout->setColumnStretch(1, 1);
    // This first call is what puts the buttons into the grid. It starts wide, in line with the
    // default of _beside, and the first resize corrects it if needed.
    placeButtons(true);
    // The list decides the width; the tile rearranges itself to fit it.
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
}

// Wide, the buttons take a third column next to the texts; narrow, they go to the second row under
// the texts, leaving the avatar's column free. They leave their old cell first, so that the layout
// holds them once.
void StaffTile::placeButtons(bool beside)
{
    _beside = beside;
    _layout->removeWidget(_buttons);
    if (beside) {
        _layout->addWidget(_buttons, 0, 2, Qt::AlignVCenter);
    } else {
        _layout->addWidget(_buttons, 1, 1, Qt::AlignLeft);
    }
}

QSize StaffTile::minimumSizeHint() const
{
    // Stacked, the tile needs its avatar column beside the wider of the texts' least width and
    // the buttons; the texts elide.
    QSize size = LTapSurface::minimumSizeHint();
    // Without this the layout's own minimum, counted with the buttons beside the texts, could stop
    // the tile from ever getting narrow enough to stack them. With buttons 200 wide the sum is 14
    // + 14 + 48 + 12 + 200 = 288. The smaller of both widths is used, so the hint is never raised.
    const QMargins margins = _layout->contentsMargins();
    const QLayoutItem *avatar = _layout->itemAtPosition(0, 0);
    const int stacked = margins.left() + margins.right() + (avatar ? avatar->minimumSize().width() : 0)
                        + _layout->horizontalSpacing() + _buttons->minimumSizeHint().width();
    size.setWidth(std::min(size.width(), stacked));
    return size;
}

void StaffTile::resizeEvent(QResizeEvent *event)
{
    // The grid is touched only when the limit is crossed: 520 puts the buttons beside the texts,
    // 519 below them, and going from 600 to 560 changes nothing.
    const bool beside = event->size().width() >= wideWidth;
    if (beside != _beside) {
        placeButtons(beside);
    }
    LTapSurface::resizeEvent(event);
}

void StaffTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The inset of half a pixel centres the one-pixel outline on whole pixels and keeps it inside
    // the widget. The radius of 12 matches the focus ring set in the constructor.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(card, QColor::fromRgba(isHovered() ? LPalette::page : LPalette::surface));
    painter.setPen(QColor::fromRgba(LPalette::line));
    painter.drawPath(card);
}
