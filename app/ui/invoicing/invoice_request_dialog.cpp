/*
 * Shows a form for a customer's invoice data and hands the finished request back through an
 * optional owned by the caller. Text fields are bound to strings in `_logic`, choices go through
 * its choose methods, and follow() then redraws what depends on them: the note, the selects and
 * the error box. confirm() lets the logic check the data, then either shows the error or stores
 * the request and closes. showInvoiceRequestDialog() wraps this in a coroutine that waits for the
 * close and returns the stored request.
 */
#include "ui/invoicing/invoice_request_dialog.h"

#include "ui/design/fields/l_contact_fields.h"
#include "ui/design/fields/l_input_decoration.h"
#include "ui/design/fields/l_select.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The holder keeps its spot in the form for good, while replaceIn() swaps what stands in its
// layout.
QVBoxLayout *placeIn(QWidget *holder)
{
    auto *place = new QVBoxLayout(holder);
    place->setContentsMargins(0, 0, 0, 0);
    return place;
}

// Empties the place before filling it, so it holds one widget at a time. follow() can run inside a
// callback of the very select being replaced, so the old widget is hidden at once but deleted only
// when control is back in the event loop; deleting it here would destroy an object still in use.
void replaceIn(QVBoxLayout *place, QWidget *made)
{
    while (QLayoutItem *item = place->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    place->addWidget(made);
}

// No code becomes an invalid QVariant, and codeOf() turns that back into none, so "not chosen"
// survives the trip through a select.
QVariant optionalValue(const std::optional<QString> &code)
{
    return code ? QVariant(*code) : QVariant();
}

std::optional<QString> codeOf(const QVariant &value)
{
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

LSelectOption codeOption(const QString &code, const QString &label)
{
    return {code, code + QStringLiteral(" · ") + label};
}

// Menu entries keyed by their select: "invoice-regime-601", "invoice-payment-form-ticket".
std::function<std::optional<QString>(const QVariant &)> entryKeys(const QString &select)
{
    return [select](const QVariant &value) -> std::optional<QString> {
        return select + QLatin1Char('-') + (value.isValid() ? value.toString() : QStringLiteral("ticket"));
    };
}

} // namespace

// `result` is kept by reference and written in confirm(), so it must outlive the dialog.
InvoiceRequestDialog::InvoiceRequestDialog(QString saleEventId, QString receiptNumber, LRoute &route,
                                           std::optional<InvoiceRequest> &result)
    : LFormDialog(QStringLiteral("invoice-request-body"), route)
    , _logic(std::move(saleEventId), std::move(receiptNumber))
    , _result(result)
{
    LTextController *taxId = bind(_logic.taxId);
    // The spec is kept after the field is made because follow() derives each new decoration from
    // it.
    _taxIdSpec = {.fieldKey = QStringLiteral("invoice-tax-id"),
                  .controller = taxId,
                  .label = QStringLiteral("RFC"),
                  .autofocus = true,
                  .inputFilters = {[](const QString &, const QString &after) {
                      return InvoiceRequestLogic::taxIdTyped(after);
                  }},
                  .maxLength = InvoiceRequestLogic::taxIdLength,
                  .tabularFigures = true};
    _taxIdField = new LTextField(_taxIdSpec);
    _taxIdSpec.controller = nullptr;
    // Each edit of the RFC calls follow(), since both the note and the list of regimes depend on
    // it. The slot reads `_logic.taxId`, so the bound string must already hold the new text.
    connect(taxId, &LTextController::changed, this, [this] {
        _logic.taxIdChanged();
        follow();
    });

    LTextController *zip = bind(_logic.zipCode);
    auto *zipField = new LTextField({.fieldKey = QStringLiteral("invoice-zip"),
                                     .controller = zip,
                                     .label = QStringLiteral("Código postal fiscal"),
                                     .keyboardType = LKeyboardType::number,
                                     .inputFilters = {[](const QString &, const QString &after) {
                                         return InvoiceRequestLogic::zipTyped(after);
                                     }},
                                     .maxLength = InvoiceRequestLogic::zipLength,
                                     .tabularFigures = true});
    column()->addWidget(buildRow(_taxIdField, zipField));

    LTextController *name = bind(_logic.name);
    column()->addWidget(
        _nameField = new LTextField(
            {.fieldKey = QStringLiteral("invoice-name"),
             .controller = name,
             .label = QStringLiteral("Nombre o razón social"),
             .helpText = QStringLiteral("Como viene en su constancia fiscal, sin «S.A. de C.V.»")}));

    auto *regime = new QWidget;
    _regimePlace = placeIn(regime);
    auto *use = new QWidget;
    _usePlace = placeIn(use);
    column()->addWidget(buildRow(regime, use));

    auto *payment = new QWidget;
    _paymentPlace = placeIn(payment);
    LTextController *email = bind(_logic.email);
    // Submitting from the e-mail, the last field, does the same as the confirm button.
    auto *emailField = _emailField = new LEmailField({.controller = email,
                                                      .label = QStringLiteral("Correo (opcional)"),
                                                      .fieldKey = QStringLiteral("invoice-email"),
                                                      .onSubmitted = [this](const QString &) { confirm(); }});
    column()->addWidget(buildRow(payment, emailField));

    auto *error = new QWidget;
    _errorPlace = placeIn(error);
    column()->addWidget(error);
    // Height the dialog gives beyond the fields stays below them, never inside a field.
    column()->addStretch(1);

    for (LTextController *typed : {zip, name, email}) {
        connect(typed, &LTextController::changed, this, [this] { textChanged(); });
    }
    // Comes last because it fills the four places and reaches into the name and e-mail fields,
    // which must exist by now.
    follow();
}

QSize InvoiceRequestDialog::minimumSizeHint() const
{
    // The dialog's scroll area scrolls as soon as the form's minimum height passes the room it
    // has. The fields measure that minimum with their notes wrapped at their narrowest width (the
    // name's note on four lines), which the form never is: the form needs no more than its height
    // at the width it has, which is what the dialog gives it.
    const QSize least = LFormDialog::minimumSizeHint();
    if (width() <= 0 || !hasHeightForWidth()) {
        return least;
    }
    // The smaller height wins: a base minimum of 600 with 520 needed at this width gives 520,
    // while 640 needed still gives 600.
    return {least.width(), std::min(least.height(), heightForWidth(width()))};
}

void InvoiceRequestDialog::resizeEvent(QResizeEvent *event)
{
    LFormDialog::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) {
        updateGeometry(); // the minimum above follows the width
    }
}

// Equal stretch shares the width between both sides, and top alignment keeps them level when one
// grows a note below it. A null `right` leaves the whole row to `left`.
QWidget *InvoiceRequestDialog::buildRow(QWidget *left, QWidget *right)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(left, 1, Qt::AlignTop);
    if (right != nullptr) {
        line->addWidget(right, 1, Qt::AlignTop);
    }
    return row;
}

// Name, postal code and e-mail change nothing that follow() shows except a standing error, so the
// selects are not rebuilt for each key typed.
void InvoiceRequestDialog::textChanged()
{
    if (_logic.error()) {
        _logic.clearError();
        follow();
    }
}

// Builds the selects anew from the logic's present state instead of updating them, so a choice
// that alters another, such as regime 616 setting the use, shows at once. The RFC field itself
// stays and only its decoration changes, so the widget being typed in is not replaced.
void InvoiceRequestDialog::follow(const QString &chosenKey)
{
    LTextFieldSpec taxId = _taxIdSpec;
    taxId.helpText = _logic.taxIdNote();
    _taxIdField->decorated()->setDecoration(textFieldDecoration(taxId));

    QList<LSelectOption> regimes;
    for (const TaxRegime &regime : _logic.regimeOptions()) {
        regimes.append(codeOption(regime.code, regime.name));
    }
    auto *regime = new LSelect({.key = QStringLiteral("invoice-regime"),
                                .value = optionalValue(_logic.regime()),
                                .options = regimes,
                                .onChanged =
                                    [this](const QVariant &value) {
                                        // The logic must take the choice before follow() reads it
                                        // back.
                                        _logic.chooseRegime(codeOf(value));
                                        follow(QStringLiteral("invoice-regime"));
                                    },
                                .label = QStringLiteral("Régimen fiscal"),
                                .hint = QStringLiteral("Escoge…"),
                                .itemKey = entryKeys(QStringLiteral("invoice-regime"))});
    replaceIn(_regimePlace, regime);

    QList<LSelectOption> uses;
    for (const InvoiceCode &use : cfdiUses()) {
        uses.append(codeOption(use.code, use.label));
    }
    auto *use = new LSelect({.key = QStringLiteral("invoice-use"),
                             .value = _logic.use(),
                             .options = uses,
                             .onChanged =
                                 [this](const QVariant &value) {
                                     _logic.chooseUse(codeOf(value));
                                     follow(QStringLiteral("invoice-use"));
                                 },
                             .label = QStringLiteral("Uso de la factura"),
                             .hint = QStringLiteral("Escoge…"),
                             .itemKey = entryKeys(QStringLiteral("invoice-use"))});
    replaceIn(_usePlace, use);

    // The first entry carries the same invalid value that optionalValue() gives for no payment
    // form, so it stands for the unchosen state; picking it makes codeOf() answer none again.
    QList<LSelectOption> forms{{QVariant(), QStringLiteral("La del ticket")}};
    for (const InvoiceCode &form : paymentForms()) {
        forms.append(codeOption(form.code, form.label));
    }
    auto *payment = new LSelect({.key = QStringLiteral("invoice-payment-form"),
                                 .value = optionalValue(_logic.paymentForm()),
                                 .options = forms,
                                 .onChanged =
                                     [this](const QVariant &value) {
                                         _logic.choosePaymentForm(codeOf(value));
                                         follow(QStringLiteral("invoice-payment-form"));
                                     },
                                 .label = QStringLiteral("Forma de pago"),
                                 .itemKey = entryKeys(QStringLiteral("invoice-payment-form"))});
    replaceIn(_paymentPlace, payment);
    // Made anew, the selects join the end of the focus chain, after the buttons: Tab goes from
    // the name through them to the e-mail, as they stand on the screen.
    QWidget *previous = _nameField->findChild<QLineEdit *>();
    for (QWidget *select :
         {static_cast<QWidget *>(regime), static_cast<QWidget *>(use), static_cast<QWidget *>(payment),
          static_cast<QWidget *>(_emailField->findChild<QLineEdit *>())}) {
        // Each call places a widget right after the one before it, so the pairs must run in screen
        // order. They need a common window, which the selects have only once replaceIn() has
        // placed them.
        QWidget::setTabOrder(previous, select);
        previous = select;
    }
    // The select just chosen from is made anew: the new one keeps the focus, so the keys go on
    // from where the cashier was.
    for (LSelect *select : {regime, use, payment}) {
        // The key is empty when follow() runs from the constructor, from typing or after a failed
        // confirm; no select then takes the focus.
        if (!chosenKey.isEmpty() && select->objectName() == chosenKey) {
            select->setFocus();
        }
    }

    auto *error = new QWidget;
    if (_logic.error()) {
        auto *text = new LTextLabel(
            *_logic.error(), {.size = 13, .weight = 600, .colour = QColor::fromRgba(LPalette::danger)});
        text->setObjectName(QStringLiteral("invoice-error"));
        text->setMaxLines(0);
        error = new LInfoBox(std::nullopt, text, QColor::fromRgba(LPalette::dangerFill));
    } else {
        error->hide();
    }
    replaceIn(_errorPlace, error);
}

QWidget *InvoiceRequestDialog::frame()
{
    return LFormDialog::frame(
        {.key = QStringLiteral("invoice-request"),
         .title = QStringLiteral("Pedir factura"),
         .subtitle = QStringLiteral("Ticket ") + _logic.receiptNumber()
                     + QStringLiteral(". Se timbra en cuanto la caja tenga señal; el cliente la recibe en su "
                                      "correo o la pide después con su ticket."),
         .icon = LIcons::receipt(),
         .tone = LTone::blue,
         .maxWidth = 640},
        {.confirmKey = QStringLiteral("invoice-confirm"),
         .confirmLabel = QStringLiteral("Pedir factura"),
         .onConfirm = [this] { confirm(); },
         .cancelKey = QStringLiteral("invoice-cancel"),
         .cancelHint = QStringLiteral("Esc"),
         .tone = LButtonTone::charge});
}

// Runs from the button and from the e-mail field, so it may be called twice; the open() check
// keeps a call on a closed dialog from overwriting the result.
void InvoiceRequestDialog::confirm()
{
    if (!open()) {
        return;
    }
    const std::optional<InvoiceRequest> request = _logic.confirm();
    if (!request) {
        follow();
        return;
    }
    // Stored before closing, because the waiting coroutine reads it once the dialog has closed.
    _result = request;
    closeWith(true);
}

QCoro::Task<std::optional<InvoiceRequest>> showInvoiceRequestDialog(QWidget *context, QString receiptNumber,
                                                                    QString saleEventId)
{
    std::optional<InvoiceRequest> result;
    // The builder captures by reference, which holds because the parameters and `result` live in
    // this coroutine's frame until it returns, past the close of the dialog.
    LDialogBuilder builder = [&receiptNumber, &saleEventId, &result](LRoute &route) -> QWidget * {
        return (new InvoiceRequestDialog(saleEventId, receiptNumber, route, result))->frame();
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant closed = co_await std::move(shown);
    // confirm() closes with true, a valid value; an invalid one means the dialog went away without
    // an answer, so none is returned.
    co_return closed.isValid() ? result : std::nullopt;
}
