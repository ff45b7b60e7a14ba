/*
 * Asks for a quantity, typed or read from a scale, and answers through the route that shows the
 * dialog. show() waits for the route to close and turns its value into a WeightAnswer. Typed text
 * and scale readings land in the same controller, and refresh() redraws the amount, the error line
 * and the read button from that text, _error and _reading, so it has to follow a change to any of
 * them. A scale reading runs detached and may outlast the dialog, so readScale() checks that the
 * dialog is alive before it touches a member.
 */
#include "ui/sale/dialogs/weight_dialog.h"

#include "l10n/money_format.h"
#include "services/detached_task.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_dialog_keys.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/sale/dialogs/bulk_dialog_parts.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Closing value of the "Por importe" button. A weight closes the route with a double, so the type
// alone tells the two apart.
const QString toAmountMarker = QStringLiteral("importe");

} // namespace

WeightScale registerScale(const ScaleSettingsRepository &settings)
{
    // The closure keeps its own copy of the repository object, not the caller's reference, and
    // reads the settings again at each call.
    return {.settings = [settings] { return settings.read(); }, .read = readConfiguredScale};
}

std::function<QCoro::Task<WeightAnswer>(QWidget *context, Product product, bool allowByAmount)>
weightQuestion(WeightScale scale, const CurrencyCatalog &currencies)
{
    // Just the address is kept, so the catalogue must outlive the returned function and the
    // dialogs it opens.
    const CurrencyCatalog *money = &currencies;
    return [scale = std::move(scale), money](QWidget *context, Product product, bool allowByAmount) {
        return WeightDialog::show(context, std::move(product), allowByAmount, scale, *money);
    };
}

QCoro::Task<WeightAnswer> WeightDialog::show(QWidget *context, Product product, bool allowByAmount,
                                             WeightScale scale, const CurrencyCatalog &currencies)
{
    const CurrencyCatalog *money = &currencies;
    // The captured references point at parameters of this coroutine. They stay valid because its
    // frame lives until the awaited dialog has answered.
    LDialogBuilder builder = [&product, allowByAmount, &scale, money](LRoute &route) -> QWidget * {
        auto *dialog = new WeightDialog(product, allowByAmount, scale, *money, route);
        return dialog->build();
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant result = co_await std::move(shown);
    if (result.typeId() == QMetaType::QString && result.toString() == toAmountMarker) {
        co_return WeightAnswer{.switchToAmount = true};
    }
    // A route closed without a value means the question was cancelled: the answer carries neither
    // a quantity nor the switch.
    if (!result.isValid()) {
        co_return WeightAnswer{};
    }
    co_return WeightAnswer{.quantity = result.toDouble()};
}

// The route is the QObject parent, so this object is destroyed with it and the plain _route
// pointer stays usable for as long as the dialog exists.
WeightDialog::WeightDialog(Product product, bool allowByAmount, WeightScale scale,
                           const CurrencyCatalog &currencies, LRoute &route)
    : QObject(&route)
    , _product(std::move(product))
    , _allowByAmount(allowByAmount)
    , _scale(std::move(scale))
    , _currencies(currencies)
    , _route(&route)
    , _quantity(new LTextController({}, this))
{
}

// Reads the settings anew at each call, so a changed port counts from the next F2. A missing
// callback or a blank port means there is no scale.
std::optional<ScaleSettings> WeightDialog::configuredScale() const
{
    if (!_scale.settings || !_scale.read) {
        return std::nullopt;
    }
    ScaleSettings settings = _scale.settings();
    if (!settings.port || settings.port->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return settings;
}

bool WeightDialog::scaleOffered() const
{
    // The 1 is a probe: just whether the unit converts matters here. "kg" and "g" do, while a
    // product sold in "L" gets no scale.
    return configuredScale() && kilogramsInUnit(_product.unit, 1).has_value();
}

QWidget *WeightDialog::build()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *field = new LMoneyField({.fieldKey = QStringLiteral("weight-field"),
                                   .controller = _quantity,
                                   .label = QStringLiteral("Cantidad en ") + _product.unit,
                                   .suffix = _product.unit,
                                   .hint = QStringLiteral("0.350"),
                                   .autofocus = true,
                                   .onChanged =
                                       [this](const QString &) {
                                           _error.reset();
                                           refresh();
                                       },
                                   .onSubmitted = [this](const QString &) { confirm(); },
                                   .figureSize = 34});
    _input = field->input();
    column->addWidget(field);
    _errorLine = bulkDialogError(QStringLiteral("weight-error"));
    column->addWidget(_errorLine);
    // The button is decided once, while the dialog is built; the F2 key asks scaleOffered() again
    // at each press.
    if (scaleOffered()) {
        auto *read = new LSecondaryButton({.key = QStringLiteral("leer-bascula"),
                                           .label = QStringLiteral("F2 · Leer báscula"),
                                           .onPressed = [this] { startReading(); },
                                           .icon = LIconRef{.markup = LIcons::scale()},
                                           .height = 44,
                                           .fullWidth = true});
        _readButton = read;
        column->addWidget(read);
    }
    _amount = new LTextLabel(QString(), {.size = 28, .weight = 800, .figures = LFigures::tabular});
    _amount->setObjectName(QStringLiteral("weight-amount"));
    _amount->setMaxLines(1);
    column->addWidget(new LInfoBox(QStringLiteral("Importe"), _amount));

    QWidget *byAmount = nullptr;
    if (_allowByAmount) {
        byAmount = new LSecondaryButton({.key = QStringLiteral("weight-por-importe"),
                                         .label = QStringLiteral("Por importe"),
                                         .onPressed = [this] { _route->close(toAmountMarker); },
                                         .height = 40});
    }
    auto *dialog = new LDialog(
        {.key = QStringLiteral("weight-dialog"),
         .title = _product.description,
         .subtitle = formatMoneyCode(_product.price, _currencies) + QStringLiteral(" por ") + _product.unit,
         .icon = LIcons::scale(),
         .tone = LTone::blue,
         .headerExtra = byAmount ? headerExtraFor(byAmount, *_route) : nullptr,
         .body = {body},
         .confirmFooter = bulkDialogFooter(
             QStringLiteral("weight"), [this] { _route->close(); }, [this] { confirm(); }),
         .maxWidth = 560});
    // F2 reads the scale whichever control has the focus, as F12 adds.
    new LDialogKeys(*dialog, [this](int key, Qt::KeyboardModifiers) {
        if (key != Qt::Key_F2 || !scaleOffered()) {
            // False reports the key as not handled here, which covers F2 when no scale is offered.
            return false;
        }
        startReading();
        return true;
    });
    // The amount label was created empty, so this first pass gives it a figure before anything is
    // typed.
    refresh();
    return dialog;
}

void WeightDialog::refresh()
{
    // Text that is not a positive quantity counts as 0 here, so the amount follows the typing
    // without raising a complaint; confirm() is where it is refused.
    const double quantity = typedQuantity(_quantity->text()).value_or(0);
    // The price is in cents per unit: 0.350 at 2599 gives 909.65, shown as 910 cents.
    const auto cents = static_cast<qint64>(std::round(quantity * static_cast<double>(_product.price)));
    if (_amount) {
        _amount->setText(formatMoney(cents, _currencies));
    }
    if (_errorLine) {
        showBulkDialogError(_errorLine, _error);
    }
    if (_readButton) {
        _readButton->setEnabled(!_reading);
    }
}

void WeightDialog::confirm()
{
    // Uses the same reading rule as the amount line, so what is confirmed is the quantity whose
    // cost was shown. An empty, zero or unreadable field keeps the dialog open.
    const std::optional<double> quantity = typedQuantity(_quantity->text());
    if (!quantity) {
        _error = QStringLiteral("Captura el peso");
        refresh();
        return;
    }
    _route->close(*quantity);
}

void WeightDialog::startReading()
{
    const std::optional<ScaleSettings> settings = configuredScale();
    // F2 arrives here even while the button is disabled, so the flag is what stops two readings
    // from running at once.
    if (!settings || _reading) {
        return;
    }
    // Set before the task starts: a reading that finished without waiting would clear the flag
    // first, and setting it afterwards would leave it stuck.
    _reading = true;
    _error.reset();
    refresh();
    runDetached(readScale(*settings), QStringLiteral("bascula"));
}

QCoro::Task<> WeightDialog::readScale(ScaleSettings settings)
{
    // Becomes null if the dialog is destroyed during the wait. Both the normal and the failing
    // path must check it before using any member.
    QPointer<WeightDialog> alive{this};
    WeightReadingOutcome outcome;
    try {
        // The call sits inside the try together with the wait, so a reader that throws at once and
        // one that fails later end in the same message.
        QCoro::Task<ScaleReading> reading = _scale.read(std::move(settings));
        const ScaleReading answer = co_await std::move(reading);
        if (!alive) {
            co_return;
        }
        outcome = weightReadingOutcome(_product.unit, answer);
    } catch (...) {
        if (!alive) {
            co_return;
        }
        outcome.error = scaleFailureText(std::current_exception());
    }
    // The route can be closed while this object still exists; a late reading is then dropped.
    if (_route->isClosed()) {
        co_return;
    }
    _reading = false;
    // Just a good reading replaces the text, so a failed one leaves what the cashier had typed.
    if (outcome.fieldText) {
        _quantity->setText(*outcome.fieldText);
    }
    // Assigned after setText() so that the field's onChanged, which clears the error, cannot wipe
    // this one.
    _error = outcome.error;
    refresh();
    // Brings the focus back to the field, where submitting confirms the weight just read.
    if (_input) {
        _input->setFocus(Qt::OtherFocusReason);
    }
}
