/*
 * Shows the error, method pills and method details of a payment choice, and writes the user's
 * input straight back into that choice. `refresh` throws away the current rows and builds new ones
 * from the choice; the constructor and each pick of a method go through it. The text controllers
 * live outside the rows, in `_details`, so typed text survives a rebuild.
 */
#include "ui/supplier_payment/supplier_payment_fields.h"

#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/supplier_payment/supplier_payment_choice.h"

#include <QLayoutItem>
#include <QVBoxLayout>

namespace {

// The pills appear in this order.
constexpr SupplierPaymentMethod supplierPaymentMethods[] = {
    SupplierPaymentMethod::cash, SupplierPaymentMethod::transfer, SupplierPaymentMethod::check,
    SupplierPaymentMethod::card};

LTextLabel *paymentText(const QString &text, qreal size, int weight, QRgb colour, const QString &key = {})
{
    auto *label =
        new LTextLabel(text, LTextStyle{.size = size, .weight = weight, .colour = QColor::fromRgba(colour)});
    label->setMaxLines(0);
    if (!key.isEmpty()) {
        label->setObjectName(key);
    }
    return label;
}

} // namespace

// The choice is kept by reference, so it must outlive this widget.
SupplierPaymentFields::SupplierPaymentFields(SupplierPaymentChoice &choice, SupplierPaymentFieldsSpec spec,
                                             QWidget *parent)
    : QWidget(parent)
    , _choice(choice)
    , _spec(std::move(spec))
{
    _rows = new QVBoxLayout(this);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(8);
    refresh();
}

void SupplierPaymentFields::refresh()
{
    // A pick of a method calls `refresh` from within the pills' own callback, so the old widgets
    // are deleted later instead of at once. Until then they remain children of this form, hence
    // the hide. `takeAt` hands over the layout item, which has to be deleted here.
    while (QLayoutItem *item = _rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (const std::optional<QString> &error = _choice.error()) {
        _rows->addWidget(paymentText(*error, 13, 600, LPalette::danger, _spec.errorKey));
    }
    QList<LChoice> choices;
    for (const SupplierPaymentMethod method : supplierPaymentMethods) {
        choices.append({.value = int(method),
                        .label = supplierPaymentMethodLabel(method),
                        .key = _spec.methodKeyPrefix + supplierPaymentMethodKey(method)});
    }
    _rows->addWidget(new LChoicePills(choices, int(_choice.method()), [this](const QVariant &value) {
        // Choosing also clears the error, so the rebuild that follows no longer shows it. The
        // details already captured are not touched.
        _choice.chooseMethod(SupplierPaymentMethod(value.toInt()));
        refresh();
    }));
    if (_choice.method() == SupplierPaymentMethod::cash) {
        _rows->addWidget(paymentText(_spec.cashNote, 13, 500, LPalette::muted, _spec.cashNoteKey));
        return;
    }
    for (const SupplierReferenceField &field : SupplierPaymentCapture::fields(_choice.method())) {
        _rows->addWidget(
            paymentText(field.required ? field.label : field.label + QStringLiteral(" (opcional)"), 12.5, 600,
                        LPalette::secondaryText));
        // Copied by value because the callback below runs long after the loop has moved on.
        const QString key = field.key;
        _rows->addWidget(
            new SField({.controller = detailController(key),
                        .fieldKey = _spec.detailKeyPrefix + key,
                        .hint = field.hint,
                        .onChanged = [this, key](const QString &text) { _choice.capture.setText(key, text); },
                        .onSubmitted =
                            [this](const QString &) {
                                if (_spec.onSubmit) {
                                    _spec.onSubmit();
                                }
                            }}));
    }
}

// The controller starts with the text already captured and belongs to the form, not to the field
// showing it, so `refresh` can delete the field without losing it.
LTextController *SupplierPaymentFields::detailController(const QString &key)
{
    // One entry per detail for the form's life: a switch of method and back shows what was typed.
    LTextController *&controller = _details[key];
    // Looking up a new key inserts a null pointer. The reference then stores the new controller in
    // that same entry.
    if (controller == nullptr) {
        controller = new LTextController(_choice.capture.text(key), this);
    }
    return controller;
}
