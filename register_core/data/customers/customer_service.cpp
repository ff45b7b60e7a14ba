/*
 * Records customer changes and credit payments as events and applies each to the ledger in the
 * callback given to the recorder. save and registerPayment then read the customer back, so the
 * balance they return reflects what was just applied. settle compares balances before handing over
 * to registerPayment, and openShiftCashIn builds the callback through which cash payments reach a
 * shift.
 */
#include "data/customers/customer_service.h"

#include "data/shifts/shift_repository.h"
#include "domain/base/errors.h"
#include "domain/events/credit_payment.h"
#include "domain/events/customer_events.h"
#include "domain/events/event.h"

CustomerService::CustomerService(AppDatabase &database, EventRecorder recordEvent, CreditCashIn cashIn,
                                 CustomerIdSource newId)
    : _repository(database)
    , _recordEvent(std::move(recordEvent))
    , _cashIn(std::move(cashIn))
    , _newId(std::move(newId))
{
    // The tables must exist before any call below reads or writes them.
    _repository.migrate();
}

Customer CustomerService::save(const CustomerDraft &draft)
{
    // The id source may be left empty as long as drafts carry an id.
    Q_ASSERT_X(draft.id || _newId, "CustomerService::save", "a new customer needs an id source");
    Customer customer;
    customer.id = draft.id ? *draft.id : _newId();
    customer.givenNames = draft.givenNames.trimmed();
    customer.surnames = draft.surnames.trimmed();
    // The display name is built from the trimmed parts, both set just above, so reading the
    // optionals is valid.
    customer.name = Customer::displayNameOf(*customer.givenNames, *customer.surnames);
    customer.phone = draft.phone.trimmed();
    customer.taxId = draft.taxId.trimmed();
    customer.creditLimit = draft.creditLimit;
    _recordEvent(EventType::customerSaved, customerSavedPayload(customer),
                 [this](const Event &event) { _repository.applyEvent(event); });
    return _repository.findById(customer.id).value_or(customer);
}

Customer CustomerService::registerPayment(const QString &customerId, qint64 amount,
                                          CreditPaymentMethod method, const QString &reference,
                                          const std::optional<QString> &saleEventId)
{
    // Without a chosen ticket the payment carries no plan: the ledger spreads it oldest first
    // whenever it lists tickets, so a later void moves it on by itself.
    const std::vector<CreditAllocation> plan = saleEventId
                                                   ? _repository.planPayment(customerId, amount, saleEventId)
                                                   : std::vector<CreditAllocation>();
    // The callback captures this call's arguments by reference, so the recorder has to run it
    // before returning.
    _recordEvent(EventType::creditPayment, creditPaymentPayload(customerId, amount, method, reference, plan),
                 [&](const Event &event) {
                     _repository.applyEvent(event);
                     // Other payment methods leave the drawer alone. The event id ties the drawer
                     // entry to its payment.
                     if (method == CreditPaymentMethod::cash && _cashIn) {
                         _cashIn(amount, event.id());
                     }
                 });
    if (std::optional<Customer> customer = _repository.findById(customerId)) {
        return *customer;
    }
    throw StateError(QStringLiteral("No existe el cliente ") + customerId);
}

SettleOutcome CustomerService::settle(const QString &customerId, qint64 shownBalance,
                                      CreditPaymentMethod method, const QString &reference)
{
    std::optional<Customer> current = _repository.findById(customerId);
    if (!current) {
        throw StateError(QStringLiteral("No existe el cliente ") + customerId);
    }
    // If 500 was shown and a sale of 200 has since made it 700, nothing is recorded. The second
    // test stops a matching balance of zero or less from being recorded as a payment.
    if (current->balance != shownBalance || shownBalance < 1) {
        return {*current, false};
    }
    return {registerPayment(customerId, shownBalance, method, reference), true};
}

CreditCashIn openShiftCashIn(ShiftRepository &shifts)
{
    // The repository is captured by reference and must outlive the returned callback. The shift is
    // looked up at each payment, so one callback keeps working as shifts open and close.
    return [&shifts](qint64 amount, const QString &ref) {
        if (const std::optional<Shift> shift = shifts.currentOpen()) {
            shifts.post(shift->id, amount, QString::fromLatin1(JournalKind::creditPayment), ref);
        }
    };
}
