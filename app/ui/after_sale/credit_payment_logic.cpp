/*
 * Holds the state and rules of the credit payment form, without widgets. The amount is kept as the
 * text in the field and is read into cents each time it is needed, so the preview, the credit in
 * favour and the confirmation work from the same value. Choosing a ticket or paying all overwrites
 * that text. Confirming validates and returns a result, or sets the error for the form to show; it
 * records nothing.
 */
#include "ui/after_sale/credit_payment_logic.h"

#include "domain/base/money.h"

#include <cmath>

namespace {

// A settled ticket counts as owing nothing, whatever its own figure says.
qint64 openOf(const CreditTicket &ticket)
{
    return ticket.isSettled() ? 0 : ticket.open();
}

} // namespace

QString pesosText(qint64 cents)
{
    return QString::number(static_cast<double>(cents) / 100.0, 'f', 2);
}

CreditPaymentLogic::CreditPaymentLogic(CreditPaymentInput input)
    : _input(std::move(input))
    , _chosenTicket(_input.saleEventId)
{
    if (_input.settle) {
        _amountText = pesosText(_input.customer.balance);
    } else if (_input.saleEventId) {
        if (const CreditTicket *ticket = ticketOf(*_input.saleEventId)) {
            _amountText = pesosText(openOf(*ticket));
        }
    }
}

void CreditPaymentLogic::setAmountText(const QString &text)
{
    _amountText = text;
    _error.reset();
}

// Reads the typed pesos as cents, or none when they are not a positive number: "1,234.50" loses
// its comma and gives 123450.
std::optional<qint64> CreditPaymentLogic::amount() const
{
    QString text = _amountText.trimmed();
    text.remove(QLatin1Char(','));
    bool read = false;
    const double pesos = text.toDouble(&read);
    if (text.isEmpty() || !read || !std::isfinite(pesos) || !(pesos > 0)) {
        return std::nullopt;
    }
    // Rounded, as 0.29 * 100 falls just under 29 in floating point and cutting it would lose a
    // cent.
    return roundToInt64(pesos * 100);
}

qint64 CreditPaymentLogic::creditInFavour() const
{
    const qint64 over = amount().value_or(0) - _input.customer.balance;
    return over > 0 ? over : 0;
}

std::vector<CreditTicket> CreditPaymentLogic::openTickets() const
{
    std::vector<CreditTicket> open;
    for (const CreditTicket &ticket : _input.tickets) {
        if (!ticket.isSettled()) {
            open.push_back(ticket);
        }
    }
    return open;
}

void CreditPaymentLogic::chooseTicket(const std::optional<QString> &saleEventId)
{
    if (_input.settle) {
        return;
    }
    _chosenTicket = saleEventId;
    _error.reset();
    // With no ticket the amount stays as typed; with one it becomes what that ticket owes.
    if (saleEventId) {
        if (const CreditTicket *ticket = ticketOf(*saleEventId)) {
            _amountText = pesosText(openOf(*ticket));
        }
    }
}

void CreditPaymentLogic::payAll()
{
    _amountText = pesosText(_input.customer.balance);
    _error.reset();
}

std::vector<CreditPreviewLine> CreditPaymentLogic::preview() const
{
    std::vector<CreditPreviewLine> lines;
    const std::optional<qint64> cents = amount();
    if (_input.tickets.empty() || !cents) {
        return lines;
    }
    for (const CreditAllocation &allocation : allocatePayment(_input.tickets, *cents, _chosenTicket)) {
        const CreditTicket *ticket = ticketOf(allocation.saleEventId);
        if (ticket == nullptr) {
            continue;
        }
        // A ticket owing 300.00 that receives 200.00 shows 100.00 left.
        lines.push_back({ticket->receiptNumber, allocation.amount, openOf(*ticket) - allocation.amount});
    }
    return lines;
}

void CreditPaymentLogic::chooseMethod(CreditPaymentMethod method)
{
    _method = method;
}

const std::vector<ReferenceField> &CreditPaymentLogic::referenceFieldsShown() const
{
    return referenceFields(methodKey());
}

void CreditPaymentLogic::setReferenceText(const QString &key, const QString &text)
{
    // Texts are kept by field key and are not cleared when the method changes.
    _references.insert(key, text);
}

std::optional<CreditPaymentResult> CreditPaymentLogic::confirm()
{
    const std::optional<qint64> cents = amount();
    if (!cents) {
        _error = QStringLiteral("Captura el importe del abono");
        return std::nullopt;
    }
    // Checked after the amount, so only one error shows at a time.
    const QStringList missing = missingReferences(methodKey(), _references);
    if (!missing.isEmpty()) {
        _error = QStringLiteral("Falta: ") + missing.join(QStringLiteral(", "));
        return std::nullopt;
    }
    const QString reference = paymentReference(methodKey(), _references);
    return CreditPaymentResult{reference.isEmpty() ? std::nullopt : std::optional(reference), *cents, _method,
                               _input.settle ? std::nullopt : _chosenTicket};
}

// The pointer leads into the input's tickets, so it must not be kept beyond them; an unknown sale
// gives null.
const CreditTicket *CreditPaymentLogic::ticketOf(const QString &saleEventId) const
{
    for (const CreditTicket &ticket : _input.tickets) {
        if (ticket.saleEventId == saleEventId) {
            return &ticket;
        }
    }
    return nullptr;
}
