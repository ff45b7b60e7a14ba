/*
 * Drives CustomerService against a test database and checks what a cashier's action leaves behind:
 * the recorded payload, the customer's balance and tickets, and the cash journal of the open
 * shift. Every test starts with Rosa, k1, owing 100 on each of two tickets, A-1 being the older. A
 * payment is recorded as an event, the repository applies it to the tickets, and the
 * openShiftCashIn hook posts it to the drawer if it is cash and a shift is open.
 */
#include "data/customers/customer_service.h"

#include "data/shifts/shift_repository.h"
#include "domain/base/errors.h"
#include "support/test_register_database.h"

#include <gtest/gtest.h>

namespace {

class CreditPayments : public ::testing::Test
{
protected:
    CreditPayments()
    {
        save("k1", "Rosa");
        first = creditSale("A-1", 100);
        second = creditSale("A-2", 100);
    }

    void save(const char *id, const char *name)
    {
        registerDb.record(EventType::customerSaved, Json{{"customerId", id}, {"name", name}},
                          [&](const Event &event) { service.repository().applyEvent(event); });
    }

    QString creditSale(const char *receipt, qint64 amount)
    {
        // Keeps the tickets a minute apart, so which one is older is never in doubt.
        registerDb.clock.advanceSeconds(60);
        const Json payload{{"customerId", "k1"},
                           {"receiptNumber", receipt},
                           {"total", amount},
                           {"payments", Json::array({Json{{"method", "credit"}, {"amount", amount}}})}};
        return registerDb
            .record(EventType::saleRecorded, payload,
                    [&](const Event &event) { service.repository().applyEvent(event); })
            .id();
    }

    // Needs at least one event in the log, which the customer and the sales recorded by the
    // constructor provide.
    Json lastPayload()
    {
        SQLite::Statement query(registerDb.db(), "SELECT payload FROM events ORDER BY sequence DESC LIMIT 1");
        query.executeStep();
        return Json::parse(query.getColumn(0).getString());
    }

    std::optional<QString> lastEventId()
    {
        SQLite::Statement query(registerDb.db(), "SELECT id FROM events ORDER BY sequence DESC LIMIT 1");
        return query.executeStep() ? std::optional(QString::fromStdString(query.getColumn(0).getString()))
                                   : std::nullopt;
    }

    TestRegisterDatabase registerDb;
    ShiftRepository shifts{registerDb.database, registerDb.clock, registerDb.ids};
    // Must stay below registerDb and shifts: the cash hook is made from shifts, and the lambda
    // draws ids from registerDb.
    CustomerService service{registerDb.database, registerDb.recorder(), openShiftCashIn(shifts),
                            [this] { return registerDb.ids.next(); }};
    QString first;
    QString second;
};

} // namespace

TEST_F(CreditPayments, aPaymentOnAccountCarriesNoPlanAndSettlesTheOldestTicket)
{
    const Customer rosa = service.registerPayment(QStringLiteral("k1"), 150, CreditPaymentMethod::card);

    EXPECT_EQ(rosa.balance, 50);
    // The event holds no allocations. The split of 150 into 100 and 50 is worked out when the
    // event is applied.
    EXPECT_EQ(lastPayload(), Json::parse(R"({"customerId":"k1","amount":150,"method":"card"})"));
    const std::vector<CreditTicket> tickets = service.repository().creditTickets(QStringLiteral("k1"));
    EXPECT_EQ(tickets[0].paid, 100);
    EXPECT_EQ(tickets[1].paid, 50);
}

TEST_F(CreditPayments, aPaymentForATicketPaysItFirstThenTheOthers)
{
    service.registerPayment(QStringLiteral("k1"), 150, CreditPaymentMethod::transfer,
                            QStringLiteral("SPEI 42"), second);

    // With a ticket chosen, the plan is written into the event: A-2 first with its full 100, then
    // the remaining 50 for A-1.
    const Json expected{
        {"customerId", "k1"},
        {"amount", 150},
        {"method", "transfer"},
        {"reference", "SPEI 42"},
        {"allocations", Json::array({Json{{"saleEventId", second.toStdString()}, {"amount", 100}},
                                     Json{{"saleEventId", first.toStdString()}, {"amount", 50}}})}};
    EXPECT_EQ(lastPayload(), expected);
    EXPECT_EQ(service.repository().creditTickets(QStringLiteral("k1"))[1].paid, 100);
}

TEST_F(CreditPayments, beyondAllOpenTicketsThePaymentStaysUnallocated)
{
    service.registerPayment(QStringLiteral("k1"), 500, CreditPaymentMethod::card, QString(), first);

    // Only 200 is open, so the plan covers 200 of the 500. The other 300 still lowers the balance,
    // to 200 - 500 = -300.
    const Json allocations = lastPayload().at("allocations");
    ASSERT_EQ(allocations.size(), 2U);
    EXPECT_EQ(allocations[0].at("amount").get<qint64>() + allocations[1].at("amount").get<qint64>(), 200);
    EXPECT_EQ(service.repository().findById(QStringLiteral("k1"))->balance, -300);
}

TEST_F(CreditPayments, onlyCashReachesTheOpenShiftsDrawer)
{
    const Shift shift = shifts.open(QStringLiteral("c1"), QStringLiteral("Ana"), 1000);
    service.registerPayment(QStringLiteral("k1"), 80, CreditPaymentMethod::card);
    service.registerPayment(QStringLiteral("k1"), 70, CreditPaymentMethod::cash);

    const std::vector<JournalEntry> journal = shifts.journal(shift.id);
    // The first entry comes from opening the shift and the second is the 70 in cash. The card
    // payment adds none.
    ASSERT_EQ(journal.size(), 2U);
    EXPECT_EQ(journal[1].kind, QStringLiteral("credit_payment"));
    EXPECT_EQ(journal[1].amount, 70);
    // The entry carries the id of the payment event, which ties the cash in the drawer to the log.
    EXPECT_EQ(journal[1].ref, lastEventId());
    // A later reconcile finds the payment already posted.
    EXPECT_EQ(shifts.reconcile(shift.id, QStringLiteral("MXN")), 0);
}

TEST_F(CreditPayments, withoutAnOpenShiftCashIsRecordedButNotJournalled)
{
    // The debt still falls from 200 to 130; a missing shift does not block the payment.
    const Customer rosa = service.registerPayment(QStringLiteral("k1"), 70, CreditPaymentMethod::cash);

    EXPECT_EQ(rosa.balance, 130);
    EXPECT_EQ(registerDb.scalar("SELECT count(*) FROM cash_journal"), 0);
}

TEST_F(CreditPayments, aFailedRecordingAppliesAndPostsNothing)
{
    const Shift shift = shifts.open(QStringLiteral("c1"), QStringLiteral("Ana"), 0);
    // Shares the fixture's database, but its recorder throws without calling the projection. The
    // balance must stay at 200, and the shift, opened with 0, would show any cash posted by
    // mistake.
    CustomerService failing(
        registerDb.database,
        [](EventType, const Json &, const EventProjection &) -> Event {
            throw StateError(QStringLiteral("sin espacio"));
        },
        openShiftCashIn(shifts));

    EXPECT_THROW(failing.registerPayment(QStringLiteral("k1"), 70, CreditPaymentMethod::cash), StateError);
    EXPECT_EQ(failing.repository().findById(QStringLiteral("k1"))->balance, 200);
    EXPECT_EQ(shifts.balance(shift.id), 0);
}

// The customer is looked up only after the event is stored, so the exception does not mean that
// nothing was recorded. Calling again would add another payment.
TEST_F(CreditPayments, aPaymentForAnUnknownCustomerIsRecordedThenReported)
{
    EXPECT_THROW(service.registerPayment(QStringLiteral("nobody"), 70, CreditPaymentMethod::card),
                 StateError);
    EXPECT_EQ(lastPayload().at("customerId"), "nobody");
}

TEST_F(CreditPayments, settlingPaysOnlyTheBalanceTheCashierSaw)
{
    // The dialog showed 200, but A-3 raises the debt to 250 before the cashier confirms. The
    // amounts differ, so settle pays nothing and returns the customer with the current 250 to show
    // again.
    const SettleOutcome stale = [&] {
        const qint64 shown = service.repository().findById(QStringLiteral("k1"))->balance;
        creditSale("A-3", 50); // synced in while the dialog was open
        return service.settle(QStringLiteral("k1"), shown, CreditPaymentMethod::cash);
    }();
    EXPECT_FALSE(stale.paid);
    EXPECT_EQ(stale.customer.balance, 250);
    EXPECT_EQ(service.repository().findById(QStringLiteral("k1"))->balance, 250) << "nothing was paid";

    const SettleOutcome settled =
        service.settle(QStringLiteral("k1"), 250, CreditPaymentMethod::card, QStringLiteral("Aut. 1"));
    EXPECT_TRUE(settled.paid);
    EXPECT_EQ(settled.customer.balance, 0);
    EXPECT_EQ(lastPayload()["amount"], 250);
    // An unknown customer is an error, not an outcome with paid set to false.
    EXPECT_THROW(service.settle(QStringLiteral("nadie"), 0, CreditPaymentMethod::cash), StateError);
}

TEST_F(CreditPayments, savingACustomerTrimsItsPartsLeavesBlanksOutAndKeepsTheBalance)
{
    // No id is given, so the service makes one. The name is joined from the trimmed parts, and the
    // blank tax id is left out of the payload.
    const Customer made = service.save({.givenNames = QStringLiteral("  Ana María "),
                                        .surnames = QStringLiteral(" Paz "),
                                        .phone = QStringLiteral(" 55 1234 5678 "),
                                        .taxId = QStringLiteral("   "),
                                        .creditLimit = 725});
    EXPECT_EQ(made.id.size(), 26);
    EXPECT_EQ(made.name, QStringLiteral("Ana María Paz"));
    EXPECT_EQ(lastPayload(),
              Json::parse(R"({"customerId":")" + made.id.toStdString()
                          + R"(","name":"Ana María Paz","givenNames":"Ana María","surnames":"Paz",)"
                            R"("phone":"55 1234 5678","creditLimit":725})"));

    // Editing Rosa, who owes two tickets, replaces her fields and clears the phone, never her balance.
    const Customer rosa = service.save({.id = QStringLiteral("k1"),
                                        .givenNames = QStringLiteral("Rosa"),
                                        .surnames = QStringLiteral("Luna"),
                                        .creditLimit = 50000});
    EXPECT_EQ(rosa.name, QStringLiteral("Rosa Luna"));
    // The balance comes from the sales and payments, not from the saved fields, so an edit cannot
    // alter it.
    EXPECT_EQ(rosa.balance, 200);
    EXPECT_EQ(rosa.creditLimit, 50000);
    EXPECT_FALSE(rosa.phone.has_value() && !rosa.phone->isEmpty());
    // Ana and Rosa: saving under an existing id changed that customer and added no third.
    EXPECT_EQ(service.repository().list(10).size(), 2U);
}
