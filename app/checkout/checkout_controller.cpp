/*
 * Turns a paid cart into a recorded sale, a printed ticket and an empty cart, in coroutines that
 * may still be waiting when the controller is destroyed. The two charging entries take the
 * `_completing` flag and turn exceptions into messages; the guarded coroutines behind them do the
 * work. Quick cash passes readiness, the drawer block and the print question, then joins the
 * payment panel's path at completeGuarded. There the sale is recorded, its ticket built and
 * printed, and the cart cleared, in that order.
 */
#include "checkout/checkout_controller.h"

#include "checkout/charge_readiness.h"
#include "data/currencies/currency_repository.h"
#include "data/database/failure_message.h"
#include "data/settings/business_settings_repository.h"
#include "domain/base/clock.h"
#include "domain/base/user_error.h"
#include "domain/sale/cart.h"
#include "l10n/money_format.h"
#include "ticket/thermal_printer.h"
#include "ticket/ticket.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(checkoutLog, "lumaro.checkout")

// "crédito del cliente e inventario"
QString stepsText(const std::vector<SaleFollowUpFailure> &failures)
{
    // Several failures may share a step, so each label is kept once, in order of first appearance.
    QStringList labels;
    for (const SaleFollowUpFailure &failure : failures) {
        const QString label = saleFollowUpStepLabel(failure.step);
        if (!labels.contains(label)) {
            labels.push_back(label);
        }
    }
    if (labels.size() == 1) {
        return labels.front();
    }
    // `takeLast` needs a non-empty list, so callers must pass at least one failure. Labels a, b
    // and c read "a, b y c".
    const QString last = labels.takeLast();
    return labels.join(QStringLiteral(", ")) + QStringLiteral(" y ") + last;
}

// Kept out of the coroutines: GCC 12 cannot build a literal's text inside one.
CheckoutMessage cashBlockedNotice()
{
    return {
        QString::fromUtf8("El cajón rebasó su tope: haz un retiro en Turno antes de recibir más efectivo."),
        CheckoutTone::bad};
}

// One cash payment of everything handed over; the change is taken off it when it is recorded.
CheckoutPayment wholeCashPayment(qint64 tender, qint64 total, bool print)
{
    Payment cash;
    cash.method = QStringLiteral("cash");
    // The amount stays the full tender: 20000 handed over for a total of 18550 is a payment of
    // 20000 with a change of 1450.
    cash.amount = tender;
    return CheckoutPayment{{cash}, tender - total, print};
}

} // namespace

CheckoutController::CheckoutController(const CheckoutStores &stores, Cart &cart, ThermalPrinter &printer,
                                       const CurrencyCatalog &currencies, const PriceChangeMarks &priceMarks,
                                       CardChargeSettler *cards, QObject *parent)
    : QObject(parent)
    , _settings(stores.settings)
    , _taxes(stores.currencies)
    , _clock(stores.clock)
    , _cart(cart)
    , _printer(printer)
    , _currencies(currencies)
    , _priceMarks(priceMarks)
    , _recorder(stores.recording, cards)
{
    // Exceptions derived from std::exception are caught inside, so owed follow-ups that fail again
    // do not stop the checkout from being built.
    retryFollowUps();
}

CheckoutController::~CheckoutController() = default;

void CheckoutController::dropCardCharge(const QString &chargeId)
{
    // Removes every entry equal to the id; an id that is not in the list changes nothing.
    std::erase(_cardCharges, chargeId);
}

QCoro::Task<std::optional<CheckoutMessage>> CheckoutController::readiness()
{
    // The local reasons come first, so the shell's check, which may wait, is not started for a
    // cart that cannot be charged anyway.
    if (std::optional<CheckoutMessage> refusal = chargeReadiness(_cart, _context.noShiftState)) {
        co_return refusal;
    }
    if (!_context.preChargeCheck) {
        co_return std::nullopt;
    }
    // Copied out of the context because setContext may replace it during the wait, and that would
    // destroy the function object whose captures the running check may still use.
    const std::function<QCoro::Task<std::optional<QString>>()> check = _context.preChargeCheck;
    QPointer<CheckoutController> alive{this};
    const std::optional<QString> refusal = co_await check();
    if (!alive) {
        // The screen went away meanwhile: nothing is charged, and there is nobody to tell.
        co_return CheckoutMessage{QString(), CheckoutTone::bad};
    }
    if (refusal) {
        co_return CheckoutMessage{*refusal, CheckoutTone::bad};
    }
    co_return std::nullopt;
}

QCoro::Task<CheckoutCompletion> CheckoutController::complete(CheckoutPayment payment)
{
    // A default completion has the status `busy`. There is no wait between this test and setting
    // the flag, so a second call on the same thread cannot slip in between.
    if (_completing) {
        co_return CheckoutCompletion{};
    }
    _completing = true;
    QPointer<CheckoutController> alive{this};
    CheckoutCompletion completion;
    try {
        completion = co_await completeGuarded(std::move(payment));
    } catch (const std::exception &error) {
        qCWarning(checkoutLog) << "cobro interrumpido" << error.what();
        completion.status = CompletionStatus::failed;
        completion.toast = CheckoutMessage{failureMessageOf(error), CheckoutTone::bad};
    }
    // The flag is a member, so it may be reset only while the controller still exists.
    if (alive) {
        _completing = false;
    }
    co_return completion;
}

QCoro::Task<QuickCashOutcome>
CheckoutController::chargeQuickCash(qint64 tender, std::function<bool()> cashBlocked, PrintQuestion askPrint)
{
    if (_completing) {
        // Busy is reported as a completion without a notice, which sets it apart from a refusal
        // (notice only) and an unanswered print question (neither).
        co_return QuickCashOutcome{std::nullopt, CheckoutCompletion{}};
    }
    // Taken before the first wait: a second press during the readiness check or the print
    // question is turned away too.
    _completing = true;
    QPointer<CheckoutController> alive{this};
    QuickCashOutcome outcome;
    try {
        outcome = co_await chargeQuickCashGuarded(tender, std::move(cashBlocked), std::move(askPrint));
    } catch (const std::exception &error) {
        qCWarning(checkoutLog) << "cobro interrumpido" << error.what();
        outcome.notice = CheckoutMessage{failureMessageOf(error), CheckoutTone::bad};
    }
    if (alive) {
        _completing = false;
    }
    co_return outcome;
}

QCoro::Task<QuickCashOutcome> CheckoutController::chargeQuickCashGuarded(qint64 tender,
                                                                         std::function<bool()> cashBlocked,
                                                                         PrintQuestion askPrint)
{
    QPointer<CheckoutController> alive{this};
    const std::optional<CheckoutMessage> refusal = co_await readiness();
    // A notice without a completion tells the caller that the charge did not start.
    if (!alive || refusal) {
        co_return QuickCashOutcome{refusal, std::nullopt};
    }
    // Calling an empty std::function throws, so the optional callbacks are tested before use.
    if (cashBlocked && cashBlocked()) {
        co_return QuickCashOutcome{cashBlockedNotice(), std::nullopt};
    }
    bool print = true;
    if (askPrint) {
        QCoro::Task<std::optional<bool>> asking = askPrint();
        const std::optional<bool> answer = co_await std::move(asking);
        // The screen went while it asked: the cart, kept by the shell, is charged on the next one.
        if (!alive || !answer) {
            co_return QuickCashOutcome{};
        }
        print = *answer;
    }
    // Calls completeGuarded directly: `complete` would find the flag already taken by
    // chargeQuickCash and answer busy. The total is read here, after the waits, so the change is
    // worked out from the cart as it is now.
    CheckoutCompletion completion = co_await completeGuarded(wholeCashPayment(tender, _cart.total(), print));
    co_return QuickCashOutcome{std::nullopt, std::move(completion)};
}

QCoro::Task<CheckoutCompletion> CheckoutController::completeGuarded(CheckoutPayment payment)
{
    CheckoutCompletion completion;
    completion.status = CompletionStatus::failed;
    // Checked before the card charges leave the list, so this refusal keeps them, and before the
    // cashier is dereferenced for the recorder.
    if (!_context.cashier) {
        completion.toast = CheckoutMessage{QStringLiteral("Inicia sesión para cobrar."), CheckoutTone::bad};
        co_return completion;
    }
    // Off the list before anything is settled: whatever happens next, these charges belong to
    // this sale alone and can never be applied to the next one.
    std::vector<QString> charges = std::exchange(_cardCharges, {});
    // Follow-ups owed by earlier sales get another try first; the result is ignored, so a new
    // failure there does not hold up this sale.
    if (_recorder.pendingFollowUps() > 0) {
        retryFollowUps();
    }
    std::optional<RecordedSale> recorded;
    try {
        recorded = _recorder.record(SaleToRecord{&_cart, payment.payments, payment.change, *_context.cashier,
                                                 _context.shiftId, &_priceMarks, charges});
    } catch (const std::exception &error) {
        // Nothing was recorded: the charges still wait for this same cart.
        _cardCharges.insert(_cardCharges.begin(), charges.begin(), charges.end());
        qCWarning(checkoutLog) << "venta no registrada" << error.what();
        completion.toast = CheckoutMessage{failureMessageOf(error), CheckoutTone::bad};
        co_return completion;
    }
    completion.receiptNumber = recorded->receiptNumber;
    completion.overLimit = recorded->overLimit;
    // From here on the sale exists. Failed follow-ups only change the status, the wording and the
    // tone of the toast.
    const bool withErrors = !recorded->failures.empty();
    completion.status = withErrors ? CompletionStatus::recordedWithErrors : CompletionStatus::recorded;
    QString text = chargedText(recorded->receiptNumber, payment.change, _currencies);
    if (withErrors) {
        text += QStringLiteral(" · Registrada con errores en ") + stepsText(recorded->failures)
                + QStringLiteral("; se reintentará.");
    }
    completion.toast = CheckoutMessage{text, withErrors ? CheckoutTone::warning : CheckoutTone::good};

    if (payment.print) {
        std::optional<Ticket> ticket;
        // A ticket that cannot be built costs only the print: the completion stays recorded. It
        // must be built before the cart is cleared, because the note is read from the cart.
        try {
            ticket = ticketFor(*recorded, payment);
        } catch (const std::exception &error) {
            qCWarning(checkoutLog) << "no se pudo armar el ticket" << recorded->receiptNumber << error.what();
        }
        if (ticket) {
            QPointer<CheckoutController> alive{this};
            co_await _printer.printTicket(std::move(*ticket));
            // The cart and the signal below are reached through the controller, so neither may be
            // touched once it is gone.
            if (!alive) {
                co_return completion;
            }
        }
    }
    // Cleared before the signal, so slots called directly by it already see an empty cart.
    _cart.clear();
    emit cartReset();
    co_return completion;
}

std::vector<SaleFollowUpFailure> CheckoutController::retryFollowUps()
{
    try {
        return _recorder.retryPending();
    } catch (const std::exception &error) {
        qCWarning(checkoutLog) << "no se pudieron reintentar los registros pendientes" << error.what();
        // An empty list can therefore mean that the retry itself failed, not only that nothing is
        // owed; pendingFollowUps gives the count.
        return {};
    }
}

QString CheckoutController::chargedText(const QString &receiptNumber, qint64 change,
                                        const CurrencyCatalog &currencies)
{
    // Zero and negative change both read "Sin cambio"; amounts are in cents, so 1450 shows as
    // 14.50.
    const QString tail = change < 1 ? QStringLiteral("Sin cambio")
                                    : QStringLiteral("Cambio ") + formatMoneyCode(change, currencies);
    return QStringLiteral("Cobrado ") + receiptNumber + QStringLiteral(" · ") + tail;
}

Ticket CheckoutController::ticketFor(const RecordedSale &sale, const CheckoutPayment &payment)
{
    const std::optional<BusinessSettings> settings = _settings.read();
    const TaxSettings tax = _taxes.readTax();
    SaleTicketInput input;
    input.businessName = settings ? settings->businessName : QString();
    // The input only points at the sale's pricing, so `sale` has to stay alive until `fromSale`
    // has returned.
    input.pricing = &sale.pricing;
    input.note = _cart.note();
    input.folio = sale.receiptNumber;
    input.date = _clock.now().toDateTime().toLocalTime();
    input.payments = payment.payments;
    input.change = payment.change;
    input.cashier = _context.cashier ? std::optional(_context.cashier->name) : std::nullopt;
    input.taxBreakdown = sale.taxBreakdown;
    input.showBreakdownOnReceipt = tax.showBreakdownOnReceipt;
    // One foreign payment is enough to fill `tenders`, and then it lists all the payments, local
    // ones included, in their original order. With local payments only, it is left unset.
    if (std::any_of(payment.payments.begin(), payment.payments.end(),
                    [](const Payment &paid) { return paid.isForeign(); })) {
        std::vector<ReceiptPayment> tenders;
        for (const Payment &paid : payment.payments) {
            tenders.push_back(ReceiptPayment::withCurrencyOf(paid));
        }
        input.tenders = std::move(tenders);
    }
    // Without stored settings the business name is empty and the profile keeps its default, so a
    // ticket can still be made.
    if (settings) {
        input.profile = settings->profile;
    }
    if (_context.invoiceLegend) {
        input.ticketLegend = _context.invoiceLegend();
    }
    return Ticket::fromSale(input);
}
