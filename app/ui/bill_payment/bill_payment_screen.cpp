/*
 * Draws bill payment as three cards over one BillPaymentLogic and sends what is typed and pressed
 * back to it. A change in the logic calls redraw(), which builds the cards again from its current
 * state. The input fields are the exception: they are kept between draws, with their text in
 * controllers owned by the screen. The reference goes one way, from field to logic, while the
 * amount goes both ways because a quote can fill it. Quotes and payments run as detached tasks, so
 * handlers return at once and the outcome arrives through a later redraw.
 */
#include "ui/bill_payment/bill_payment_screen.h"

#include "l10n/money_format.h"
#include "services/detached_task.h"
#include "services_sale/service_receipt.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_card.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/services_sale/services_screen_parts.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Stands for any value not known yet in the summary, a missing amount as well as a missing biller.
const QString noBiller = QStringLiteral("—");

// A scanner's reading or a typed reference: letters and digits only, at most 40.
QString referenceCharacters(const QString &, const QString &after)
{
    // The filter rebuilds the whole text after the edit, so a pasted or scanned text is cleaned
    // like typed keys. Accented letters, spaces and hyphens are dropped: "12-34 A" becomes
    // "1234A".
    QString kept;
    for (const QChar c : after) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))) {
            kept.append(c);
        }
    }
    // Cut after the filtering, so dropped characters do not use up the 40 places.
    return kept.left(40);
}

// Lets through digits, points and commas, so "$1,234.50" becomes "1,234.50". It does not check
// that they form a number; billAmountCents() decides that when the amount is read.
QString amountCharacters(const QString &, const QString &after)
{
    QString kept;
    for (const QChar c : after) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')
            || c == QLatin1Char(',')) {
            kept.append(c);
        }
    }
    return kept;
}

} // namespace

BillPaymentScreen::BillPaymentScreen(BillPaymentScreenInputs inputs, QWidget *parent)
    : ServicesScreen(std::move(inputs), QStringLiteral("bill-payment-screen"),
                     QStringLiteral("Pago de servicios"), QStringLiteral(" · luz, agua, teléfono y TV"),
                     parent)
    , _reference(new LTextController(QString(), this))
    , _amount(new LTextController(QString(), this))
{
    // The inputs were moved into the base class, so they are read from _inputs here and not from
    // the parameter.
    _logic = std::make_unique<BillPaymentLogic>(_inputs.service, _inputs.timers, _inputs.followUpInterval,
                                                [this] { redraw(); });
    // Comes last because it takes a reference to the logic, which must exist by then.
    start(*_logic);
}

BillPaymentScreen::~BillPaymentScreen()
{
    // Closed while the screen is still whole, because the logic's change callback calls redraw()
    // on it.
    _logic->close();
}

void BillPaymentScreen::redraw()
{
    // A quote that filled the amount shows in the field.
    if (_amount->text() != _logic->amountText()) {
        _amount->setText(_logic->amountText());
    }
    // The two field pointers are taken as the call is made, before the card functions run, so they
    // are the fields of the previous draw. Both are null until a biller has been chosen for the
    // first time.
    redrawPage({.logic = *_logic,
                .currencies = _inputs.currencies,
                .left = [this] { return billerCard(); },
                .middle = [this] { return referenceCard(); },
                .right = [this] { return summaryCard(); },
                .onNew =
                    [this] {
                        // The controllers are cleared here because redraw() copies only the amount
                        // from the logic to its field; the old reference would otherwise stay
                        // visible after the logic dropped it.
                        _reference->setText(QString());
                        _amount->setText(QString());
                        _logic->newOperation();
                    },
                .errorKey = QStringLiteral("bill-error")},
               {_referenceField.data(), _amountField.data()});
}

QWidget *BillPaymentScreen::billerCard()
{
    QList<QWidget *> tiles;
    const std::optional<ServiceProduct> &chosen = _logic->biller();
    for (const ServiceProduct &biller : _logic->catalog()->ofKind(ServiceKind::billPayment)) {
        // The press comes long after this loop, so the handler keeps its own copy of the code and
        // not the loop's reference.
        const QString code = biller.code;
        auto *tile = new LSecondaryButton({.key = QStringLiteral("biller-") + code,
                                           .label = biller.name,
                                           .onPressed =
                                               [this, code] {
                                                   _logic->chooseBiller(code);
                                                   // After the choice the focus goes to the reference
                                                   // field, if there is one, so the next scan lands in
                                                   // it.
                                                   if (_referenceField) {
                                                       _referenceField->input()->setFocus();
                                                   }
                                               },
                                           .accent = chosen && chosen->code == code,
                                           .fullWidth = true});
        // The reference the biller asks for, under its name: what the cashier looks for on the bill.
        auto *asks = new LTextLabel(biller.label, {.size = 12, .weight = 400});
        // The tile and its caption share a box without margins, so that the column spaces each
        // biller as one item.
        auto *box = new QWidget;
        auto *stack = new QVBoxLayout(box);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(2);
        stack->addWidget(tile);
        stack->addWidget(asks);
        tiles.append(box);
    }
    return new LCard({.title = QStringLiteral("Servicio"), .child = servicesColumn(tiles)});
}

// Makes the reference field for a biller, and the amount field the first time. Only the reference
// field is replaced, because its label names what this biller asks for, while the amount field
// reads the same for all of them.
void BillPaymentScreen::makeFields(const ServiceProduct &biller)
{
    if (_referenceField) {
        // The old field leaves the page at once but is destroyed later, from the event loop, so a
        // handler of that field that is still running can finish.
        _referenceField->hide();
        _referenceField->setParent(nullptr);
        _referenceField->deleteLater();
    }
    // referenceCard() compares this code with the chosen biller's to know when the field must be
    // made again.
    _referenceBiller = biller.code;
    _referenceField =
        new LTextField({.fieldKey = QStringLiteral("bill-reference"),
                        .controller = _reference,
                        .label = biller.label + QStringLiteral(" · escanea o captura"),
                        .onChanged = [this](const QString &text) { _logic->setReference(text); },
                        .onSubmitted =
                            [this](const QString &) {
                                // Enter asks for the debt only where the biller can answer. The
                                // biller is looked up at the moment of the key, not captured when
                                // the field was made.
                                if (_logic->biller() && _logic->biller()->supportsQuote) {
                                    runDetached(_logic->askQuote(), QStringLiteral("consultar adeudo"));
                                }
                            },
                        .inputFilters = {referenceCharacters}});
    if (_amountField) {
        return;
    }
    _amountField = new LMoneyField(
        {.fieldKey = QStringLiteral("bill-amount"),
         .controller = _amount,
         .label = QStringLiteral("Monto del recibo"),
         .helpText = QStringLiteral(
             "Cobra sólo recibos vigentes: el pago tarda de 24 a 48 horas hábiles en aplicarse."),
         .prefix = QStringLiteral("$"),
         .onChanged = [this](const QString &text) { _logic->setAmountText(text); },
         .onSubmitted =
             [this](const QString &) {
                 // Enter in the amount pays under the same conditions as the submit button in
                 // summaryCard(), so the keyboard cannot get past a disabled button.
                 if (!_logic->isBusy() && _logic->biller()) {
                     runDetached(_logic->pay(), QStringLiteral("pago de servicio"));
                 }
             },
         .keyboardType = LKeyboardType::decimal,
         .inputFilters = {amountCharacters}});
}

QWidget *BillPaymentScreen::referenceCard()
{
    const BillPaymentLogic &logic = *_logic;
    // Without a biller there is no label or hint to show, so the card holds only the instruction
    // and an empty widget.
    if (!logic.biller()) {
        return new LCard(
            {.title = QStringLiteral("Referencia del recibo"),
             // The services stand beside this card on a wide page and above it on a narrow one.
             .subtitle =
                 servicesCardsSideBySide(width())
                     ? QStringLiteral("Escoge el servicio a la izquierda; luego escanea el código "
                                      "del recibo o captúralo.")
                     : QStringLiteral(
                         "Escoge el servicio arriba; luego escanea el código del recibo o captúralo."),
             .child = new QWidget});
    }
    // The two fields live across redraws, so typing keeps its cursor and focus; the reference
    // field is made anew for another biller's label, its text kept.
    const ServiceProduct &biller = *logic.biller();
    // Covers the first draw with a biller, when no field exists, and a change to another biller. A
    // redraw for the same biller reuses the field.
    if (!_referenceField || _referenceBiller != biller.code) {
        makeFields(biller);
    }
    QList<QWidget *> children{_referenceField};
    // While a quote is out the button has no handler and its label says so. askQuote() refuses a
    // second call by itself, which also covers Enter in the reference field.
    if (biller.supportsQuote) {
        children.append(new LSecondaryButton(
            {.key = QStringLiteral("bill-quote"),
             .label = logic.isQuoting() ? QStringLiteral("Consultando…") : QStringLiteral("Consultar adeudo"),
             .onPressed = logic.isQuoting() ? std::function<void()>() : std::function<void()>([this] {
                 runDetached(_logic->askQuote(), QStringLiteral("consultar adeudo"));
             }),
             .icon = LIcons::search()}));
    }
    // The logic keeps an unsupported answer too, but that one reaches the cashier as an error in
    // the summary, so no debt card is drawn for it.
    if (logic.quote() && logic.quote()->supported) {
        const BillQuote &quote = *logic.quote();
        QString owed =
            QStringLiteral("Adeudo ") + formatMoneyCode(quote.amount.value_or(0), _inputs.currencies);
        // The due date and the holder are optional in an answer, and each adds its part of the
        // line only when present.
        if (quote.dueDate) {
            owed += QStringLiteral(" · vence ") + *quote.dueDate;
        }
        if (quote.holder) {
            owed += QStringLiteral(" · ") + *quote.holder;
        }
        children.append(new LCard({.title = QStringLiteral("Adeudo"),
                                   .child = cardText(QStringLiteral("bill-quote-result"), owed, 700)}));
    }
    children.append(_amountField);
    return new LCard({.title = QStringLiteral("Referencia del recibo"),
                      .subtitle = biller.hint,
                      .child = servicesColumn(children)});
}

QWidget *BillPaymentScreen::summaryCard()
{
    const BillPaymentLogic &logic = *_logic;
    const std::optional<qint64> amount = logic.amount();
    const qint64 fee = logic.fee();
    QString submit;
    // Busy is tested first, so the label tells the cashier to wait even though an amount is still
    // typed. Otherwise the button shows what to collect: a bill of 50000 cents with a fee of 1200
    // asks for 51200.
    if (logic.isBusy()) {
        submit = QStringLiteral("Enviando… no cierres esta pantalla");
    } else if (!amount) {
        submit = QStringLiteral("Pagar");
    } else {
        submit = QStringLiteral("Pagar ") + formatMoneyCode(*amount + fee, _inputs.currencies);
    }
    QList<QWidget *> children{
        servicesSummaryRow(QStringLiteral("summary-biller"), QStringLiteral("Servicio"),
                           logic.biller() ? logic.biller()->name : noBiller),
        servicesSummaryRow(QStringLiteral("summary-bill"), QStringLiteral("Recibo"),
                           amount ? formatMoneyCode(*amount, _inputs.currencies) : noBiller),
        servicesSummaryRow(QStringLiteral("summary-fee"), QStringLiteral("Comisión por servicio"),
                           formatMoneyCode(fee, _inputs.currencies)),
    };
    // The total's key marks a typed amount; without one it shows nothing to collect.
    children.append(servicesTotal(amount ? QStringLiteral("bill-total") : QString(),
                                  formatMoneyCode(amount ? *amount + fee : 0, _inputs.currencies)));
    // The key is the one redraw() passes as errorKey, so the two must change together.
    if (logic.error()) {
        children.append(cardText(QStringLiteral("bill-error"), *logic.error(), 700));
    }
    // A missing or unreadable amount does not disable the button: pay() then runs its validation
    // and shows what is wrong, where a dead button would explain nothing.
    const bool enabled = !logic.isBusy() && logic.biller();
    children.append(new LPrimaryButton({.key = QStringLiteral("bill-submit"),
                                        .label = submit,
                                        .onPressed = enabled ? std::function<void()>([this] {
                                            runDetached(_logic->pay(), QStringLiteral("pago de servicio"));
                                        })
                                                             : std::function<void()>(),
                                        .keyHint = QStringLiteral("Enter"),
                                        .fullWidth = true}));
    children.append(cardText(QString(), QStringLiteral("Esc para volver a la venta.")));
    return new LCard({.title = QStringLiteral("Resumen"), .child = servicesColumn(children)});
}
