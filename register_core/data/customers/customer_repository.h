#pragma once

#include "data/customers/customer_ledger_projection.h"
#include "data/customers/customer_types.h"
#include "domain/customers/customer.h"
#include "domain/customers/customer_credit.h"
#include "domain/customers/customer_statement.h"

#include <QString>

#include <optional>
#include <vector>

class AppDatabase;
class Event;

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

// The register's credit customers and their store-credit ledger, projected from events. A
// customer's balance is always computed from the ledger, never stored. Payments recorded without
// a chosen ticket settle the oldest open tickets whenever tickets are read, so a voided ticket
// lets its payments flow to the next ones.
class CustomerRepository final
{
public:
    static constexpr int listCap = 200;

    explicit CustomerRepository(AppDatabase &database);

    // Creates the customer tables when missing; runs before first use.
    void migrate();
    void applyEvent(const Event &event);

    std::vector<Customer> list(int limit, const QString &query = QString());
    std::optional<Customer> findById(const QString &customerId);
    // Oldest first, each with what has been paid on it.
    std::vector<CreditTicket> creditTickets(const QString &customerId);
    std::vector<CreditAllocation> planPayment(const QString &customerId, qint64 amount,
                                              const std::optional<QString> &preferredSaleEventId);
    std::optional<CustomerStatement> statement(const QString &customerId);
    CustomerDebt debt();
    std::vector<Customer> settled();
    // Debtors with a ticket still open that was taken before the cut-off.
    std::vector<Customer> overdue(Timestamp cutOff);
    std::vector<RankedCustomer> ranking();

private:
    std::vector<Customer> customersWhere(const std::string &condition, const std::vector<std::string> &values,
                                         const std::string &order, int limit);
    static Customer customerFrom(SQLite::Statement &row);

    SQLite::Database &_db;
    CustomerLedgerProjection _projection;
};
