/*
 * Builds and keeps the form for payments other than cash, with reference fields or a terminal
 * notice and the amount to charge. What is typed goes to PaymentPanelLogic at once, and each call
 * of captureForm() copies back texts that differ, so the logic's text is the one that counts. The
 * form is rebuilt only when the state it was drawn from changes; refresh() places it and later
 * moves the focus into it.
 */
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_wrap.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/signal/l_signal_figures.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/payment/payment_icons.h"
#include "ui/payment/payment_panel.h"

#include <QVBoxLayout>

namespace {

// Turns 12550 into "125.50": always a point and two decimals, without separators for thousands. It
// serves only as the hint of the amount field.
QString twoDecimals(qint64 cents)
{
    return QString::number(static_cast<double>(cents) / 100.0, 'f', 2);
}

const LTextStyle fieldCaption{
    .size = 12.5, .weight = 600, .colour = QColor::fromRgba(LPalette::secondaryText)};

} // namespace

// The reference fields and the amount of a non-cash tender. The form is kept while its shape stays,
// so typing never loses the field it goes into.
QWidget *PaymentPanel::captureForm()
{
    const PaymentPanelLogic &logic = *_logic;
    const bool terminal = logic.usesTerminal();
    // Everything the form's fixed parts depend on, such as "card|1|0|12550". When the terminal
    // becomes busy the third part turns to 1 and the form is rebuilt with the waiting notice. A
    // new dependency has to be added here, or the form would go on showing old content.
    const QString shape = QStringLiteral("%1|%2|%3|%4")
                              .arg(logic.method())
                              .arg(terminal)
                              .arg(logic.isBusy())
                              .arg(logic.remaining());
    if (_form != nullptr && shape != _formShape) {
        lDiscard(_form);
        _form = nullptr;
        // The controllers belong to the boxes of the discarded form, so keeping their pointers
        // would leave them dangling. _partial belongs to the panel and outlives the form.
        _references.clear();
    }
    if (_form == nullptr) {
        _formShape = shape;
        // Only a change of method asks for the focus; a rebuild because of a new remaining amount
        // or a busy terminal does not.
        if (logic.method() != _formMethod) {
            _formMethod = logic.method();
            _focusForm = true;
        }
        _form = new QWidget(_body);
        auto *column = new QVBoxLayout(_form);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        if (terminal) {
            column->addWidget(new SRecommendation(
                logic.isBusy() ? QStringLiteral("Esperando la terminal. Pide al cliente que pase su tarjeta.")
                               : QStringLiteral("Se cobra en la terminal bancaria al tocar Cobrar."),
                false, PaymentIcons::card(), _form));
        } else {
            if (logic.method() == QStringLiteral("card")) {
                column->addWidget(
                    new SRecommendation(QStringLiteral("Cobra en la terminal y copia el folio del voucher."),
                                        false, PaymentIcons::card(), _form));
            }
            for (const ReferenceField &field : referenceFields(logic.method())) {
                auto *box = new QWidget(_form);
                box->setObjectName(QStringLiteral("pago-campo-") + field.key);
                auto *boxColumn = new QVBoxLayout(box);
                boxColumn->setContentsMargins(0, 0, 0, 0);
                boxColumn->setSpacing(4);
                const QString caption =
                    field.required ? field.label : field.label + QStringLiteral(" (opcional)");
                boxColumn->addWidget(new LTextLabel(caption, fieldCaption, box));
                // Starts from the text held by the logic, so a rebuild brings back what was
                // already typed.
                auto *controller = new LTextController(logic.referenceText(field.key), box);
                _references.insert(field.key, controller);
                // Copied because the handler runs long after the loop's field is gone.
                const QString key = field.key;
                boxColumn->addWidget(new SField(
                    {.controller = controller,
                     .fieldKey = QStringLiteral("pago-") + field.key,
                     .hint = field.hint,
                     .onChanged = [this, key](const QString &text) { _logic->setReferenceText(key, text); }},
                    box));
                column->addWidget(box);
            }
        }
        column->addWidget(new LTextLabel(QStringLiteral("Importe (MXN)"), fieldCaption, _form));
        column->addWidget(
            new SField({.controller = _partial,
                        .fieldKey = QStringLiteral("pago-importe"),
                        .hint = twoDecimals(logic.remaining()),
                        .onChanged = [this](const QString &text) { _logic->setPartialText(text); },
                        .keyboardType = LKeyboardType::decimal},
                       _form));
        if (terminal) {
            column->addWidget(
                new SBtn({.key = QStringLiteral("tarjeta-a-mano"),
                          .label = QStringLiteral("Ya se cobró en la terminal: registrar a mano"),
                          .onPressed = logic.isBusy()
                                           ? std::function<void()>()
                                           : std::function<void()>([this] { _logic->setManualCard(); }),
                          .tone = SBtnTone::quiet},
                         _form),
                0, Qt::AlignLeft);
        }
    }
    // Runs for a kept form too, so a reference changed in the logic shows up without a rebuild.
    // Equal texts are not written again, which leaves typing undisturbed.
    for (auto controller = _references.begin(); controller != _references.end(); ++controller) {
        if (controller.value()->text() != logic.referenceText(controller.key())) {
            controller.value()->setText(logic.referenceText(controller.key()));
        }
    }
    if (_partial->text() != logic.partialText()) {
        _partial->setText(logic.partialText());
    }
    return _form;
}
