/*
 * Builds the small widgets that after-sale dialogs put together: captions, figure rows, reason
 * pills, the authorisation block and the error note. The builders return widgets without a parent,
 * so the caller must place each one in a layout or it leaks. They hold no state; what the cashier
 * types or taps goes back through the callbacks and text controllers passed in. emptyLayout lets a
 * dialog clear a section and fill it again, and AfterSaleKeys hands plain key presses to a
 * dialog's handler.
 */
#include "ui/after_sale/after_sale_parts.h"

#include "ui/access/person_pin_fields.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_wrap.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

LTextStyle afterSaleText(int weight, QRgb colour, qreal size)
{
    return {.size = size, .weight = weight, .colour = QColor::fromRgba(colour), .lineHeight = 1.35};
}

LTextLabel *sectionLabel(const QString &text)
{
    return new LTextLabel(text, afterSaleText(700, LPalette::muted, 12));
}

LTextLabel *keyedText(const QString &key, const QString &text, const LTextStyle &style)
{
    auto *label = new LTextLabel(text, style);
    label->setObjectName(key);
    label->setMaxLines(0);
    return label;
}

// The label takes the spare width through its stretch of 1, which pushes the figure to the right
// edge. The key names the figure label and not the row; an empty key leaves it unnamed.
QWidget *figureRow(const QString &key, const QString &label, const QString &figure,
                   const LTextStyle &figureStyle, const LTextStyle &labelStyle)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new LTextLabel(label, labelStyle), 1);
    auto *value = new LTextLabel(figure, figureStyle);
    value->setAlignment(Qt::AlignRight);
    if (!key.isEmpty()) {
        value->setObjectName(key);
    }
    line->addWidget(value);
    return row;
}

// Removing an item from a layout does not delete its widget, so both have to go. Nested layouts
// are emptied first, because deleting a layout leaves its widgets alive under their parent.
void emptyLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Deferred, because the widget may be the very pill or button whose tap handler is
            // running this refill.
            widget->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            emptyLayout(inner);
        }
        // For a nested layout the item is the layout itself, so this also frees the inner one.
        delete item;
    }
}

// The guarded pointer is captured by value, so the callback may outlive the route and then does
// nothing.
std::function<void()> closesRoute(const QPointer<LRoute> &route)
{
    return [route] {
        if (route) {
            route->close();
        }
    };
}

QWidget *quickReasonPills(const QStringList &reasons, const QString &current,
                          const std::function<void(const QString &)> &onChoose)
{
    // A chip row like every other: each chip as wide as its text, from the left, wrapping.
    auto *box = new QWidget;
    auto *flow = new LWrapLayout(8, 8, box);
    flow->setContentsMargins(0, 0, 0, 0);
    for (int index = 0; index < reasons.size(); ++index) {
        const QString &reason = reasons.at(index);
        // Keys count from 1 by position, so the first reason is "motivo-1" whatever its text. The
        // handler copies the reason and the callback because it runs after this call has returned.
        flow->addWidget(new LFilterPill({.key = QStringLiteral("motivo-") + QString::number(index + 1),
                                         .label = reason,
                                         .selected = current == reason,
                                         .onTap = [onChoose, reason] { onChoose(reason); }}));
    }
    return box;
}

// fields.number is read only when askNumber is true, so it may stay null otherwise. Both fields
// report edits through onChanged, but only the PIN, the last one, submits.
QWidget *authorizationBlock(const QString &notice, bool askNumber, const AuthoriserFields &fields,
                            const std::function<void()> &onChanged, const std::function<void()> &onSubmit)
{
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(sectionLabel(QStringLiteral("Autorización")));
    column->addWidget(keyedText(QStringLiteral("autoriza-aviso"), notice,
                                afterSaleText(500, LPalette::secondaryText, 13.5)));
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    if (askNumber) {
        row->addWidget(new LMoneyField({.fieldKey = QStringLiteral("autoriza-numero"),
                                        .controller = fields.number,
                                        .label = QStringLiteral("Número de persona"),
                                        .hint = QStringLiteral("0000"),
                                        .onChanged = [onChanged](const QString &) { onChanged(); },
                                        .keyboardType = LKeyboardType::number,
                                        .inputFilters = {fourDigitFilter()},
                                        .figureSize = 26}));
    }
    row->addWidget(new LMoneyField({.fieldKey = QStringLiteral("autoriza-pin"),
                                    .controller = fields.pin,
                                    .label = QStringLiteral("PIN"),
                                    .hint = QStringLiteral("••••"),
                                    .onChanged = [onChanged](const QString &) { onChanged(); },
                                    .onSubmitted = [onSubmit](const QString &) { onSubmit(); },
                                    .keyboardType = LKeyboardType::number,
                                    .inputFilters = {fourDigitFilter()},
                                    .figureSize = 26,
                                    .obscured = true}));
    row->addStretch(1);
    column->addLayout(row);
    return block;
}

// Callers must check for null before adding the result to a layout.
QWidget *errorNote(const QString &key, const std::optional<QString> &error)
{
    if (!error) {
        return nullptr;
    }
    auto *note = new LNote(*error, LTone::red, LIcons::warning());
    note->setObjectName(key);
    return note;
}

// Being a child of the watched widget, the filter is destroyed with it and needs no other owner.
// onKey must hold a function, since calling an empty one throws.
AfterSaleKeys::AfterSaleKeys(QWidget *watched, std::function<bool(int key)> onKey)
    : QObject(watched)
    , _onKey(std::move(onKey))
{
    watched->installEventFilter(this);
}

bool AfterSaleKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Keys with any modifier pass through untouched, and that includes the number pad, whose
        // keys carry Qt's keypad modifier. Returning true stops the event here; a key the handler
        // declines goes on as usual.
        if (key->modifiers() == Qt::NoModifier && _onKey(key->key())) {
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
