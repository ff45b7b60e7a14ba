/*
 * Asks how much money is to be spent on a product and answers with the matching quantity, or with
 * a request to weigh instead. show opens the dialog on a route and waits for it, build lays out
 * the widgets, refresh recalculates what they display, and confirm closes the route with the
 * quantity. The route carries a single QVariant, so show tells the outcomes apart by its content:
 * the marker string, no value for a cancelled dialog, or a number.
 */
#include "ui/sale/dialogs/amount_sale_dialog.h"

#include "domain/base/typed_number.h"
#include "l10n/money_format.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/sale/dialogs/amount_sale.h"
#include "ui/sale/dialogs/bulk_dialog_parts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Tells the weighing switch apart from a quantity in the route's one result.
const QString toWeightMarker = QStringLiteral("peso");

} // namespace

std::function<QCoro::Task<AmountAnswer>(QWidget *context, Product product, std::optional<qint64> amount)>
amountQuestion(const CurrencyCatalog &currencies)
{
    // The returned function keeps only this pointer, so the currency catalogue has to outlive the
    // function and the dialogs it opens.
    const CurrencyCatalog *money = &currencies;
    return [money](QWidget *context, Product product, std::optional<qint64> amount) {
        return AmountSaleDialog::show(context, std::move(product), amount, *money);
    };
}

QCoro::Task<AmountAnswer> AmountSaleDialog::show(QWidget *context, Product product,
                                                 std::optional<qint64> amount,
                                                 const CurrencyCatalog &currencies)
{
    const CurrencyCatalog *money = &currencies;
    // Capturing product by reference works because the parameter lives in the coroutine frame,
    // which stays alive while the dialog is awaited. The dialog object takes its own copy.
    LDialogBuilder builder = [&product, amount, money](LRoute &route) -> QWidget * {
        // Nothing deletes this object explicitly: the constructor makes it a child of the route,
        // which destroys it along with itself.
        auto *dialog = new AmountSaleDialog(product, amount, *money, route);
        return dialog->build();
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant result = co_await std::move(shown);
    // The type is tested first because a QVariant holding a number also converts to a string; only
    // a real string can be the marker.
    if (result.typeId() == QMetaType::QString && result.toString() == toWeightMarker) {
        co_return AmountAnswer{.switchToWeight = true};
    }
    // Closing the route without a value ends here, with neither a quantity nor the switch set.
    if (!result.isValid()) {
        co_return AmountAnswer{};
    }
    co_return AmountAnswer{.quantity = result.toDouble()};
}

// The text controller is a child of this object and so shares its lifetime. A given amount is
// filled in as it would be typed, 2050 cents as "20.50" and 2000 as "20"; without one the field
// starts empty.
AmountSaleDialog::AmountSaleDialog(Product product, std::optional<qint64> amount,
                                   const CurrencyCatalog &currencies, LRoute &route)
    : QObject(&route)
    , _product(std::move(product))
    , _currencies(currencies)
    , _route(&route)
    , _amount(new LTextController(amount ? typedAmountText(*amount) : QString(), this))
{
}

QWidget *AmountSaleDialog::build()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new LMoneyField({.fieldKey = QStringLiteral("amount-sale-field"),
                                       .controller = _amount,
                                       .label = QStringLiteral("¿Cuánto quiere?"),
                                       .prefix = QStringLiteral("$"),
                                       .hint = QStringLiteral("50"),
                                       .autofocus = true,
                                       .onChanged =
                                           [this](const QString &) {
                                               // The old message is dropped before refresh, which
                                               // would otherwise show it again while a new amount
                                               // is being typed.
                                               _error.reset();
                                               refresh();
                                           },
                                       .onSubmitted = [this](const QString &) { confirm(); },
                                       .figureSize = 34}));
    _errorLine = bulkDialogError(QStringLiteral("amount-sale-error"));
    column->addWidget(_errorLine);

    auto *row = new QWidget;
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(14);
    _quantity = new LTextLabel(QString(), {.size = 28, .weight = 800, .figures = LFigures::tabular});
    _quantity->setObjectName(QStringLiteral("amount-sale-quantity"));
    _quantity->setMaxLines(1);
    rowLayout->addWidget(_quantity);
    auto *hint = new LTextLabel(QStringLiteral("Rebane hasta que la báscula marque esta cantidad"),
                                {.size = 13, .colour = QColor::fromRgba(LPalette::muted)});
    rowLayout->addWidget(hint, 1);
    column->addWidget(new LInfoBox(QStringLiteral("POR IMPORTE"), row));

    // This closes the route with the marker, which show turns into switchToWeight; the amount
    // typed so far is not part of that answer.
    auto *toWeight = new LSecondaryButton({.key = QStringLiteral("amount-sale-peso"),
                                           .label = QStringLiteral("Capturar por peso"),
                                           .onPressed = [this] { _route->close(toWeightMarker); },
                                           .icon = LIconRef{.markup = LIcons::scale()},
                                           .height = 40});
    auto *dialog =
        new LDialog({.key = QStringLiteral("amount-sale"),
                     .title = _product.description,
                     .subtitle = QString(),
                     .icon = LIcons::scale(),
                     .tone = LTone::blue,
                     .headerExtra = headerExtraFor(toWeight, *_route),
                     .body = {body},
                     .confirmFooter = bulkDialogFooter(
                         QStringLiteral("amount-sale"), [this] { _route->close(); }, [this] { confirm(); }),
                     .maxWidth = 560});
    // _dialog has to be set before refresh runs, since the dialog is created with an empty
    // subtitle and refresh fills it in. The same call shows the quantity for an amount that was
    // passed in.
    _dialog = dialog;
    refresh();
    return dialog;
}

// Brings the quantity, the error line and the subtitle in line with the current text and _error.
// The widgets are checked one by one because the field's change callback is connected before the
// others exist.
void AmountSaleDialog::refresh()
{
    const std::optional<qint64> cents = parseMoneyInput(_amount->text());
    // Text that cannot be read as money counts as quantity 0, which is displayed as a dash rather
    // than an error; only confirm sets a message.
    const double quantity = cents ? quantityForAmount(_product, *cents) : 0;
    if (_quantity) {
        _quantity->setText(quantity > 0 ? formatBulkQuantity(_product.unit, quantity) : QStringLiteral("—"));
    }
    if (_errorLine) {
        showBulkDialogError(_errorLine, _error);
    }
    if (_dialog) {
        // The subtitle follows the quantity: an amount that reaches wholesale shows that price.
        const QString subtitle = formatMoneyCode(_product.unitPriceFor(quantity), _currencies)
                                 + QStringLiteral(" por ") + _product.unit;
        _dialog->setSubtitle(subtitle);
    }
}

void AmountSaleDialog::confirm()
{
    // The text is parsed again, so the result depends on what the field holds now and not on an
    // earlier refresh.
    const std::optional<qint64> cents = parseMoneyInput(_amount->text());
    if (!cents) {
        // The message is stored first and then displayed by refresh; the route stays open so the
        // amount can be corrected.
        _error = QStringLiteral("Captura el importe");
        refresh();
        return;
    }
    const double quantity = quantityForAmount(_product, *cents);
    if (quantity > 0) {
        _route->close(quantity);
        return;
    }
    _error = QStringLiteral("Este producto no tiene precio");
    refresh();
}
