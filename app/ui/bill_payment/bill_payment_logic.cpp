/*
 * Holds the state of a bill payment and the steps that change it. Typed text is kept as typed and
 * read into cents on demand, so the amount cannot drift from what the field shows. Every change
 * ends in changed(), which tells the screen to draw again. A quote is optional: it may fill the
 * amount and set the fee, and pay() then checks the inputs and hands the request to the shared
 * run().
 */
#include "ui/bill_payment/bill_payment_logic.h"

#include "data/services_sale/services_api.h"
#include "data/services_sale/services_sale_service.h"
#include "domain/base/typed_number.h"

#include <cmath>

std::optional<qint64> billAmountCents(const QString &text)
{
    const TypedNumber number = readTypedNumber(text);
    // The upper bound keeps the cents at or below 1e15, well inside qint64.
    if (!number.value || *number.value <= 0 || *number.value > 1e13) {
        return std::nullopt;
    }
    // Through 15 significant digits first: 12.345 is a hair under itself as a double, and the
    // half cent the cashier typed rounds up.
    const double cents = QString::number(*number.value * 100.0, 'g', 15).toDouble();
    // For 12.345 the cents are 1234.5 and round to 1235. A text such as 0.004 gives 0.4, rounds to
    // 0 and counts as no amount.
    const auto rounded = static_cast<qint64>(std::llround(cents));
    return rounded > 0 ? std::optional<qint64>(rounded) : std::nullopt;
}

void BillPaymentLogic::chooseBiller(const QString &code)
{
    if (!catalog()) {
        return;
    }
    // A code that is not in the catalog leaves the earlier biller chosen, though the quote and the
    // error still go.
    for (const ServiceProduct &product : catalog()->ofKind(ServiceKind::billPayment)) {
        if (product.code == code) {
            _biller = product;
        }
    }
    _quote.reset();
    setError(std::nullopt);
    changed();
}

void BillPaymentLogic::setReference(const QString &reference)
{
    _reference = reference;
    changed();
}

void BillPaymentLogic::setAmountText(const QString &text)
{
    _amountText = text;
    changed();
}

std::optional<qint64> BillPaymentLogic::amount() const
{
    return billAmountCents(_amountText);
}

qint64 BillPaymentLogic::fee() const
{
    if (_quote && _quote->customerFee) {
        return *_quote->customerFee;
    }
    return _biller ? _biller->customerFee : 0;
}

QCoro::Task<> BillPaymentLogic::askQuote()
{
    if (!_biller || _quoting) {
        co_return;
    }
    if (!_biller->acceptsReference(_reference.trimmed())) {
        setError(_biller->label + QStringLiteral(": revisa la referencia"));
        changed();
        co_return;
    }
    // Set before the wait, so a second call returns at the guard above while this one is out.
    _quoting = true;
    setError(std::nullopt);
    changed();
    // Copies, because the cashier can pick another biller or edit the reference while the answer
    // is awaited.
    const ServiceProduct biller = *_biller;
    const QString reference = _reference;
    const std::shared_ptr<bool> alive = openFlag();
    std::optional<BillQuote> answer;
    std::optional<QString> failure;
    try {
        QCoro::Task<BillQuote> asking = service().quote(biller, reference);
        answer = co_await std::move(asking);
    } catch (const ServicesOffline &) {
        failure = QStringLiteral("Sin conexión: no se pudo consultar.");
    } catch (const std::exception &error) {
        failure = servicesFailureText(error);
    }
    // The logic may be closed during the wait, so the flag is tested through its own shared
    // pointer before a member is touched.
    if (!*alive) {
        co_return;
    }
    _quoting = false;
    if (answer) {
        _quote = answer;
        if (answer->supported && answer->amount) {
            // Written back as text because amount() reads the text: 123450 cents become "1234.50".
            _amountText = QString::number(static_cast<double>(*answer->amount) / 100.0, 'f', 2);
        } else {
            setError(answer->error.value_or(QStringLiteral(
                "Este servicio no permite consultar el adeudo: captura el monto del recibo.")));
        }
    } else {
        setError(failure);
    }
    changed();
}

QCoro::Task<> BillPaymentLogic::pay()
{
    if (isBusy()) {
        co_return;
    }
    if (!_biller) {
        setError(QStringLiteral("Escoge el servicio"));
        changed();
        co_return;
    }
    const std::optional<qint64> cents = amount();
    if (const std::optional<QString> message =
            ServicesSaleService::validateBill(*_biller, _reference, cents)) {
        setError(message);
        changed();
        co_return;
    }
    setError(std::nullopt);
    const ServiceProduct biller = *_biller;
    const QString reference = _reference;
    // The fee is read before the wait and travels with the request, so a later quote or biller
    // cannot change what this payment charges.
    const qint64 charged = fee();
    // Made before the wait: GCC 12 destroys the temporaries of a co_await expression twice.
    QCoro::Task<> paid = run([this, biller, reference, cents, charged] {
        return service().request(biller, reference, cents, charged);
    });
    co_await std::move(paid);
}

void BillPaymentLogic::newOperation()
{
    dropResult();
    _reference.clear();
    _amountText.clear();
    _quote.reset();
    changed();
}
