#pragma once

#include "data/customers/customer_repository.h"
#include "data/events/events_types.h"
#include "domain/customers/customer_credit.h"

#include <QString>

#include <functional>
#include <optional>

class AppDatabase;
class ShiftRepository;

// Cash received for a credit payment, handed to the drawer: amount and the payment's event id.
using CreditCashIn = std::function<void(qint64 amount, const QString &ref)>;

// What the customer form hands over; the service trims the texts and leaves empty ones out.
struct CustomerDraft
{
    std::optional<QString> id{}; // none for a new customer
    QString givenNames{};
    QString surnames{};
    QString phone{};
    QString taxId{};
    qint64 creditLimit = 0;
};

// Draws the id of a new customer.
using CustomerIdSource = std::function<QString()>;

struct SettleOutcome
{
    Customer customer;
    bool paid = false;
};

// The customer-credit service of one open register: it owns the register's customer ledger and
// records the payments customers make on their store credit.
class CustomerService final
{
public:
    // Builds and migrates the ledger over the register's database.
    CustomerService(AppDatabase &database, EventRecorder recordEvent, CreditCashIn cashIn,
                    CustomerIdSource newId = {});

    CustomerRepository &repository() { return _repository; }

    // Records one customer.saved (a new customer when the draft has no id, else the stored fields
    // replaced) and applies it; returns the customer read back with its balance.
    Customer save(const CustomerDraft &draft);

    // Records one credit.payment and applies it to the ledger and, for cash, to the open shift's
    // drawer, all in the recording's savepoint. Naming a sale pays that ticket first. Returns the
    // customer read back; throws StateError when the ledger does not know the customer.
    Customer registerPayment(const QString &customerId, qint64 amount, CreditPaymentMethod method,
                             const QString &reference = QString(),
                             const std::optional<QString> &saleEventId = std::nullopt);

    // Pays off the whole balance only while it is still `shownBalance`, the figure the cashier
    // confirmed; when a sale or payment moved it meanwhile nothing is recorded and the customer comes
    // back with the new balance, so the cashier is asked again rather than charged a different sum.
    SettleOutcome settle(const QString &customerId, qint64 shownBalance, CreditPaymentMethod method,
                         const QString &reference = QString());

private:
    CustomerRepository _repository;
    EventRecorder _recordEvent;
    CreditCashIn _cashIn;
    CustomerIdSource _newId;
};

// Posts cash credit payments to the shift open at that moment; with no open shift the cash is
// not journalled.
CreditCashIn openShiftCashIn(ShiftRepository &shifts);
