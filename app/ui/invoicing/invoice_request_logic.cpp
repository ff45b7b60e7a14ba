/*
 * Keeps the state behind the invoice form and decides what it accepts. The typing filters clean
 * single texts, the change and choose methods keep regime, use and error in step, and confirm()
 * gathers the data into a request whose receiver must pass validation. taxIdChanged() has to be
 * called after each write to `taxId`, since that is a plain public field and the regime depends on
 * it.
 */
#include "ui/invoicing/invoice_request_logic.h"

#include <algorithm>

InvoiceRequestLogic::InvoiceRequestLogic(QString saleEventId, QString receiptNumber)
    : _saleEventId(std::move(saleEventId))
    , _receiptNumber(std::move(receiptNumber))
{
}

QString InvoiceRequestLogic::taxIdTyped(const QString &text)
{
    QString kept;
    for (const QChar c : text) {
        const bool asciiLetter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
        const bool digit = c >= u'0' && c <= u'9';
        if (asciiLetter || digit || c == u'Ñ' || c == u'ñ' || c == u'&') {
            kept.append(c);
        }
    }
    // Cut after filtering, so separators use up no room: "xaxx-010101-000" gives the 13 characters
    // XAXX010101000.
    return kept.toUpper().left(taxIdLength);
}

QString InvoiceRequestLogic::zipTyped(const QString &text)
{
    QString kept;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9') {
            kept.append(c);
        }
    }
    return kept.left(zipLength);
}

std::optional<QString> InvoiceRequestLogic::taxIdNote() const
{
    switch (normalizeTaxId(taxId).size()) {
    case 13:
        return QStringLiteral("Persona física");
    case 12:
        return QStringLiteral("Empresa (persona moral)");
    default:
        return std::nullopt;
    }
}

std::vector<TaxRegime> InvoiceRequestLogic::regimeOptions() const
{
    return TaxRegime::forTaxId(taxId);
}

void InvoiceRequestLogic::taxIdChanged()
{
    _error.reset();
    if (!_regime) {
        return;
    }
    // The options are worked out again from the new RFC, and a regime missing from them is dropped
    // so that it cannot go into the request.
    const std::vector<TaxRegime> fitting = regimeOptions();
    const bool fits = std::any_of(fitting.begin(), fitting.end(),
                                  [this](const TaxRegime &regime) { return regime.code == *_regime; });
    if (!fits) {
        _regime.reset();
    }
}

void InvoiceRequestLogic::chooseRegime(const std::optional<QString> &code)
{
    _regime = code;
    _error.reset();
    if (code == QStringLiteral("616")) {
        _use = QStringLiteral("S01");
    }
}

void InvoiceRequestLogic::chooseUse(const std::optional<QString> &code)
{
    // No code falls back to G03, the value the use starts with, so `_use` is not left unset.
    _use = code.value_or(QStringLiteral("G03"));
    _error.reset();
}

void InvoiceRequestLogic::choosePaymentForm(const std::optional<QString> &code)
{
    _paymentForm = code;
}

std::optional<InvoiceRequest> InvoiceRequestLogic::confirm()
{
    // A regime not chosen goes in as an empty string and is left to validate().
    InvoiceRequest request{.saleEventId = _saleEventId,
                           .receiptNumber = _receiptNumber,
                           .receiver = {.taxId = taxId,
                                        .name = name,
                                        .taxRegime = _regime.value_or(QString()),
                                        .zipCode = zipCode,
                                        .cfdiUse = _use,
                                        .email = email},
                           .paymentForm = _paymentForm};
    // Assigned on success too, which clears the error of an earlier attempt.
    _error = request.receiver.validate();
    if (_error) {
        return std::nullopt;
    }
    return request;
}
