/*
 * Runs the dialog that ends in a request to void a sale. show opens the route and waits, while the
 * dialog writes its answer through a reference into show's own local variable before closing.
 * Edits go through changed, which drops the old error and redraws with refresh. Enter and the
 * confirm button lead to confirm, which checks the reason and starts authorizeAndClose. _busy
 * stays set from there until the authorisation answers, which keeps a second confirmation out.
 */
#include "ui/after_sale/void_sale_dialog.h"

#include "domain/catalog/unit_quantity.h"
#include "l10n/money_format.h"
#include "l10n/word_lists.h"
#include "services/detached_task.h"
#include "ui/after_sale/refund_logic.h"
#include "ui/after_sale/reversal_authorization.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_dialog_boxes.h"
#include "ui/design/overlay/l_overlay.h"

#include <QVBoxLayout>

#include <algorithm>

namespace {

// The same words serve the notice above the authorisation fields and the check that answers them.
const ReversalAuthorizationTexts voidTexts{QStringLiteral("cancelar"), QStringLiteral("una cancelación")};

const QStringList &voidReasons()
{
    // Built on the first call and kept for the life of the program, so returning a reference is
    // sound.
    static const QStringList reasons{QStringLiteral("Error de captura"),
                                     QStringLiteral("El cliente se arrepintió"),
                                     QStringLiteral("Producto dañado"), QStringLiteral("Cobro duplicado")};
    return reasons;
}

} // namespace

VoidSaleSummary voidSaleSummary(const SaleRecord &sale, bool restock, const CurrencyCatalog &currencies,
                                const ProductUnitOf &unitOf)
{
    VoidSaleSummary summary{sale.total, std::nullopt, std::nullopt};
    if (sale.creditPortion > 0) {
        summary.creditLine =
            QStringLiteral("Ticket fiado: se descuentan ") + formatMoneyCode(sale.creditPortion, currencies)
            + QStringLiteral(" del saldo de ") + customerNameOrDefault(sale) + QLatin1Char('.');
    }
    if (restock) {
        // Kilos, litres and pieces are added apart, and what is weighed or measured says its unit.
        double counted = 0;
        // A list of pairs keeps the units in the order they first appear on the ticket, which is
        // the order the sentence names them in.
        std::vector<std::pair<QString, double>> measured;
        for (const SoldLine &line : sale.lines) {
            const std::optional<QString> unit = unitOf ? unitOf(line.productId) : std::nullopt;
            // A product with an unknown unit, or a missing lookup, is counted with the pieces.
            // Lines of 2 pieces, 0.5 kg, 1 piece and 0.25 kg end as 3 counted and a single kg sum
            // of 0.75.
            if (!unit || !isMeasuredUnit(*unit)) {
                counted += line.quantity;
                continue;
            }
            auto same = std::find_if(measured.begin(), measured.end(),
                                     [&unit](const auto &sum) { return sum.first == *unit; });
            if (same == measured.end()) {
                measured.emplace_back(*unit, line.quantity);
            } else {
                same->second += line.quantity;
            }
        }
        QStringList quantities;
        // With nothing measured the count stands alone, even at zero. Beside measured amounts it
        // needs a unit of its own, and is left out when there are no pieces.
        if (measured.empty()) {
            quantities << soldQuantityText(counted);
        } else if (counted > 0) {
            quantities << quantityWithUnit(counted, QStringLiteral("unit"));
        }
        for (const auto &[unit, quantity] : measured) {
            quantities << quantityWithUnit(quantity, unit);
        }
        const QString said = joinSpanish(quantities);
        const qsizetype count = static_cast<qsizetype>(sale.lines.size());
        summary.stockLine =
            QStringLiteral("Regresan al inventario ") + said + QLatin1Char(' ')
            + (count == 1 ? QStringLiteral("de 1 producto")
                          : QStringLiteral("de ") + QString::number(count) + QStringLiteral(" productos"))
            + QLatin1Char('.');
    }
    return summary;
}

QCoro::Task<std::optional<VoidSaleRequest>> VoidSaleDialog::show(QWidget *context, VoidSaleDialogInput input,
                                                                 const CurrencyCatalog &currencies)
{
    // Lives in this coroutine's frame, and the dialog holds a reference to it. The wait below
    // keeps the frame alive until the route has closed.
    std::optional<VoidSaleRequest> result;
    // The builder moves the input out of this frame, so it can run only once; a second run would
    // find a sale already moved from.
    LDialogBuilder builder = [&input, &currencies, &result](LRoute &route) -> QWidget * {
        auto *dialog = new VoidSaleDialog(std::move(input), currencies, route, result);
        return dialog->frame();
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant closed = co_await std::move(shown);
    // A route closed without a value means the cashier backed out, and then nothing is returned.
    co_return closed.isValid() ? result : std::nullopt;
}

// Builds the body only. The confirm button does not exist until frame makes it, so nothing in here
// may call refresh, which writes to that button.
VoidSaleDialog::VoidSaleDialog(VoidSaleDialogInput input, const CurrencyCatalog &currencies, LRoute &route,
                               std::optional<VoidSaleRequest> &result)
    : _input(std::move(input))
    , _currencies(currencies)
    , _route(&route)
    , _result(result)
    , _reason(new LTextController(QString(), this))
    , _authoriser{new LTextController(QString(), this), new LTextController(QString(), this)}
    , _pills(new QVBoxLayout)
    , _errorPlace(new QVBoxLayout)
{
    setObjectName(QStringLiteral("void-dialog-body"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    const VoidSaleSummary summary = voidSaleSummary(_input.sale, _input.restock, _currencies, _input.unitOf);
    auto *box = new QWidget;
    auto *lines = new QVBoxLayout(box);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->addWidget(figureRow(QStringLiteral("void-returned"), QStringLiteral("Se devuelve al cliente"),
                               formatMoneyCode(summary.returned, _currencies),
                               afterSaleText(800, LPalette::danger, 26)));
    if (summary.creditLine) {
        lines->addWidget(keyedText(QStringLiteral("void-credit"), *summary.creditLine,
                                   afterSaleText(600, LPalette::secondaryText, 13)));
    }
    if (summary.stockLine) {
        lines->addWidget(keyedText(QStringLiteral("void-stock"), *summary.stockLine,
                                   afterSaleText(600, LPalette::secondaryText, 13)));
    }
    lines->addWidget(keyedText(QStringLiteral("void-final"),
                               QStringLiteral("Una venta cancelada no se puede volver a cancelar."),
                               afterSaleText(500, LPalette::muted, 11.5)));
    column->addWidget(new LInfoBox(std::nullopt, box));
    column->addWidget(sectionLabel(QStringLiteral("Por qué")));
    // Added once as an empty slot, like the error place further down. refresh refills the two
    // slots and leaves the rest of the column alone, so the text field is not rebuilt while
    // someone types in it.
    column->addLayout(_pills);
    column->addWidget(new LTextField({.fieldKey = QStringLiteral("void-reason"),
                                      .controller = _reason,
                                      .hint = QStringLiteral("¿Por qué se cancela?"),
                                      .autofocus = true,
                                      .onChanged = [this](const QString &) { changed(); },
                                      .onSubmitted = [this](const QString &) { confirm(); }}));
    // The authorisation fields appear only when the present cashier may not void sales. Their
    // controllers exist either way, so authorizeAndClose can read them without asking which case
    // it is in.
    if (!_input.authorization.allows(CashierPermission::voidSale)) {
        column->addWidget(authorizationBlock(
            reversalAuthorizationNotice(_input.authorization, voidTexts), _input.authorization.askNumber,
            _authoriser, [this] { changed(); }, [this] { confirm(); }));
    }
    column->addLayout(_errorPlace);
}

// Wraps this body in the dialog's frame and returns the frame, which is what the route shows. It
// has to run before any edit or confirmation, because it creates the button that refresh updates.
QWidget *VoidSaleDialog::frame()
{
    auto *back = new LSecondaryButton({.key = QStringLiteral("void-back"),
                                       .label = QStringLiteral("No cancelar"),
                                       .onPressed = closesRoute(_route),
                                       .keyHint = QStringLiteral("Esc")});
    // Starts with an empty spec that refresh fills on the next line, so label, tone and action are
    // decided in one place.
    _confirm = new LPrimaryButton({});
    refresh();
    const SaleRecord &sale = _input.sale;
    auto *dialog =
        new LDialog({.key = QStringLiteral("void-dialog"),
                     .title = QStringLiteral("Cancelar venta"),
                     .subtitle = QStringLiteral("Folio ") + sale.receiptNumber + QStringLiteral(" · ")
                                 + sale.dayMonthText() + QLatin1Char(' ') + sale.clockText(),
                     .tone = LTone::amber,
                     .body = {this},
                     .actions = {back, _confirm},
                     .maxWidth = 500});
    // The main Enter key and the one on the keypad both confirm; for any other key the handler
    // answers false.
    new AfterSaleKeys(dialog, [this](int key) {
        if (key != Qt::Key_Return && key != Qt::Key_Enter) {
            return false;
        }
        confirm();
        return true;
    });
    return dialog;
}

// The common path for every edit: an error speaks of the earlier attempt, so it goes as soon as
// something changes.
void VoidSaleDialog::changed()
{
    _error.reset();
    refresh();
}

void VoidSaleDialog::refresh()
{
    // The pills are given the current reason when they are made, so a change of reason needs new
    // ones and the old ones are cleared first.
    emptyLayout(_pills);
    _pills->addWidget(quickReasonPills(voidReasons(), _reason->text(), [this](const QString &reason) {
        // A pill writes into the same controller as the text field, then takes the path that
        // typing takes.
        _reason->setText(reason);
        changed();
    }));
    emptyLayout(_errorPlace);
    if (QWidget *note = errorNote(QStringLiteral("void-error"), _error)) {
        _errorPlace->addWidget(note);
    }
    LPrimaryButtonSpec spec{.key = QStringLiteral("void-confirm"),
                            .label = QStringLiteral("ENTER · CANCELAR VENTA"),
                            .tone = LButtonTone::danger,
                            .height = 50};
    // While an authorisation is pending the spec is left without an action; the refresh after a
    // refusal puts it back.
    if (!_busy) {
        spec.onPressed = [this] { confirm(); };
    }
    _confirm->setSpec(std::move(spec));
}

void VoidSaleDialog::confirm()
{
    // Enter reaches both the field and the dialog: one press confirms once.
    if (_busy || !_route || _route->isClosed()) {
        return;
    }
    // Trimmed first, so a reason of spaces alone is refused and the request carries the text
    // without outer blanks.
    const QString reason = _reason->text().trimmed();
    if (reason.isEmpty()) {
        _error = QStringLiteral("Escribe por qué se cancela");
        refresh();
        return;
    }
    // Must be set before authorizeAndClose is called. A QCoro task starts running at the call, so
    // an answer that needs no waiting could clear the flag first, and setting it afterwards would
    // leave the dialog busy for good.
    _busy = true;
    _error.reset();
    refresh();
    runDetached(authorizeAndClose(reason), QStringLiteral("void authorization"));
}

// Takes the reason by value: the coroutine keeps its own copy after confirm has returned and its
// local text is gone.
QCoro::Task<> VoidSaleDialog::authorizeAndClose(QString reason)
{
    // The dialog can be destroyed during the wait. This pointer turns null then, and it is tested
    // before any member is touched.
    QPointer<VoidSaleDialog> alive{this};
    QCoro::Task<ReversalAnswer> asked =
        answerReversal(_input.authorization, _authoriser.number->text(), _authoriser.pin->text(),
                       CashierPermission::voidSale, voidTexts);
    const ReversalAnswer answer = co_await std::move(asked);
    if (!alive || !_route || _route->isClosed()) {
        co_return;
    }
    // Cleared before the answer is judged, so after a refusal the cashier can correct the fields
    // and confirm again.
    _busy = false;
    if (!answer.authoriser) {
        _error = answer.refusal;
        refresh();
        co_return;
    }
    // Written before the route closes, since closing ends the wait in show, which then reads this
    // value.
    _result = VoidSaleRequest{reason, *answer.authoriser};
    _route->close(true);
}
