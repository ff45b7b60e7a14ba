/*
 * Builds the stock adjustment form and runs it as an awaitable dialog. The form keeps its choices
 * in a StockAdjustLogic and recreates its widgets from it when the movement type changes, while
 * the text controllers live as long as the form and so preserve what was typed. Field edits flow
 * into the logic, and submit either hands a checked result to the callback or shows the error. The
 * dialog stores that result in shared state before closing, and the coroutine returns it once the
 * route is done.
 */
#include "ui/products/stock_adjust_dialog.h"

#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/fields/l_expiry_field.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_wrap.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace {

// Colours of the count difference: green when the count matches the system, amber when it is
// above. Below uses the palette's danger colour.
constexpr QRgb evenGreen = 0xFF04724D;
constexpr QRgb aboveAmber = 0xFF8F5B00;

LTextLabel *caption(const QString &text)
{
    return new LTextLabel(
        text, LTextStyle{.size = 12.5, .weight = 700, .colour = QColor::fromRgba(LPalette::secondaryText)});
}

// The element keys name the types as the code does; the stored keys ("in", "out") are the wire's.
QString typeKeyName(InventoryMovementType type)
{
    switch (type) {
    case InventoryMovementType::inbound:
        return QStringLiteral("inbound");
    case InventoryMovementType::outbound:
        return QStringLiteral("outbound");
    default:
        return inventoryMovementTypeKey(type);
    }
}

// Empties a layout at any depth. A nested layout is cleared first, then destroyed as the item
// itself by the final delete.
void clearColumn(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Deferred deletion is essential: a tap on a type pill triggers the rebuild that
            // clears that same pill, whose handler is still running.
            widget->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            clearColumn(inner);
        }
        delete item;
    }
}

} // namespace

// `_logic` must stay declared before the controllers, because `_cost` takes its initial text from
// it. `_clock` is kept as a reference, so the clock must outlive the form.
StockAdjustForm::StockAdjustForm(const StockAdjustDialogInput &input, const Clock &clock,
                                 std::function<void(const StockAdjustResult &)> onResult, QWidget *parent)
    : QWidget(parent)
    , _logic(input.unit, input.systemQuantity, input.initialType, input.defaultUnitCost)
    , _clock(clock)
    , _onResult(std::move(onResult))
    , _quantity(new LTextController(QString(), this))
    , _cost(new LTextController(_logic.unitCostText, this))
    , _lot(new LTextController(QString(), this))
    , _column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("ajuste-inventario"));
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(10);
    rebuild();
}

// Recreates every widget for the current type. Typed texts survive in the controllers, and the
// expiry and reason in `_logic`, so nothing else needs saving first.
void StockAdjustForm::rebuild()
{
    clearColumn(_column);
    // The old label is already queued for deletion, and a new one is made just for a count. Null
    // is how showQuantityState knows there is no difference line; `_error` needs no reset because
    // each rebuild creates it.
    _difference = nullptr;
    _column->addWidget(caption(QStringLiteral("Qué movimiento")));
    auto *pills = new QWidget;
    auto *wrap = new LWrapLayout(8, 8, pills);
    for (const InventoryMovementType type : stockAdjustTypes()) {
        // The type is chosen before rebuilding, since the rebuild reads it for the selected pill,
        // the quantity label, the optional fields and the reasons.
        wrap->addWidget(new LFilterPill(LFilterPillSpec{.key = QStringLiteral("tipo-") + typeKeyName(type),
                                                        .label = inventoryMovementTypeLabel(type),
                                                        .selected = _logic.type() == type,
                                                        .onTap =
                                                            [this, type] {
                                                                _logic.selectType(type);
                                                                rebuild();
                                                            },
                                                        .height = 32}));
    }
    _column->addWidget(pills);
    _column->addWidget(caption(_logic.quantityLabel()));
    // A service has an empty suffix, which is passed on as absent rather than as blank text.
    const QString suffix = quantitySuffix(_logic.unit());
    // Each edit goes through setQuantityText, which drops the previous error, and the refresh then
    // hides it and recalculates the difference.
    _column->addWidget(
        new LMoneyField(LMoneyFieldSpec{.fieldKey = QStringLiteral("cantidad"),
                                        .controller = _quantity,
                                        .suffix = suffix.isEmpty() ? std::nullopt : std::optional(suffix),
                                        .hint = QStringLiteral("0"),
                                        .autofocus = true,
                                        .onChanged =
                                            [this](const QString &text) {
                                                _logic.setQuantityText(text);
                                                showQuantityState();
                                            },
                                        .onSubmitted = [this](const QString &) { submit(); }}));
    _error = new LTextLabel(
        QString(), LTextStyle{.size = 12.5, .weight = 600, .colour = QColor::fromRgba(LPalette::danger)});
    _error->setObjectName(QStringLiteral("ajuste-error"));
    _column->addWidget(_error);
    if (_logic.type() == InventoryMovementType::adjustment) {
        _difference = new LTextLabel(QString(), LTextStyle{.size = 13, .weight = 700});
        _difference->setObjectName(QStringLiteral("diferencia"));
        _column->addWidget(_difference);
    }
    // Cost, expiry and lot are offered for incoming goods alone. Values entered before switching
    // to another type stay in the logic, but its submit leaves them out of the result.
    if (_logic.type() == InventoryMovementType::inbound) {
        _column->addWidget(caption(QStringLiteral("Costo unitario (opcional)")));
        _column->addWidget(new LMoneyField(
            LMoneyFieldSpec{.fieldKey = QStringLiteral("costo"),
                            .controller = _cost,
                            .prefix = QStringLiteral("$"),
                            .onChanged = [this](const QString &text) { _logic.unitCostText = text; },
                            .onSubmitted = [this](const QString &) { submit(); }}));
        auto *row = new QHBoxLayout;
        auto *expiryColumn = new QVBoxLayout;
        expiryColumn->addWidget(caption(QStringLiteral("Caducidad (opcional)")));
        // This field has no controller of its own, so it is given the date held in `_logic`;
        // otherwise an expiry already picked would vanish from view on a rebuild.
        auto *expiry = new LExpiryField(
            _clock, [this](std::optional<QDate> date) { _logic.expiry = date; }, _logic.expiry);
        expiry->setObjectName(QStringLiteral("caducidad"));
        expiryColumn->addWidget(expiry);
        row->addLayout(expiryColumn, 3);
        auto *lotColumn = new QVBoxLayout;
        lotColumn->addWidget(caption(QStringLiteral("Lote (opcional)")));
        lotColumn->addWidget(new LTextField(
            LTextFieldSpec{.fieldKey = QStringLiteral("lote"),
                           .controller = _lot,
                           .hint = QStringLiteral("L-2611"),
                           .onChanged = [this](const QString &text) { _logic.lotCodeText = text; },
                           .onSubmitted = [this](const QString &) { submit(); }}));
        lotColumn->addStretch(1);
        row->addLayout(lotColumn, 2);
        _column->addLayout(row);
    }
    _column->addWidget(caption(QStringLiteral("Motivo")));
    QList<LSelectOption> options;
    // The reasons depend on the type, and selectType has already reset the reason to one of them,
    // so the selected value is among these options.
    for (const InventoryReason reason : stockAdjustReasons(_logic.type())) {
        options.append(
            LSelectOption{.value = inventoryReasonKey(reason), .label = inventoryReasonLabel(reason)});
    }
    _column->addWidget(new LSelect(LSelectSpec{.key = QStringLiteral("motivo-") + typeKeyName(_logic.type()),
                                               .value = inventoryReasonKey(_logic.reason()),
                                               .options = options,
                                               .onChanged = [this](const QVariant &value) {
                                                   // A value that is not a known reason key leaves the
                                                   // current reason as it was.
                                                   if (const auto reason =
                                                           inventoryReasonFromKey(value.toString())) {
                                                       _logic.selectReason(*reason);
                                                   }
                                               }}));
    // The new labels start empty, so they are filled here from the current logic, including a
    // quantity typed before the type was switched.
    showQuantityState();
}

// Refreshes just the error and difference labels. It avoids a rebuild on each keystroke, which
// would replace the field being typed in.
void StockAdjustForm::showQuantityState()
{
    _error->setText(_logic.error().value_or(QString()));
    _error->setVisible(_logic.error().has_value());
    if (_difference == nullptr) {
        return;
    }
    const std::optional<CountDifference> difference = _logic.difference();
    // There is no difference while the text is not a number, so the line is hidden instead of
    // showing an outdated one.
    _difference->setVisible(difference.has_value());
    if (difference) {
        const QRgb colour =
            difference->sign == 0 ? evenGreen : (difference->sign > 0 ? aboveAmber : LPalette::danger);
        _difference->setText(difference->text);
        _difference->setStyle(LTextStyle{.size = 13, .weight = 700, .colour = QColor::fromRgba(colour)});
    }
}

void StockAdjustForm::submit()
{
    // The texts are read again from the controllers, so the checks see what the fields hold now
    // even if a change was not reported through onChanged.
    _logic.quantityText = _quantity->text();
    _logic.unitCostText = _cost->text();
    _logic.lotCodeText = _lot->text();
    if (const std::optional<StockAdjustResult> result = _logic.submit()) {
        // The callback may close the dialog that holds this form, so submit returns at once
        // without touching members again.
        _onResult(*result);
        return;
    }
    showQuantityState();
}

void StockAdjustForm::keyPressEvent(QKeyEvent *event)
{
    // Covers both the main Return key and the keypad Enter when the key press reaches the form.
    // Handling it without calling the base class stops it from travelling on to the parent.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        submit();
        return;
    }
    QWidget::keyPressEvent(event);
}

// `input` is taken by value and lives in the coroutine while the dialog is open, whereas `clock`
// is a reference that the caller must keep alive until the task finishes.
QCoro::Task<std::optional<StockAdjustResult>>
showStockAdjustDialog(QWidget *context, StockAdjustDialogInput input, const Clock &clock)
{
    // Shared between this coroutine and the form's callback, so the result remains readable after
    // the form and its route are gone.
    auto chosen = std::make_shared<std::optional<StockAdjustResult>>();
    LDialogBuilder builder = [input, &clock, chosen](LRoute &route) -> QWidget * {
        QPointer<LRoute> routeAlive(&route);
        // The result is stored before the route closes, because closing is what lets the awaiting
        // coroutine go on to read it.
        auto *form = new StockAdjustForm(input, clock, [routeAlive, chosen](const StockAdjustResult &result) {
            *chosen = result;
            if (routeAlive) {
                routeAlive->close(true);
            }
        });
        // The button and the form are separate widgets of the dialog, so the button checks that
        // the form still exists before submitting.
        QPointer<StockAdjustForm> formAlive(form);
        auto *cancel = new LSecondaryButton(LSecondaryButtonSpec{.key = QStringLiteral("cancelar"),
                                                                 .label = QStringLiteral("Cancelar"),
                                                                 .onPressed =
                                                                     [routeAlive] {
                                                                         if (routeAlive) {
                                                                             routeAlive->close();
                                                                         }
                                                                     },
                                                                 .height = 50});
        auto *registerButton = new LPrimaryButton(LPrimaryButtonSpec{.key = QStringLiteral("registrar"),
                                                                     .label = QStringLiteral("Registrar"),
                                                                     .onPressed =
                                                                         [formAlive] {
                                                                             // A failed check leaves the dialog open with the
                                                                             // error shown; closing happens solely through the
                                                                             // form's result callback.
                                                                             if (formAlive) {
                                                                                 formAlive->submit();
                                                                             }
                                                                         },
                                                                     .tone = LButtonTone::navy,
                                                                     .height = 50});
        return new LDialog(LDialogSpec{.key = QStringLiteral("ajustar-inventario"),
                                       .title = input.title,
                                       .subtitle = QStringLiteral("En sistema: ")
                                                   + formatQuantity(input.unit, input.systemQuantity),
                                       .tone = LTone::amber,
                                       .body = {form},
                                       .actions = {cancel, registerButton},
                                       .maxWidth = 500});
    };
    const QVariant closed = co_await showLDialogAsync(context, builder);
    // Registering closes the route with `true`, while Cancel passes no value; an invalid QVariant
    // therefore means that nothing was registered.
    if (!closed.isValid()) {
        co_return std::nullopt;
    }
    co_return *chosen;
}
