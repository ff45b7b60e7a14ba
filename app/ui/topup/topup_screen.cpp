/*
 * Draws the top-up sale as three cards rebuilt from the logic's state on every redraw. A click or
 * keystroke goes to the logic, whose change callback calls redraw(), and the card builders then
 * read the new state back. The two phone fields and their controllers are the exception: they
 * outlive a redraw, and the fields are replaced only when the kind changes. Both the button and
 * submitting the confirmation field end in the same send().
 */
#include "ui/topup/topup_screen.h"

#include "l10n/money_format.h"
#include "services/detached_task.h"
#include "services_sale/service_receipt.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_choice_chips.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_card.h"
#include "ui/design/frames/l_wrap.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/services_sale/services_screen_parts.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

const QString dash = QStringLiteral("—");

// Input filter that looks only at the new text: a pasted "55 1234 5678" becomes "5512345678", and
// digits after the tenth are cut.
QString phoneDigits(const QString &, const QString &after)
{
    QString digits;
    for (const QChar c : after) {
        // isDigit() also accepts digits of other scripts, so the code bound keeps ASCII ones only.
        if (c.isDigit() && c.unicode() < 128) {
            digits.append(c);
        }
    }
    return digits.left(10);
}

} // namespace

TopupScreen::TopupScreen(TopupScreenInputs inputs, QWidget *parent)
    : ServicesScreen(std::move(inputs), QStringLiteral("topup-screen"), QStringLiteral("Recargas y pines"),
                     QStringLiteral(" · tiempo aire y pines electrónicos"), parent)
    , _phone(new LTextController(QString(), this))
    , _phoneAgain(new LTextController(QString(), this))
{
    // The logic has to be stored before start(), because the callback leads to redraw(), which
    // dereferences _logic.
    _logic = std::make_unique<TopupLogic>(_inputs.service, _inputs.timers, _inputs.followUpInterval,
                                          [this] { redraw(); });
    start(*_logic);
}

TopupScreen::~TopupScreen()
{
    // Closed while the screen's members still exist, since the logic's callback redraws through
    // this screen.
    _logic->close();
}

void TopupScreen::redraw()
{
    // The cards are passed as functions, so each is built from the state at the time it is called.
    // The field pointers in the last argument are taken before middleCard() can run: both are null
    // on the first redraw, and on a change of kind they are the old fields.
    redrawPage({.logic = *_logic,
                .currencies = _inputs.currencies,
                .left = [this] { return leftCard(); },
                .middle = [this] { return middleCard(); },
                .right = [this] { return summaryCard(); },
                .onNew =
                    [this] {
                        // The typed text is held twice, in the controllers and in the logic, so
                        // both copies are emptied.
                        _phone->setText(QString());
                        _phoneAgain->setText(QString());
                        _logic->newOperation();
                    },
                .errorKey = QStringLiteral("topup-error")},
               {_phoneField.data(), _phoneAgainField.data()});
}

QWidget *TopupScreen::leftCard()
{
    const TopupLogic &logic = *_logic;
    const bool pins = logic.kind() == ServiceKind::pin;
    QList<QWidget *> children;
    // The kind travels through the control as an integer in a QVariant and is cast back in the
    // callback, so the two options must be built from the enum itself.
    children.append(new LSegmented(
        {{QVariant(static_cast<int>(ServiceKind::topup)), QStringLiteral("Tiempo aire")},
         {QVariant(static_cast<int>(ServiceKind::pin)), QStringLiteral("Pines y tarjetas")}},
        QVariant(static_cast<int>(logic.kind())),
        [this](const QVariant &value) { _logic->chooseKind(static_cast<ServiceKind>(value.toInt())); }));
    // The catalog is dereferenced directly here and in middleCard(), so these cards may be built
    // only once it is loaded.
    for (const QString &carrier : logic.catalog()->carriersOf(logic.kind())) {
        const auto count = static_cast<int>(logic.catalog()->productsOf(logic.kind(), carrier).size());
        const QString amounts =
            count == 1 ? QStringLiteral("1 monto") : QString::number(count) + QStringLiteral(" montos");
        children.append(
            new LSecondaryButton({.key = QStringLiteral("carrier-") + carrier,
                                  .label = carrier + QStringLiteral(" · ") + amounts,
                                  .onPressed = [this, carrier] { _logic->chooseCarrier(carrier); },
                                  .accent = logic.carrier() == carrier,
                                  .fullWidth = true}));
    }
    return new LCard({.title = pins ? QStringLiteral("Tarjeta") : QStringLiteral("Compañía"),
                      .child = servicesColumn(children)});
}

// Builds both fields for the current kind and retires the earlier pair. The controllers belong to
// the screen and are reused, and chooseKind() leaves the numbers alone, so what was typed survives
// a change of kind.
void TopupScreen::makeFields()
{
    const bool pins = _logic->kind() == ServiceKind::pin;
    for (LTextField *field : {_phoneField.data(), _phoneAgainField.data()}) {
        if (field != nullptr) {
            field->hide();
            // Without a parent no card will free the field, so deleteLater() does. The deferral
            // matters: redraw() has already handed out raw pointers to these fields.
            field->setParent(nullptr);
            field->deleteLater();
        }
    }
    // Remembered so that middleCard() can tell when the labels no longer fit the kind.
    _fieldsKind = _logic->kind();
    _phoneField = new LTextField({.fieldKey = QStringLiteral("phone"),
                                  .controller = _phone,
                                  .label = pins ? QStringLiteral("Celular que recibe el código")
                                                : QStringLiteral("Número a recargar (10 dígitos)"),
                                  .hint = QStringLiteral("55 1234 5678"),
                                  .onChanged = [this](const QString &text) { _logic->setPhone(text); },
                                  .keyboardType = LKeyboardType::phone,
                                  .inputFilters = {phoneDigits}});
    _phoneAgainField = new LTextField(
        {.fieldKey = QStringLiteral("phone-confirm"),
         .controller = _phoneAgain,
         .label = QStringLiteral("Confirma el número"),
         .onChanged = [this](const QString &text) { _logic->setPhoneAgain(text); },
         .onSubmitted = [this](const QString &) { runDetached(_logic->send(), QStringLiteral("recarga")); },
         .keyboardType = LKeyboardType::phone,
         .inputFilters = {phoneDigits}});
}

QWidget *TopupScreen::middleCard()
{
    const TopupLogic &logic = *_logic;
    const bool pins = logic.kind() == ServiceKind::pin;
    // The two fields live across redraws, so typing keeps its cursor and focus; a change of kind
    // makes them anew for their labels.
    if (!_phoneField || _fieldsKind != logic.kind()) {
        makeFields();
    }
    QList<QWidget *> children{_phoneField, _phoneAgainField,
                              cardText(QString(), QStringLiteral("MONTO"), 700)};
    if (!logic.carrier()) {
        children.append(
            cardText(QStringLiteral("topup-no-carrier"), QStringLiteral("Escoge primero la compañía.")));
    } else {
        auto *pills = new QWidget;
        auto *wrap = new LWrapLayout(8, 8, pills);
        wrap->setContentsMargins(0, 0, 0, 0);
        for (const ServiceProduct &product : logic.catalog()->productsOf(logic.kind(), *logic.carrier())) {
            // A product without a fixed amount is shown by its name.
            const QString label =
                product.amount ? formatMoneyCode(*product.amount, _inputs.currencies) : product.name;
            // Only the code is captured, by value, as the button outlives this loop;
            // chooseProduct() finds the product again in the catalog.
            const QString code = product.code;
            wrap->addWidget(new LSecondaryButton({.key = QStringLiteral("product-") + code,
                                                  .label = label,
                                                  .onPressed = [this, code] { _logic->chooseProduct(code); },
                                                  .accent = logic.product() && logic.product()->code == code,
                                                  .compact = true}));
        }
        children.append(pills);
    }
    return new LCard(
        {.title = pins ? QStringLiteral("Celular que recibe el código") : QStringLiteral("Número a recargar"),
         .subtitle = QStringLiteral(
             "Se captura dos veces: la compañía no devuelve una recarga a un número equivocado."),
         .child = servicesColumn(children)});
}

QWidget *TopupScreen::summaryCard()
{
    const TopupLogic &logic = *_logic;
    const bool pins = logic.kind() == ServiceKind::pin;
    const std::optional<ServiceProduct> &product = logic.product();
    // Zero stands for no product as well as for a product without an amount, so the total always
    // has a number to format.
    const qint64 amount = product ? product->amount.value_or(0) : 0;
    QString submit;
    // Sending takes precedence over the other labels, because the product stays chosen while the
    // request runs.
    if (logic.isBusy()) {
        submit = QStringLiteral("Enviando… no cierres esta pantalla");
    } else if (!product) {
        submit = pins ? QStringLiteral("Vender pin") : QStringLiteral("Recargar");
    } else {
        submit = (pins ? QStringLiteral("Vender ") : QStringLiteral("Recargar "))
                 + formatMoneyCode(amount, _inputs.currencies);
    }
    QList<QWidget *> children{
        servicesSummaryRow(QStringLiteral("summary-carrier"),
                           pins ? QStringLiteral("Tarjeta") : QStringLiteral("Compañía"),
                           logic.carrier().value_or(dash)),
        servicesSummaryRow(QStringLiteral("summary-number"), QStringLiteral("Número"),
                           logic.phone().isEmpty() ? dash : logic.phone()),
        servicesSummaryRow(QStringLiteral("summary-product"), QStringLiteral("Producto"),
                           product ? product->name : dash),
    };
    children.append(
        servicesTotal(QStringLiteral("topup-total"), formatMoneyCode(amount, _inputs.currencies)));
    if (logic.error()) {
        children.append(cardText(QStringLiteral("topup-error"), *logic.error(), 700));
    }
    children.append(new LPrimaryButton(
        {.key = QStringLiteral("topup-submit"),
         .label = submit,
         .onPressed = logic.isBusy() ? std::function<void()>() : std::function<void()>([this] {
             runDetached(_logic->send(), QStringLiteral("recarga"));
         }),
         .keyHint = QStringLiteral("Enter"),
         .fullWidth = true}));
    children.append(cardText(QString(), QStringLiteral("Esc para volver a la venta.")));
    return new LCard({.title = QStringLiteral("Resumen"), .child = servicesColumn(children)});
}
