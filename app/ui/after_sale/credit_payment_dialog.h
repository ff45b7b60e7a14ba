#pragma once

#include "ui/after_sale/credit_payment_logic.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class CurrencyCatalog;
class CustomerService;
class LMoneyField;
class LRoute;
class LTextController;
class QVBoxLayout;

// Takes a payment on a customer's store credit, or the settlement of the whole balance; it records
// nothing and answers what the cashier confirmed.
class CreditPaymentDialog final : public QWidget
{
    Q_OBJECT

public:
    CreditPaymentDialog(CreditPaymentInput input, const CurrencyCatalog &currencies, LRoute &route,
                        std::optional<CreditPaymentResult> &result);

    const CreditPaymentLogic &logic() const { return _logic; }
    void confirm();
    QWidget *frame();

private:
    void refresh();
    void fillTickets();
    void fillPreview();
    void fillMethods();
    void fillReferences();
    void chooseMethod(CreditPaymentMethod method);
    LTextController *referenceController(const QString &key);

    CreditPaymentLogic _logic;
    const CurrencyCatalog &_currencies;
    QPointer<LRoute> _route;
    std::optional<CreditPaymentResult> &_result;
    LTextController *_amount;
    QHash<QString, LTextController *> _references;
    QVBoxLayout *_payAll;
    QVBoxLayout *_tickets;
    QVBoxLayout *_preview;
    QVBoxLayout *_methods;
    QVBoxLayout *_referenceFields;
    QVBoxLayout *_favour;
    LMoneyField *_amountField = nullptr;
};

QCoro::Task<std::optional<CreditPaymentResult>>
showCreditPaymentDialog(QWidget *context, Customer customer, std::optional<QString> saleEventId, bool settle,
                        std::vector<CreditTicket> tickets, const CurrencyCatalog &currencies);

// Whether a payment in this method may be recorded here: cash always, a card or a transfer only with
// the right to sell on credit (the acting cashier's own, or another person's PIN).
QCoro::Task<bool> mayClearWithoutCash(QPointer<QWidget> context, CreditPaymentMethod method);

// Settles the customer's whole balance: the dialog shows it, and the payment is recorded only while
// it is still what the cashier confirmed; when it moved meanwhile the dialog comes back with the new
// balance. Answers the customer after the payment, or none when the cashier cancelled.
QCoro::Task<std::optional<Customer>> settleCustomerBalance(QWidget *context, CustomerService &service,
                                                           Customer customer,
                                                           std::vector<CreditTicket> tickets,
                                                           const CurrencyCatalog &currencies);

// Takes a payment from the customer and records it: "Liquidar" through settleCustomerBalance,
// any other payment through the service with the ticket chosen in the dialog. The tickets are read
// from the ledger at opening. Answers the customer after the payment, or none when cancelled.
QCoro::Task<std::optional<Customer>> receiveCreditPayment(QWidget *context, CustomerService &service,
                                                          Customer customer,
                                                          std::optional<QString> saleEventId, bool settle,
                                                          const CurrencyCatalog &currencies);
