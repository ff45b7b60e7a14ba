/*
 * Shows the form in which a cashier picks what a past sale gives back and why, and hands the
 * finished request to the caller. The choices live in the logic object: an edit changes that
 * object or a text field, and a redraw then rebuilds the rows, summary, pills and error from it.
 * Confirming checks the choices, asks for the authorisation in a detached coroutine, and fills the
 * result and closes the route once somebody has allowed it. The widget is built first and its
 * frame second, since the frame makes the confirm button and does the first draw.
 */
#include "ui/after_sale/refund_dialog.h"

#include "l10n/money_format.h"
#include "services/detached_task.h"
#include "ui/after_sale/reversal_authorization.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_overlay.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

const ReversalAuthorizationTexts refundTexts{QStringLiteral("devolver"), QStringLiteral("una devolución")};

// The list is built on the first call and kept, so each redraw of the pills reads the same object.
const QStringList &refundReasons()
{
    static const QStringList reasons{QStringLiteral("No le gustó"), QStringLiteral("Producto dañado"),
                                     QStringLiteral("Se llevó de más"), QStringLiteral("Error de captura")};
    return reasons;
}

// Without an action the button is disabled and drawn faded.
LIconButton *stepButton(const QString &key, bool plus, const QString &tooltip,
                        std::function<void()> onPressed)
{
    // Both icons share the horizontal stroke; the plus adds the vertical one.
    const LIconRef icon{.markup = plus ? QStringLiteral("<path d=\"M12 5v14M5 12h14\"/>")
                                       : QStringLiteral("<path d=\"M5 12h14\"/>")};
    return new LIconButton(
        {.key = key, .icon = icon, .onPressed = std::move(onPressed), .tooltip = tooltip, .size = 30});
}

} // namespace

// The input and the result live in this coroutine's frame, which stays suspended until the dialog
// closes. That is why the builder may capture them by reference and the dialog may keep a
// reference to the result. The currencies are only referred to, so the caller has to keep them
// alive until the task ends.
QCoro::Task<std::optional<RefundRequest>> RefundDialog::show(QWidget *context, RefundDialogInput input,
                                                             const CurrencyCatalog &currencies)
{
    std::optional<RefundRequest> result;
    LDialogBuilder builder = [&input, &currencies, &result](LRoute &route) -> QWidget * {
        // The input is moved into the dialog, so this builder is good for one call.
        auto *dialog = new RefundDialog(std::move(input), currencies, route, result);
        return dialog->frame();
    };
    // The task gets a statement of its own before it is awaited, for the compiler reason given in
    // authorizeReversal.
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant closed = co_await std::move(shown);
    // Confirming closes the route with a value. A close that carries none counts as leaving and
    // answers none.
    co_return closed.isValid() ? result : std::nullopt;
}

// The logic takes its own copy of the sale out of _input, so _input has to stay declared before
// _logic. The four layouts start without a parent and get one when they are added to the column or
// set on the summary widget.
RefundDialog::RefundDialog(RefundDialogInput input, const CurrencyCatalog &currencies, LRoute &route,
                           std::optional<RefundRequest> &result)
    : _input(std::move(input))
    , _currencies(currencies)
    , _logic(_input.sale)
    , _route(&route)
    , _result(result)
    , _reason(new LTextController(QString(), this))
    , _authoriser{new LTextController(QString(), this), new LTextController(QString(), this)}
    , _rows(new QVBoxLayout)
    , _summary(new QVBoxLayout)
    , _pills(new QVBoxLayout)
    , _error(new QVBoxLayout)
{
    setObjectName(QStringLiteral("refund-dialog-body"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(sectionLabel(QStringLiteral("Qué regresa")));
    _rows->setSpacing(8);
    column->addLayout(_rows);
    // The info box takes a widget, so the summary layout is given one to live in.
    auto *summary = new QWidget;
    summary->setLayout(_summary);
    _summary->setSpacing(4);
    column->addWidget(new LInfoBox(std::nullopt, summary));
    column->addWidget(sectionLabel(QStringLiteral("Por qué")));
    column->addLayout(_pills);
    // Typing goes through changed, which takes away an old error and redraws the pills against the
    // new text. Enter does the same as the confirm button.
    auto *reasonField = new LTextField({.fieldKey = QStringLiteral("refund-reason"),
                                        .controller = _reason,
                                        .hint = QStringLiteral("¿Por qué se devuelve?"),
                                        .onChanged = [this](const QString &) { changed(); },
                                        .onSubmitted = [this](const QString &) { confirm(); }});
    column->addWidget(reasonField);
    // The block for another person's number and PIN appears only when the acting cashier may not
    // refund. Its text controllers exist in either case, so authorizeAndClose can read them
    // without asking whether the block was added.
    if (!_input.authorization.allows(CashierPermission::refund)) {
        column->addWidget(authorizationBlock(
            reversalAuthorizationNotice(_input.authorization, refundTexts), _input.authorization.askNumber,
            _authoriser, [this] { changed(); }, [this] { confirm(); }));
    }
    column->addLayout(_error);
}

// Makes the buttons and wraps this widget in the dialog. Until this runs _confirm is null, and
// refresh skips the button for as long as it is.
QWidget *RefundDialog::frame()
{
    auto *leave = new LSecondaryButton({.key = QStringLiteral("refund-leave"),
                                        .label = QStringLiteral("Salir"),
                                        .onPressed = closesRoute(_route),
                                        .keyHint = QStringLiteral("Esc")});
    // The empty spec is a placeholder: refresh, called next, sets the key, label, hint and action.
    _confirm = new LPrimaryButton({});
    refresh();
    // Cleared after the first draw, so that later redraws do not ask for the focus on the first
    // line again and take it from the control in use.
    _opening = false;
    const SaleRecord &sale = _logic.sale();
    auto *dialog =
        new LDialog({.key = QStringLiteral("refund-dialog"),
                     .title = QStringLiteral("Devolución"),
                     .subtitle = QStringLiteral("Folio ") + sale.receiptNumber + QStringLiteral(" · ")
                                 + sale.dayMonthText() + QLatin1Char(' ') + sale.clockText(),
                     .tone = LTone::amber,
                     .body = {this},
                     .actions = {leave, _confirm},
                     .maxWidth = 600});
    // F12 is reported as handled even when confirm returns at once because an authorisation is
    // already pending.
    new AfterSaleKeys(dialog, [this](int key) {
        if (key != Qt::Key_F12) {
            return false;
        }
        confirm();
        return true;
    });
    return dialog;
}

// For edits made outside the logic, in the reason and the authoriser's fields. The step buttons
// call refresh directly because storing a quantity already clears the error.
void RefundDialog::changed()
{
    _logic.clearError();
    refresh();
}

// Brings the dialog in line with the current state. Rows, summary, pills and error are emptied and
// built again, while the confirm button is kept and given a new spec. The reason and authoriser
// fields are left alone, so a redraw on each keystroke does not replace the field being typed in.
void RefundDialog::refresh()
{
    // A step button that had the focus is rebuilt below; the window's focus hold gives the keyboard
    // to its namesake, so a second press steps again.
    emptyLayout(_rows);
    for (const SoldLine &line : _logic.offeredLines()) {
        _rows->addWidget(lineRow(line));
    }
    emptyLayout(_summary);
    fillSummary();
    emptyLayout(_pills);
    // Picking a pill replaces whatever was typed as the reason, then redraws so that the pills are
    // built from the new text.
    _pills->addWidget(quickReasonPills(refundReasons(), _reason->text(), [this](const QString &reason) {
        _reason->setText(reason);
        changed();
    }));
    emptyLayout(_error);
    if (QWidget *note = errorNote(QStringLiteral("refund-error"), _logic.error())) {
        _error->addWidget(note);
    }
    if (_confirm != nullptr) {
        const qint64 total = _logic.total();
        LPrimaryButtonSpec spec{.key = QStringLiteral("refund-confirm"),
                                .label = total < 1 ? QStringLiteral("Devolver")
                                                   : QStringLiteral("Devolver ")
                                                         + formatMoneyCode(total, _currencies),
                                .keyHint = QStringLiteral("F12"),
                                .tone = LButtonTone::charge};
        // Without an action the button cannot start a second authorisation while one is pending.
        // The _busy check in confirm is still needed, because Enter and F12 reach it without the
        // button.
        if (!_busy) {
            spec.onPressed = [this] { confirm(); };
        }
        _confirm->setSpec(std::move(spec));
    }
}

// Builds the row of one sold line from the quantity chosen at this moment. The row keeps no state
// of its own: its buttons change the logic and ask for a redraw, which replaces the row.
QWidget *RefundDialog::lineRow(const SoldLine &line)
{
    const SaleRecord &sale = _logic.sale();
    const double refundable = sale.refundableQuantityOf(line);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("refund-line-") + line.productId);
    auto *outer = new QVBoxLayout(row);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(2);
    outer->addWidget(new LTextLabel(line.description, afterSaleText(700, LPalette::ink, 14)));
    // A missing lookup and a product the lookup does not know both end as "unit", so the line is
    // then described in pieces.
    const std::optional<QString> unit = _input.unitOf ? _input.unitOf(line.productId) : std::nullopt;
    const QString sold =
        refundLineText(line.quantity, refundable, formatMoneyCode(line.unitPrice, _currencies),
                       unit.value_or(QStringLiteral("unit")));
    outer->addWidget(new LTextLabel(sold, afterSaleText(500, LPalette::muted, 12.5)));
    // A discounted line also says what was paid for it as a whole, led by the promotion's name or,
    // without one, by "Con descuento".
    if (line.discount > 0) {
        outer->addWidget(new LTextLabel(
            line.promotion.value_or(QStringLiteral("Con descuento")) + QStringLiteral(" · pagó ")
                + formatMoneyCode(line.amount(), _currencies) + QStringLiteral(" el renglón"),
            afterSaleText(500, LPalette::muted, 12.5)));
    }
    auto *controls = new QHBoxLayout;
    controls->setSpacing(6);
    // The action captures a copy of the line, because the one passed in belongs to a temporary
    // list that is gone once refresh has drawn the rows.
    auto *minus = stepButton(QStringLiteral("refund-minus-") + line.productId, false,
                             QStringLiteral("Quitar una de ") + line.description,
                             _logic.canStepDown(line) ? std::function<void()>([this, line] {
                                 _logic.stepDown(line);
                                 refresh();
                             })
                                                      : std::function<void()>());
    auto *plus = stepButton(QStringLiteral("refund-plus-") + line.productId, true,
                            QStringLiteral("Devolver una de ") + line.description,
                            _logic.canStepUp(line) ? std::function<void()>([this, line] {
                                _logic.stepUp(line);
                                refresh();
                            })
                                                   : std::function<void()>());
    const double chosen = _logic.chosen(line.productId);
    controls->addWidget(minus);
    // The figures stand level with the buttons beside them.
    controls->addWidget(keyedText(QStringLiteral("refund-qty-") + line.productId, soldQuantityText(chosen),
                                  afterSaleText(700, chosen > 0 ? LPalette::ink : LPalette::faint, 15)),
                        0, Qt::AlignVCenter);
    controls->addWidget(plus);
    // The dialog opens on what comes first, the first line, so on a small screen it opens at its
    // top with the keyboard in sight rather than scrolled down to the reason.
    const bool opening = _opening && _rows->count() == 0;
    // This button has an action in every state, since toggleAll either fills the line or empties
    // it.
    controls->addWidget(new LSecondaryButton({.key = QStringLiteral("refund-all-") + line.productId,
                                              .label = QStringLiteral("Todo"),
                                              .onPressed =
                                                  [this, line] {
                                                      _logic.toggleAll(line);
                                                      refresh();
                                                  },
                                              .compact = true,
                                              .autofocus = opening}));
    controls->addStretch(1);
    // When the refund empties the sale, the row amounts may not add up to the total; the summary
    // reports the difference as the ticket's rounding.
    const qint64 amount = _logic.rowAmount(line);
    controls->addWidget(keyedText(QStringLiteral("refund-amount-") + line.productId,
                                  formatMoney(amount, _currencies),
                                  afterSaleText(700, amount < 1 ? LPalette::faint : LPalette::ink, 15)),
                        0, Qt::AlignVCenter);
    outer->addLayout(controls);
    return row;
}

// Writes the figures from the current quantities. Total and cash are drawn even at zero, while the
// lines on rounding, debt and stock appear only when they apply.
void RefundDialog::fillSummary()
{
    const qint64 total = _logic.total();
    const qint64 cash = _logic.cashPart();
    const qint64 credit = _logic.creditPart();
    _summary->addWidget(figureRow(QStringLiteral("refund-total"), QStringLiteral("Se devuelve"),
                                  formatMoneyCode(total, _currencies),
                                  afterSaleText(700, LPalette::ink, 15)));
    _summary->addWidget(figureRow(QStringLiteral("refund-cash"), QStringLiteral("Sale del cajón"),
                                  formatMoneyCode(cash, _currencies),
                                  afterSaleText(800, LPalette::danger, 24)));
    // The rounding can go either way, so it is compared with 0 rather than tested for being
    // positive.
    if (const qint64 rounding = _logic.roundingApplied(); rounding != 0) {
        _summary->addWidget(keyedText(QStringLiteral("refund-rounding"),
                                      QStringLiteral("Incluye el redondeo del ticket (")
                                          + formatMoneyCode(rounding, _currencies)
                                          + QStringLiteral("): se devuelve el ticket completo."),
                                      afterSaleText(500, LPalette::muted, 12.5)));
    }
    // A sale made on credit gives back debt as well as cash. With 100 pesos of credit and 50 of
    // cash, the text says that 100 lower the customer's debt and 50 are handed over; with no cash
    // the second half is left out.
    if (credit > 0) {
        QString text = formatMoneyCode(credit, _currencies) + QStringLiteral(" bajan la deuda de ")
                       + customerNameOrDefault(_logic.sale());
        if (cash >= 1) {
            text += QStringLiteral("; ") + formatMoneyCode(cash, _currencies)
                    + QStringLiteral(" se entregan en efectivo");
        }
        _summary->addWidget(keyedText(QStringLiteral("refund-split"), text + QLatin1Char('.'),
                                      afterSaleText(600, LPalette::secondaryText, 13)));
    }
    // The stock note waits for a total above 0, so the untouched form does not promise that goods
    // return.
    if (_input.restock && total > 0) {
        _summary->addWidget(keyedText(QStringLiteral("refund-restock"),
                                      QStringLiteral("La mercancía devuelta regresa al inventario."),
                                      afterSaleText(500, LPalette::muted, 12.5)));
    }
}

// Checks the form and starts the authorisation, without waiting for it. _busy goes up before the
// task starts and comes down when the answer arrives, so that one request runs at a time.
void RefundDialog::confirm()
{
    // Enter reaches both the field and the dialog: one press confirms once.
    if (_busy || !_route || _route->isClosed()) {
        return;
    }
    const QString reason = _reason->text();
    // validate has already set the error, so a redraw is enough to show it, and nobody is asked to
    // authorise an incomplete refund.
    if (!_logic.validate(reason)) {
        refresh();
        return;
    }
    _busy = true;
    // Takes away the refusal of an earlier try before the new one is asked about.
    _logic.clearError();
    refresh();
    // The reason is handed over by value, so typing during the wait does not change the one that
    // was checked.
    runDetached(authorizeAndClose(reason), QStringLiteral("refund authorization"));
}

// Asks who allows the refund and either closes the dialog with the request or shows the refusal
// and leaves the form open for another try.
QCoro::Task<> RefundDialog::authorizeAndClose(QString reason)
{
    // The dialog may be destroyed during the wait, so no member may be touched after the await
    // until this pointer has been checked. The route check covers a dialog that still exists but
    // has been closed.
    QPointer<RefundDialog> alive{this};
    QCoro::Task<ReversalAnswer> asked =
        answerReversal(_input.authorization, _authoriser.number->text(), _authoriser.pin->text(),
                       CashierPermission::refund, refundTexts);
    const ReversalAnswer answer = co_await std::move(asked);
    if (!alive || !_route || _route->isClosed()) {
        co_return;
    }
    // Lowered before the redraw below, which otherwise would leave the confirm button without its
    // action after a refusal.
    _busy = false;
    if (!answer.authoriser) {
        _logic.setError(answer.refusal);
        refresh();
        co_return;
    }
    // Written before the route closes, because closing is what lets show go on and read the
    // result.
    _result = _logic.request(reason, answer.authoriser);
    _route->close(true);
}
