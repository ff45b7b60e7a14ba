/*
 * Keeps the state of one sale's payment: the tenders taken, the method or foreign currency
 * selected, the texts typed, and the flags that say how far finishing has got. The input methods
 * change that state and emit changed(), and the query methods work out amounts and permissions
 * from it on demand. Amounts are whole cents, and every tender counts in the primary currency, so
 * covered(), remaining() and change() can add and subtract directly. finish() starts
 * finishAsync(), which takes whatever is still owed by cash, terminal or captured references,
 * settles printing, and then hands the tenders to onComplete. Code after an await checks that the
 * object still exists and is open before touching it.
 */
#include "ui/payment/payment_panel_logic.h"

#include "domain/base/money.h"
#include "domain/base/typed_number.h"
#include "domain/base/user_error.h"
#include "services/detached_task.h"

#include <algorithm>
#include <cmath>

namespace {

const QString cashKey = QStringLiteral("cash");
const QString cardKey = QStringLiteral("card");
const QString creditKey = QStringLiteral("credit");

const QString invalidAmount = QStringLiteral("Importe inválido");

// Why a typed cash amount is refused, or none when it can be taken.
std::optional<QString> amountRefusal(const QString &text)
{
    const TypedNumber number = readTypedNumber(text);
    if (!number.ok()) {
        // A misplaced comma gets its own explanation: it is the one mistake a cashier can fix.
        return text.contains(QLatin1Char(',')) && !number.error.isEmpty() ? number.error : invalidAmount;
    }
    // The last test refuses a positive number too small to make one cent, which would otherwise
    // become a tender of 0.
    if (!std::isfinite(*number.value) || *number.value <= 0 || centsFromPesos(*number.value) <= 0) {
        return invalidAmount;
    }
    return std::nullopt;
}

QString twoDecimalsText(qint64 cents)
{
    return QString::number(static_cast<double>(cents) / 100.0, 'f', 2);
}

} // namespace

qint64 typedAmountCents(const QString &text)
{
    return parseMoneyInput(text).value_or(0);
}

qint64 foreignToPrimary(qint64 foreignCents, qint64 rate)
{
    // The rate is primary cents per whole foreign unit, so the product is a hundred times too
    // large, and adding 50 before dividing rounds it. With 333 foreign cents at 1750, 582750 + 50
    // = 582800, which gives 5828. This holds for amounts that are not negative.
    return (foreignCents * rate + 50) / 100;
}

// The tenders in `taken` are restored here, so a panel built with what pickCustomer() handed out
// goes on where the earlier one stopped. _inputs is declared before the lists copied from it and
// must stay so, because members are initialised in declaration order.
PaymentPanelLogic::PaymentPanelLogic(PaymentPanelInputs inputs, QObject *parent)
    : QObject(parent)
    , _inputs(std::move(inputs))
    , _context(this)
    , _tenders(_inputs.taken.tenders)
    , _charged(_inputs.taken.charged)
{
    _method = isAvailable(_inputs.initialMethod) ? _inputs.initialMethod : cashKey;
}

void PaymentPanelLogic::open()
{
    if (_inputs.creditEnabled && _inputs.customerId && _inputs.creditLookup) {
        runDetached(loadCredit(true), QStringLiteral("saldo del cliente"));
    }
}

void PaymentPanelLogic::close()
{
    _open = false;
}

void PaymentPanelLogic::setInputs(PaymentPanelInputs inputs)
{
    // The selected currency is looked up again by code so that a new rate takes effect at once. If
    // it is no longer offered, the selection falls back to cash in the primary currency, since
    // selectForeign() had set the method to cash. Tenders already taken keep the rate they were
    // taken at.
    _inputs = std::move(inputs);
    if (_foreign) {
        const auto same =
            std::find_if(_inputs.options.foreignTenders.begin(), _inputs.options.foreignTenders.end(),
                         [&](const ForeignTender &tender) { return tender.code == _foreign->code; });
        _foreign = same == _inputs.options.foreignTenders.end() ? std::nullopt : std::optional(*same);
    }
    emit changed();
}

std::vector<QString> PaymentPanelLogic::availableMethods() const
{
    std::vector<QString> methods;
    for (const QString &key : checkoutMethodKeys()) {
        if (key == creditKey && !_inputs.creditEnabled) {
            continue;
        }
        const std::optional<std::vector<QString>> &enabled = _inputs.options.enabledMethods;
        // With a list of enabled methods, cash is kept even when the list leaves it out: a list of
        // only "card" gives cash and card. Without a list everything but "check" is offered.
        // Credit has already been dropped above if it is not enabled, whatever the list says.
        const bool kept =
            enabled ? (key == cashKey || std::find(enabled->begin(), enabled->end(), key) != enabled->end())
                    : key != QStringLiteral("check");
        if (kept) {
            methods.push_back(key);
        }
    }
    return methods;
}

bool PaymentPanelLogic::isAvailable(const QString &methodKey) const
{
    const std::vector<QString> methods = availableMethods();
    return std::find(methods.begin(), methods.end(), methodKey) != methods.end();
}

qint64 PaymentPanelLogic::covered() const
{
    qint64 sum = 0;
    for (const Payment &tender : _tenders) {
        sum += tender.amount;
    }
    return sum;
}

qint64 PaymentPanelLogic::remaining() const
{
    // Clamped at 0, as change() is, so at most one of the two is above 0. For a total of 10000
    // with 12000 covered, nothing remains and the change is 2000.
    return std::max<qint64>(_inputs.total - covered(), 0);
}

qint64 PaymentPanelLogic::change() const
{
    return std::max<qint64>(covered() - _inputs.total, 0);
}

qint64 PaymentPanelLogic::typedCents() const
{
    return typedAmountCents(_amountText);
}

qint64 PaymentPanelLogic::typedPrimary() const
{
    return _foreign ? foreignToPrimary(typedCents(), _foreign->rate) : typedCents();
}

qint64 PaymentPanelLogic::partialCents() const
{
    // A blank text means the whole remaining amount, while an unreadable one gives 0, which
    // canFinish() and addCaptured() both refuse.
    return _partialText.trimmed().isEmpty() ? remaining() : typedAmountCents(_partialText);
}

qint64 PaymentPanelLogic::remainingInTender() const
{
    // A rate is always above 0; a broken one must not stop the sale with a division by zero.
    if (!_foreign || _foreign->rate <= 0) {
        return remaining();
    }
    // Adding rate - 1 rounds the division up, so that paying the result covers the debt. For 10000
    // remaining at 1750 it gives 572, which converts back to 10010; 571 would give only 9993 and
    // leave the sale short.
    return (remaining() * 100 + _foreign->rate - 1) / _foreign->rate;
}

bool PaymentPanelLogic::isCash() const
{
    // Foreign money is cash too: selectForeign() stores the method as cash and keeps the currency
    // in _foreign.
    return _method == cashKey || _foreign.has_value();
}

bool PaymentPanelLogic::isPartial() const
{
    const qint64 partial = partialCents();
    // Strictly less than what remains: an amount equal to it closes the sale and is not partial.
    return !isCash() && !coversTotal() && partial > 0 && partial < remaining();
}

bool PaymentPanelLogic::usesTerminal() const
{
    // Without a charge callback, or once setManualCard() was called, a card is captured by its
    // typed references instead, and missing() starts asking for them.
    return _method == cardKey && !_foreign && _inputs.options.chargeCard && !_manualCard;
}

bool PaymentPanelLogic::creditWithoutCustomer() const
{
    return _method == creditKey && !_inputs.customerId;
}

bool PaymentPanelLogic::cashBlocked() const
{
    return _inputs.options.cashBlocked && _inputs.options.cashBlocked();
}

QStringList PaymentPanelLogic::missing() const
{
    if (isCash() || usesTerminal()) {
        return {};
    }
    return missingReferences(_method, _references);
}

bool PaymentPanelLogic::canFinish() const
{
    if (_busy || _finishing || _completed) {
        return false;
    }
    // Once the tenders cover the total, nothing typed or missing for the selected method can hold
    // the sale back.
    if (coversTotal()) {
        return true;
    }
    if (isCash()) {
        // Typed cash counts together with the tenders. With a total of 10000 and 4000 covered,
        // typing 60 is enough and 59 is not.
        return typedCents() > 0 && typedPrimary() + covered() >= _inputs.total;
    }
    const qint64 partial = partialCents();
    // A partial amount passes as well; finishAsync() then adds it as a tender and leaves the sale
    // open.
    return !creditWithoutCustomer() && missing().isEmpty() && partial > 0 && partial <= remaining();
}

void PaymentPanelLogic::setAmountText(const QString &text)
{
    // An unchanged text emits nothing, so a listener that writes the same text back on changed()
    // does not start a loop.
    if (text == _amountText) {
        return;
    }
    _amountText = text;
    // Typing is the keyboard's keypad: it clears a refusal as a keypad key does.
    _error.reset();
    emit changed();
}

void PaymentPanelLogic::setPartialText(const QString &text)
{
    if (text == _partialText) {
        return;
    }
    _partialText = text;
    emit changed();
}

void PaymentPanelLogic::setReferenceText(const QString &key, const QString &text)
{
    if (_references.value(key) == text) {
        return;
    }
    _references.insert(key, text);
    emit changed();
}

void PaymentPanelLogic::setManualCard()
{
    if (_busy) {
        return;
    }
    _manualCard = true;
    emit changed();
}

void PaymentPanelLogic::selectMethod(const QString &methodKey)
{
    if (!isAvailable(methodKey)) {
        return;
    }
    _foreign.reset();
    _method = methodKey;
    _error.reset();
    _amountText.clear();
    // References, the partial amount and the manual card choice belong to the method being left
    // and must not be taken for the new one.
    clearCapture();
    emit changed();
    if (methodKey == cashKey) {
        emit focusAmountRequested();
    }
}

void PaymentPanelLogic::selectForeign(const QString &code)
{
    const std::vector<ForeignTender> &tenders = _inputs.options.foreignTenders;
    const auto found = std::find_if(tenders.begin(), tenders.end(),
                                    [&](const ForeignTender &tender) { return tender.code == code; });
    if (found == tenders.end()) {
        return;
    }
    _method = cashKey;
    _foreign = *found;
    _error.reset();
    _amountText.clear();
    emit changed();
    emit focusAmountRequested();
}

void PaymentPanelLogic::selectPrimaryCurrency()
{
    _foreign.reset();
    _amountText.clear();
    emit changed();
    emit focusAmountRequested();
}

void PaymentPanelLogic::addCash(const QString &text)
{
    if (const std::optional<QString> refusal = amountRefusal(text)) {
        setError(*refusal);
        return;
    }
    // Only cash in the primary currency is refused when the drawer is blocked; foreign cash still
    // goes through.
    if (cashBlocked() && !_foreign) {
        setError(
            QStringLiteral("El cajón rebasó su tope: haz un retiro en Turno antes de recibir más efectivo"));
        return;
    }
    // combine(), enterPressed() and finishAsync() pass _amountText itself by reference, so the
    // amount must be read before the member is cleared below.
    const qint64 cents = typedAmountCents(text);
    Payment tender;
    tender.method = cashKey;
    tender.amount = cents;
    if (_foreign) {
        // The amount is stored converted, so covered() can add it to the others, while the foreign
        // cents and the rate are kept beside it. 2000 foreign cents at 1750 are stored as 35000.
        tender.amount = foreignToPrimary(cents, _foreign->rate);
        tender.currency = _foreign->code;
        tender.amountInCurrency = cents;
        tender.exchangeRate = _foreign->rate;
    }
    _tenders.push_back(tender);
    // The typed amount is now a tender. Left in place, it would be counted twice wherever
    // typedPrimary() is added to covered().
    _amountText.clear();
    _error.reset();
    emit changed();
}

void PaymentPanelLogic::addCaptured()
{
    const qint64 amount = partialCents();
    if (amount <= 0) {
        setError(invalidAmount);
        return;
    }
    const QString reference = paymentReference(_method, _references);
    Payment tender;
    tender.method = _method;
    tender.amount = amount;
    if (!reference.isEmpty()) {
        tender.reference = reference;
    }
    _tenders.push_back(tender);
    // Read before the method may change to cash below, since the credit is reloaded only after a
    // credit tender.
    const bool wasCredit = _method == creditKey;
    clearCapture();
    _error.reset();
    if (!coversTotal()) {
        _method = cashKey;
    }
    emit changed();
    if (wasCredit) {
        reloadCredit();
    }
}

// Charges the amount on the terminal and returns true only when a payment came back and the panel
// is still open. _busy is raised before the wait, and canFinish() and setManualCard() refuse while
// it is set.
QCoro::Task<bool> PaymentPanelLogic::chargeCard(qint64 amount)
{
    QPointer<PaymentPanelLogic> alive{this};
    _busy = true;
    _error.reset();
    emit changed();
    CardChargeResult result;
    const auto noAnswer = [](const QString &why) {
        return QStringLiteral("La terminal no respondió (%1). Revisa la terminal antes de volver a cobrar.")
            .arg(why);
    };
    // A failure here does not tell whether the card was charged, so it becomes a message to check
    // the terminal first, and no charge is repeated automatically.
    try {
        result = co_await _inputs.options.chargeCard(_context.data(), amount);
    } catch (const UserError &failure) {
        result = {std::nullopt, noAnswer(failure.userMessage())};
    } catch (const std::exception &failure) {
        result = {std::nullopt, noAnswer(QString::fromUtf8(failure.what()))};
    }
    // The object may have been destroyed during the wait, so `alive` must be tested before _open
    // or any other member is read.
    if (!alive || !_open) {
        co_return false;
    }
    _busy = false;
    if (result.payment) {
        // An approved payment goes into both lists: _tenders pays for the sale, and _charged makes
        // back() refuse to leave.
        _tenders.push_back(*result.payment);
        _charged.push_back(*result.payment);
        clearCapture();
    } else {
        _error = result.error.value_or(QString());
    }
    emit changed();
    co_return result.payment.has_value();
}

void PaymentPanelLogic::combine()
{
    if (typedCents() == 0) {
        setError(QStringLiteral("Escribe primero cuánto se cobra en efectivo."));
        return;
    }
    addCash(_amountText);
    // A successful addCash() clears _error, so an error here means the cash was refused and the
    // panel stays on it for a correction.
    if (!coversTotal() && !_error) {
        selectMethod(isAvailable(cardKey) ? cardKey : cashKey);
    }
}

void PaymentPanelLogic::removePayment(int index)
{
    if (index < 0 || index >= static_cast<int>(_tenders.size())) {
        return;
    }
    // Copied, because erasing invalidates the element and the steps below still need it.
    const Payment removed = _tenders[static_cast<std::size_t>(index)];
    _tenders.erase(_tenders.begin() + index);
    // Removes one equal entry from _charged as well; otherwise back() would go on refusing for a
    // payment no longer in the sale.
    if (const auto charged = std::find(_charged.begin(), _charged.end(), removed);
        charged != _charged.end()) {
        _charged.erase(charged);
    }
    if (_inputs.options.cardTenderRemoved && removed.method == cardKey) {
        _inputs.options.cardTenderRemoved(removed);
    }
    emit changed();
    reloadCredit();
}

void PaymentPanelLogic::exactPayment()
{
    if (_foreign || remaining() == 0) {
        return;
    }
    // For cash this only writes the amount, and a further key takes it. The other methods finish
    // straight away when canFinish() allows it.
    if (isCash()) {
        _amountText = twoDecimalsText(remaining());
        emit changed();
        return;
    }
    if (canFinish()) {
        finish();
    }
}

void PaymentPanelLogic::enterPressed()
{
    if (!_amountText.trimmed().isEmpty()) {
        addCash(_amountText);
        // Cash that falls short stays as a tender and the panel waits for the next one.
        if (coversTotal()) {
            finish();
        }
        return;
    }
    if (coversTotal()) {
        finish();
    } else {
        setError(QStringLiteral("Captura el importe"));
    }
}

void PaymentPanelLogic::suggestAmount(qint64 cents)
{
    _amountText = twoDecimalsText(cents);
    _error.reset();
    emit changed();
}

void PaymentPanelLogic::pressKeypad(const QString &key)
{
    if (key == QStringLiteral("del")) {
        _amountText.chop(1);
    } else if (key == QStringLiteral(".")) {
        // The text holds at most one point from the keypad, and a point typed first becomes "0.".
        if (_amountText.isEmpty()) {
            _amountText = QStringLiteral("0.");
        } else if (!_amountText.contains(QLatin1Char('.'))) {
            _amountText += QLatin1Char('.');
        }
    } else {
        _amountText += key;
    }
    _error.reset();
    emit changed();
}

void PaymentPanelLogic::finish(std::optional<bool> print)
{
    if (_finishing || _completed || !_open) {
        return;
    }
    runDetached(finishAsync(print), QStringLiteral("cobro"));
}

QCoro::Task<> PaymentPanelLogic::finishAsync(std::optional<bool> print)
{
    QPointer<PaymentPanelLogic> alive{this};
    _finishing = true;
    // Any stop before the result is handed lets the cashier try again.
    const auto stop = [&alive] {
        // The stop can come after a wait in which the object was destroyed, so nothing is touched
        // unless it still exists.
        if (alive) {
            alive->_finishing = false;
            emit alive->changed();
        }
    };
    if (covered() < _inputs.total) {
        // canFinish() answers false while _finishing is set, so the flag is lowered just for this
        // question and raised again before anything can wait.
        _finishing = false;
        const bool able = canFinish();
        _finishing = true;
        if (isCash()) {
            if (!able) {
                setError(typedCents() != 0 ? QStringLiteral("Falta dinero para cubrir el total")
                                           : QStringLiteral("Captura con cuánto paga"));
                stop();
                co_return;
            }
            addCash(_amountText);
        } else if (!able) {
            if (!missing().isEmpty()) {
                _error.reset();
            }
            stop();
            co_return;
        } else if (usesTerminal()) {
            const bool charged = co_await chargeCard(partialCents());
            if (!charged || !alive || !_open) {
                stop();
                co_return;
            }
        } else {
            // Read before addCaptured(), which changes the tenders, the partial text and perhaps
            // the method that isPartial() depends on.
            const bool partial = isPartial();
            addCaptured();
            if (partial) {
                stop();
                co_return;
            }
        }
        // Reached still short when addCash() refused the money, as with a blocked drawer, or when
        // the terminal charged just a part: 4000 of 10000 stays as a tender and the sale goes on.
        if (covered() < _inputs.total) {
            stop();
            co_return;
        }
    }
    bool printing = print.value_or(true);
    if (!print && _inputs.options.receiptPrintMode == ReceiptPrintMode::ask) {
        _asking = true;
        // With no question installed, or one that was dismissed, the sale still completes but
        // without printing.
        const std::optional<bool> answer = _printQuestion ? co_await _printQuestion() : std::nullopt;
        if (!alive || !_open) {
            co_return;
        }
        _asking = false;
        printing = answer.value_or(false);
    }
    // Set before changed() and onComplete, so that a finish() called from either one returns at
    // once and the result is not handed twice.
    _completed = true;
    _finishing = false;
    emit changed();
    if (_inputs.onComplete) {
        _inputs.onComplete(PaymentResult{_tenders, change(), printing});
    }
}

void PaymentPanelLogic::back()
{
    // The terminal cannot give an approved charge back: leaving would take the money off the sale.
    if (!_charged.empty()) {
        setError(QStringLiteral("Ya se cobró con tarjeta en la terminal: termina la venta o quita ese pago "
                                "antes de volver al carrito."));
        return;
    }
    if (_inputs.onBack) {
        _inputs.onBack();
    }
}

void PaymentPanelLogic::pickCustomer()
{
    if (_inputs.onPickCustomer) {
        _inputs.onPickCustomer(TakenTenders{_tenders, _charged});
    }
}

bool PaymentPanelLogic::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    // The print question and a handed result own the keyboard: Esc answers the question there,
    // it does not leave the sale.
    if (!_open || _asking || _completed || (_inputs.isActive && !_inputs.isActive())) {
        return false;
    }
    // The keypad modifier is left out of the mask, so it does not keep a key from being handled.
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held != Qt::NoModifier) {
        return false;
    }
    switch (key) {
    case Qt::Key_Escape:
        back();
        return true;
    case Qt::Key_F10:
        exactPayment();
        return true;
    case Qt::Key_F12:
        finish();
        return true;
    case Qt::Key_F11:
        finishWithoutPrinting();
        return true;
    default:
        break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F6) {
        // Indexes the full list of methods, not the available ones, so a key keeps its method when
        // another is disabled: F3 is index 2 either way. selectMethod() ignores an unavailable
        // one, yet the key counts as used.
        selectMethod(checkoutMethodKeys().at(static_cast<size_t>(key - Qt::Key_F1)));
        return true;
    }
    if (key >= Qt::Key_F7 && key <= Qt::Key_F9) {
        const auto index = static_cast<size_t>(key - Qt::Key_F7);
        // With a single foreign tender F7 selects it, and F8 has index 1, which is past the end
        // and is reported as unused.
        if (index >= _inputs.options.foreignTenders.size()) {
            return false;
        }
        selectForeign(_inputs.options.foreignTenders.at(index).code);
        return true;
    }
    return false;
}

// `keepNone` decides what an empty answer does: on opening it is stored, while on a reload the
// credit already known stays. Callers must check customerId and creditLookup first, because both
// are used here unchecked.
QCoro::Task<> PaymentPanelLogic::loadCredit(bool keepNone)
{
    QPointer<PaymentPanelLogic> alive{this};
    const std::optional<CreditInfo> info = co_await _inputs.creditLookup(*_inputs.customerId);
    if (!alive || !_open || (!info && !keepNone)) {
        co_return;
    }
    _credit = info;
    emit changed();
}

void PaymentPanelLogic::reloadCredit()
{
    if (_inputs.customerId && _inputs.creditLookup) {
        runDetached(loadCredit(false), QStringLiteral("saldo del cliente"));
    }
}

void PaymentPanelLogic::clearCapture()
{
    for (auto text = _references.begin(); text != _references.end(); ++text) {
        text.value().clear();
    }
    _partialText.clear();
    _manualCard = false;
}

void PaymentPanelLogic::setError(const QString &text)
{
    _error = text;
    emit changed();
}
