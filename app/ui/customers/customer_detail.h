#pragma once

#include "domain/customers/customer.h"
#include "domain/customers/customer_credit.h"
#include "domain/customers/customer_statement.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class CurrencyCatalog;

// What the customer's detail does when tapped; the screen decides how.
struct CustomerDetailActions
{
    std::function<void()> edit{};
    // A payment: for one ticket (its sale event id), on account (none), or settling the balance.
    std::function<void(std::optional<QString> saleEventId, bool settle)> pay{};
    // "Recordar pago": writes to the customer about the balance.
    std::function<void()> remind{};
    // Opens a sale: by event id when known, else by receipt number.
    std::function<void(std::optional<QString> saleEventId, QString receiptNumber)> openSale{};
    // Only in the side sheet.
    std::function<void()> close{};
    // The button that exports the statement; none when the screen offers no export.
    std::function<QWidget *()> statementExport{};
};

// What a customer owes, on which credit tickets, and every charge, payment and refund.
class CustomerDetail final : public QWidget
{
    Q_OBJECT

public:
    CustomerDetail(const Customer &customer, const std::vector<CreditTicket> &tickets,
                   const std::vector<CustomerMovement> &movements, const CurrencyCatalog &currencies,
                   CustomerDetailActions actions, QWidget *parent = nullptr);

private:
    QWidget *buildHead(const Customer &customer);
    QWidget *buildTickets(const std::vector<CreditTicket> &tickets);
    QWidget *buildTicket(const CreditTicket &ticket);
    QWidget *buildMovement(const CustomerMovement &movement, std::size_t index, bool last);

    const CurrencyCatalog &_currencies;
    CustomerDetailActions _actions;
};

// The plus sign of a charge and of "Nuevo cliente".
const QString &customerPlusIcon();
// "TICKETS A CRÉDITO · 2 PENDIENTES": the open tickets counted.
QString creditTicketsCaption(const std::vector<CreditTicket> &tickets);
// The open tickets first, oldest first, then the paid ones.
std::vector<CreditTicket> creditTicketsShown(const std::vector<CreditTicket> &tickets);
