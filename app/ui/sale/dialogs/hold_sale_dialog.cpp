/*
 * Asks for an optional name before the current ticket is parked, and hands that name back without
 * parking anything itself. show() builds the dialog inside a route and waits; the Enter key in the
 * field, the confirm button and F12 all end in confirm(), which closes the route with the text.
 * Cancelling closes it with no value, and that difference is how the caller tells "no name" from
 * "do not park".
 */
#include "ui/sale/dialogs/hold_sale_dialog.h"

#include "l10n/money_format.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_keys.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/sale/dialogs/held_sales_panel_logic.h"

// Passed to the field as its maximum length; confirm() does not check the length again.
constexpr int holdLabelLimit = 40;

// An empty name still arrives as a valid QVariant, so only an invalid result is read as a cancel.
// Testing for empty text here instead would make parking without a name impossible.
QCoro::Task<std::optional<QString>> HoldSaleDialog::show(QWidget *context, qint64 total, int lineCount,
                                                         const CurrencyCatalog &currencies)
{
    LDialogBuilder builder = [&](LRoute &route) -> QWidget * {
        auto *dialog = new HoldSaleDialog(total, lineCount, currencies, route);
        return dialog->build();
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant result = co_await std::move(shown);
    if (!result.isValid()) {
        co_return std::nullopt;
    }
    co_return result.toString();
}

// The route owns this object, and this object owns the text controller, so the typed text stays
// readable for as long as the route exists. The currency catalogue is only referenced and must
// outlive the dialog.
HoldSaleDialog::HoldSaleDialog(qint64 total, int lineCount, const CurrencyCatalog &currencies, LRoute &route)
    : QObject(&route)
    , _total(total)
    , _lineCount(lineCount)
    , _currencies(currencies)
    , _route(&route)
    , _label(new LTextController({}, this))
{
}

QWidget *HoldSaleDialog::build()
{
    auto *field = new LTextField({.fieldKey = QStringLiteral("hold-name-field"),
                                  .controller = _label,
                                  .label = QStringLiteral("¿A nombre de quién?"),
                                  .hint = QStringLiteral("Nombre del cliente o cómo reconocerlo…"),
                                  .helpText = QStringLiteral("Opcional. Sin nombre queda como «Espera 1»."),
                                  .autofocus = true,
                                  .onSubmitted = [this](const QString &) { confirm(); },
                                  .maxLength = holdLabelLimit});
    // The subtitle joins the line count and the total, so a ticket of one line begins "1 artículo
    // · ". Cancel calls close() with no argument, which is what show() reports as none.
    return new LDialog(
        {.key = QStringLiteral("hold-dialog"),
         .title = QStringLiteral("Dejar en espera"),
         .subtitle = articlesText(_lineCount) + QStringLiteral(" · ") + formatMoneyCode(_total, _currencies),
         .icon = LIcons::pause(),
         .tone = LTone::blue,
         .body = {field},
         .confirmFooter = LDialogConfirmFooter{.confirmKey = QStringLiteral("hold-confirm"),
                                               .confirmLabel = QStringLiteral("Apartar ticket"),
                                               .onConfirm = [this] { confirm(); },
                                               .cancelKey = QStringLiteral("hold-cancel"),
                                               .onCancel = [this] { _route->close(); },
                                               .cancelHint = QStringLiteral("Esc"),
                                               .confirmHint = QStringLiteral("F12"),
                                               .tone = LButtonTone::charge,
                                               .confirmKeys = {Qt::Key_F12}}});
}

// Can be reached from several controls, so it acts only while the route is still open. Trimming
// means that a name made only of spaces counts as no name, and "  Ana " comes back as "Ana".
void HoldSaleDialog::confirm()
{
    if (_route && !_route->isClosed()) {
        _route->close(_label->text().trimmed());
    }
}
