/*
 * Changes the unit price of one cart line, in cents. changeSelectedLinePrice checks the selected
 * index, waits for the price dialog and then for the permission gate, and applies the override if
 * the line at that index is still the same one. The dialog object belongs to its route: build()
 * lays out the widgets, accept() parses the typed text, and closing the route carries the price
 * back to showChangePriceDialog.
 */
#include "ui/sale/dialogs/change_price_dialog.h"

#include "data/held_sales/price_overrides.h"
#include "domain/base/typed_number.h"
#include "domain/business/cashier.h"
#include "domain/sale/cart.h"
#include "l10n/money_format.h"
#include "ui/access/permission_gate.h"
#include "ui/access/person_pin_fields.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"

#include <QVBoxLayout>

QCoro::Task<std::optional<qint64>> showChangePriceDialog(QWidget *context, const SaleLine &line,
                                                         const PriceOverrides &overrides,
                                                         const CurrencyCatalog &currencies)
{
    // The builder borrows the line, the overrides and the currencies, so they have to be alive
    // when it runs. The dialog copies what it shows of the line but keeps the currencies by
    // reference, so those must outlast it.
    LDialogBuilder builder = [&](LRoute &route) -> QWidget * {
        auto *dialog = new ChangePriceDialog(line, overrides, currencies, route);
        return dialog->build();
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant result = co_await std::move(shown);
    // Cancelling is told apart by an invalid variant, not by the number: a price of 0 would still
    // be a valid result and is returned as 0.
    if (!result.isValid()) {
        co_return std::nullopt;
    }
    co_return result.toLongLong();
}

QCoro::Task<bool> changeSelectedLinePrice(QWidget *context, Cart &cart, std::optional<int> selectedLine,
                                          PriceOverrides &overrides, Cashier cashier,
                                          CashierRepository &cashiers, const CurrencyCatalog &currencies)
{
    // Turns null if the widget is destroyed during either wait below, which then ends the change
    // without touching the cart.
    QPointer<QWidget> alive{context};
    // With three lines in the cart, 0 to 2 pass; no selection, -1 and 3 get the hint instead of a
    // dialog.
    if (!selectedLine || *selectedLine < 0 || *selectedLine >= static_cast<int>(cart.lines().size())) {
        showLToast(
            context,
            QStringLiteral("Elige con ↑ y ↓ el renglón del ticket al que le quieres cambiar el precio."),
            LTone::amber);
        co_return false;
    }
    const int index = *selectedLine;
    // Taken before the first wait so it can be compared with whatever stands at the index
    // afterwards. The index alone would not do: removing an earlier line moves another one into
    // its place.
    const void *identity = lineIdentity(cart.lines()[static_cast<size_t>(index)]);
    QCoro::Task<std::optional<qint64>> asking =
        showChangePriceDialog(context, cart.lines()[static_cast<size_t>(index)], overrides, currencies);
    const std::optional<qint64> price = co_await std::move(asking);
    if (!price || !alive) {
        co_return false;
    }
    // Permission is asked for once a price has been entered, so a cancelled dialog never reaches
    // the gate. The cashier is moved away here, which is why the name recorded below comes from
    // the cashier the gate returns.
    QCoro::Task<std::optional<Cashier>> gate =
        ensurePermission(alive, std::move(cashier), cashiers, CashierPermission::changePrice);
    const std::optional<Cashier> allowed = co_await std::move(gate);
    // The cart may have changed while the dialogs were open: only the very same line is repriced.
    if (!allowed || !alive || index >= static_cast<int>(cart.lines().size())
        || lineIdentity(cart.lines()[static_cast<size_t>(index)]) != identity) {
        co_return false;
    }
    overrides.applyPriceOverride(cart.lineAt(index), *price, allowed->name);
    co_return true;
}

// Copies the description, unit and list price, so the dialog does not keep the line itself. A line
// listed at 2500 and already changed to 2000 shows 2500, because an existing override supplies the
// original price; a line with no override shows its own.
ChangePriceDialog::ChangePriceDialog(const SaleLine &line, const PriceOverrides &overrides,
                                     const CurrencyCatalog &currencies, LRoute &route)
    : QObject(&route)
    , _description(line.product().description)
    , _unit(line.product().isBulk() ? line.product().unit : QStringLiteral("pieza"))
    , _listPrice(overrides.priceOverrideOf(line) ? overrides.priceOverrideOf(line)->originalUnitPrice
                                                 : line.unitPrice)
    , _currencies(currencies)
    , _route(&route)
    , _price(new LTextController({}, this))
{
}

QWidget *ChangePriceDialog::build()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *listPrice = new LTextLabel(formatMoney(_listPrice, _currencies),
                                     {.size = 20, .weight = 800, .colour = QColor::fromRgba(LPalette::ink)});
    listPrice->setObjectName(QStringLiteral("precio-lista"));
    column->addWidget(new LInfoBox(QStringLiteral("Precio de lista"), listPrice));
    column->addWidget(
        new LMoneyField({.fieldKey = QStringLiteral("precio-nuevo"),
                         .controller = _price,
                         .label = QStringLiteral("Precio nuevo por ") + _unit,
                         .helpText = QStringLiteral("Queda registrado quién lo cambió y el precio original."),
                         .prefix = QStringLiteral("$"),
                         .autofocus = true,
                         .onSubmitted = [this](const QString &) { accept(); },
                         .keyboardType = LKeyboardType::decimal}));
    // accept() writes its complaint to this label, so build() has to run before anything can
    // confirm.
    _error =
        new LTextLabel(QString(), {.size = 13, .weight = 600, .colour = QColor::fromRgba(LPalette::danger)});
    _error->setObjectName(QStringLiteral("precio-nuevo-error"));
    _error->hide();
    column->addWidget(_error);

    return new LDialog(
        {.key = QStringLiteral("cambiar-precio"),
         .title = QStringLiteral("Cambiar precio"),
         .subtitle = _description,
         .icon = LIcons::tag(),
         .tone = LTone::blue,
         .body = {body},
         .confirmFooter = LDialogConfirmFooter{.confirmKey = QStringLiteral("precio-cambiar"),
                                               .confirmLabel = QStringLiteral("Enter · Cambiar"),
                                               .onConfirm = [this] { accept(); },
                                               .cancelKey = QStringLiteral("precio-cancelar"),
                                               .cancelLabel = QStringLiteral("Esc · Cancelar"),
                                               .onCancel = [this] { _route->close(); },
                                               .tone = LButtonTone::charge,
                                               .confirmKeys = {Qt::Key_Return, Qt::Key_Enter}},
         .maxWidth = 560});
}

// The field's submit, the confirm button and the Enter keys all lead here. Once one call has
// closed the route, a later one returns at the first check instead of closing it again.
void ChangePriceDialog::accept()
{
    if (!_route || _route->isClosed()) {
        return;
    }
    const std::optional<qint64> cents = parseMoneyInput(_price->text());
    if (!cents) {
        // The message stays until the dialog closes.
        showDialogMessage(_error, QStringLiteral("Captura el precio"));
        return;
    }
    // The variant has to hold a number, since showChangePriceDialog reads it back with
    // toLongLong().
    _route->close(QVariant::fromValue(*cents));
}
