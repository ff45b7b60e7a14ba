#pragma once

#include "checkout/payment_references.h"
#include "domain/customers/customer.h"
#include "domain/customers/customer_credit.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

struct CreditPaymentInput
{
    Customer customer{};
    // Oldest first, as the ledger lists them.
    std::vector<CreditTicket> tickets{};
    std::optional<QString> saleEventId{};
    bool settle = false;
    // Shown above the balance when the dialog is opened again because the balance moved.
    std::optional<QString> notice{};
};

struct CreditPaymentResult
{
    std::optional<QString> reference;
    qint64 amount = 0;
    CreditPaymentMethod method = CreditPaymentMethod::cash;
    std::optional<QString> ticket;
};

// One line of the preview of how a payment spreads over the open tickets.
struct CreditPreviewLine
{
    QString receiptNumber;
    qint64 amount = 0;
    qint64 leftOpen = 0;
};

// What the credit payment dialog decides: the amount read, the spread, the references still
// missing and the result.
class CreditPaymentLogic final
{
public:
    explicit CreditPaymentLogic(CreditPaymentInput input);

    const CreditPaymentInput &input() const { return _input; }
    bool settle() const { return _input.settle; }

    QString amountText() const { return _amountText; }
    void setAmountText(const QString &text);
    // None for an empty, unreadable, zero or negative amount.
    std::optional<qint64> amount() const;
    qint64 creditInFavour() const;

    // The open tickets, oldest first.
    std::vector<CreditTicket> openTickets() const;
    std::optional<QString> chosenTicket() const { return _chosenTicket; }
    void chooseTicket(const std::optional<QString> &saleEventId);
    void payAll();
    std::vector<CreditPreviewLine> preview() const;

    CreditPaymentMethod method() const { return _method; }
    void chooseMethod(CreditPaymentMethod method);
    QString methodKey() const { return creditPaymentMethodKey(_method); }
    const std::vector<ReferenceField> &referenceFieldsShown() const;
    QString referenceText(const QString &key) const { return _references.value(key); }
    void setReferenceText(const QString &key, const QString &text);

    std::optional<QString> error() const { return _error; }
    // The result, or none with the error set.
    std::optional<CreditPaymentResult> confirm();

private:
    const CreditTicket *ticketOf(const QString &saleEventId) const;

    CreditPaymentInput _input;
    QString _amountText;
    CreditPaymentMethod _method = CreditPaymentMethod::cash;
    std::optional<QString> _chosenTicket;
    ReferenceTexts _references;
    std::optional<QString> _error;
};

// Pesos with exactly two decimals, as an amount field shows them ("1234.50").
QString pesosText(qint64 cents);
