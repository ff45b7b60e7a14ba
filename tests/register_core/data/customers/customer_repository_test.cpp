/*
 * Feeds customer, sale, payment, refund and void events to CustomerRepository and checks what it
 * derives from them: balances, credit tickets, payment plans, statements, debtor lists and
 * searches. Most events go through apply, which moves the clock on, records the event and hands it
 * to applyEvent, so a later event is also a newer one. A positive balance is what the customer
 * owes and a negative one is credit in their favour. Results are read back through the repository
 * or, where the rows themselves matter, with raw SQL.
 */
#include "data/customers/customer_repository.h"

#include "domain/base/errors.h"
#include "domain/events/event.h"
#include "support/test_register_database.h"

#include <gtest/gtest.h>

namespace {

// The part of a credit ticket the tests compare. Ids and dates are left out, so expected tickets
// can be written as plain literals such as {"A-2", 100, 50}.
struct Paid
{
    std::string receipt;
    qint64 amount;
    qint64 paid;

    bool operator==(const Paid &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Paid. A
// failed comparison then prints "A-2 100/50".
void PrintTo(const Paid &ticket, std::ostream *out)
{
    *out << ticket.receipt << " " << ticket.amount << "/" << ticket.paid;
}

class CustomerLedger : public ::testing::Test
{
protected:
    CustomerLedger() { customers.migrate(); }

    // Records the event in this register's log and applies it, as the recording code does.
    Event apply(EventType type, const Json &payload)
    {
        // A minute between events gives each its own time. Settling the oldest ticket first, the
        // order of statements and the overdue cut-off all depend on that.
        registerDb.clock.advanceSeconds(60);
        // The projection runs inside the recording, so an event it refuses with an exception does
        // not stay in the log either.
        return registerDb.record(type, payload, [&](const Event &event) { customers.applyEvent(event); });
    }

    Event save(const char *id, const char *name, const Json &extra = Json::object())
    {
        Json payload{{"customerId", id}, {"name", name}};
        // Merged last, so a key in extra adds to the basic payload or replaces a value already
        // there.
        payload.update(extra);
        return apply(EventType::customerSaved, payload);
    }

    Event creditSale(const char *customerId, const char *receipt, qint64 credit, qint64 cash = 0)
    {
        // Only the credit part is owed. With credit 1000 and cash 200 the total is 1200, but the
        // balance rises by 1000.
        Json payments = Json::array({Json{{"method", "credit"}, {"amount", credit}}});
        if (cash > 0) {
            payments.push_back(Json{{"method", "cash"}, {"amount", cash}});
        }
        return apply(EventType::saleRecorded, Json{{"customerId", customerId},
                                                   {"receiptNumber", receipt},
                                                   {"total", credit + cash},
                                                   {"payments", payments}});
    }

    Event payment(const char *customerId, qint64 amount, const Json &allocations = Json())
    {
        Json payload{{"customerId", customerId}, {"amount", amount}, {"method", "cash"}};
        // Without a plan the key is left out altogether, not sent as null. That makes it a payment
        // on account, which the repository spreads over the tickets by age.
        if (!allocations.is_null()) {
            payload["allocations"] = allocations;
        }
        return apply(EventType::creditPayment, payload);
    }

    // Keeps the repository's order, oldest ticket first, and includes tickets that are fully paid,
    // so a comparison checks both order and amounts.
    std::vector<Paid> tickets(const char *customerId)
    {
        std::vector<Paid> result;
        for (const CreditTicket &ticket : customers.creditTickets(QString::fromUtf8(customerId))) {
            result.push_back({ticket.receiptNumber.toStdString(), ticket.amount, ticket.paid});
        }
        return result;
    }

    qint64 balanceOf(const char *customerId)
    {
        // An unknown id gives the balance of an empty Customer instead of failing, so this alone
        // does not prove that the customer exists.
        return customers.findById(QString::fromUtf8(customerId)).value_or(Customer{}).balance;
    }

    // Every ledger row, to compare the tables before and after an event is applied again.
    std::string ledgerDump()
    {
        std::string dump;
        for (const char *table :
             {"customers", "customer_movements", "customer_purchases", "credit_allocations"}) {
            // The fixed sort keeps the dump independent of the order in which rows were written.
            // Four empty tables give an empty string.
            SQLite::Statement query(registerDb.db(),
                                    std::string("SELECT * FROM ") + table + " ORDER BY 1, 2");
            while (query.executeStep()) {
                for (int column = 0; column < query.getColumnCount(); ++column) {
                    dump += query.getColumn(column).getString() + "|";
                }
                dump += "\n";
            }
        }
        return dump;
    }

    TestRegisterDatabase registerDb;
    // Built from registerDb, so it must be declared after it.
    CustomerRepository customers{registerDb.database};
};

} // namespace

// The first two sales leave nothing behind: one has no customer, although it is on credit, and the
// other has a blank id. The third is paid in cash, so it counts as a purchase with no credit and
// makes no movement.
TEST_F(CustomerLedger, projectsOnlySalesMadeToACustomer)
{
    save("k1", "Rosa");
    apply(EventType::saleRecorded,
          Json{{"total", 500}, {"payments", Json::array({Json{{"method", "credit"}, {"amount", 500}}})}});
    apply(EventType::saleRecorded, Json{{"customerId", "  "}, {"total", 500}});
    apply(EventType::saleRecorded,
          Json{{"customerId", "k1"},
               {"total", 800},
               {"payments", Json::array({Json{{"method", "cash"}, {"amount", 800}}})}});

    EXPECT_EQ(registerDb.scalar("SELECT count(*) FROM customer_purchases"), 1);
    EXPECT_EQ(registerDb.scalar("SELECT credit FROM customer_purchases"), 0);
    EXPECT_EQ(registerDb.scalar("SELECT total FROM customer_purchases"), 800);
    EXPECT_EQ(registerDb.scalar("SELECT count(*) FROM customer_movements"), 0);
    EXPECT_EQ(balanceOf("k1"), 0);
}

TEST_F(CustomerLedger, applyingAnEventAgainChangesNothing)
{
    save("k1", "Rosa");
    const Event sale = creditSale("k1", "A-1", 1000, 200);
    const Event pay =
        payment("k1", 300, Json::array({Json{{"saleEventId", sale.id().toStdString()}, {"amount", 300}}}));
    const Event refund =
        apply(EventType::saleRefunded, Json{{"saleEventId", sale.id().toStdString()}, {"creditAmount", 100}});
    const std::string before = ledgerDump();

    // The sale is applied again when its payment and refund are already in, so a projection that
    // rebuilt the ticket from the sale alone would lose them. Comparing after each event lets the
    // trace name the one that changed something.
    for (const Event &event : {sale, pay, refund}) {
        SCOPED_TRACE(eventTypeKey(event.type()).toStdString());
        customers.applyEvent(event);
        EXPECT_EQ(ledgerDump(), before);
    }
    // The 200 paid in cash never enters the balance, which ends at 600.
    EXPECT_EQ(balanceOf("k1"), 1000 - 300 - 100);
}

TEST_F(CustomerLedger, aPaymentWithoutAllocationsSettlesTheOldestTicketsFirst)
{
    save("k1", "Rosa");
    creditSale("k1", "A-1", 100);
    creditSale("k1", "A-2", 100);
    // Of the 150, the older A-1 takes its full 100 and A-2 the remaining 50, which leaves 50 of
    // the 200 owed.
    payment("k1", 150);

    EXPECT_EQ(tickets("k1"), (std::vector<Paid>{{"A-1", 100, 100}, {"A-2", 100, 50}}));
    EXPECT_EQ(balanceOf("k1"), 50);
}

TEST_F(CustomerLedger, voidingASaleMovesItsPaymentsToTheNextTicket)
{
    struct Row
    {
        const char *name;
        bool allocated;
    };
    const Row rows[] = {{"payment on account", false}, {"payment for the voided ticket", true}};
    int customer = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own customer, k1 and then k2, because both share one database and the
        // tickets of the first would disturb the second.
        const std::string id = "k" + std::to_string(++customer);
        save(id.c_str(), "Rosa");
        const Event first = creditSale(id.c_str(), "A-1", 100);
        creditSale(id.c_str(), "A-2", 100);
        payment(id.c_str(), 100,
                row.allocated
                    ? Json::array({Json{{"saleEventId", first.id().toStdString()}, {"amount", 100}}})
                    : Json());
        // Both rows must reach the same state here, with the whole 100 on A-1, or the void below
        // would prove nothing.
        ASSERT_EQ(tickets(id.c_str()), (std::vector<Paid>{{"A-1", 100, 100}, {"A-2", 100, 0}}));

        // The void takes away the charge of A-1 but not the payment. The freed 100 goes to A-2
        // even when the payment had named A-1, so the balance is 200 - 100 - 100 = 0.
        apply(EventType::saleVoided, Json{{"saleEventId", first.id().toStdString()}});

        EXPECT_EQ(tickets(id.c_str()), (std::vector<Paid>{{"A-2", 100, 100}}));
        EXPECT_EQ(balanceOf(id.c_str()), 0);
    }
}

TEST_F(CustomerLedger, aVoidRemovesTheSaleItsRefundsAndItsAllocations)
{
    save("k1", "Rosa");
    const Event sale = creditSale("k1", "A-1", 1000);
    payment("k1", 200, Json::array({Json{{"saleEventId", sale.id().toStdString()}, {"amount", 200}}}));
    apply(EventType::saleRefunded, Json{{"saleEventId", sale.id().toStdString()}, {"creditAmount", 300}});

    // Before the void the customer owes 1000 - 200 - 300 = 500. The void removes the charge and
    // its refund together, but the payment stays, so the 200 received becomes credit in the
    // customer's favour.
    apply(EventType::saleVoided, Json{{"saleEventId", sale.id().toStdString()}});

    EXPECT_EQ(registerDb.scalar("SELECT count(*) FROM customer_purchases"), 0);
    EXPECT_EQ(registerDb.scalar("SELECT count(*) FROM credit_allocations"), 0);
    EXPECT_EQ(registerDb.scalar("SELECT count(*) FROM customer_movements WHERE kind <> 'payment'"), 0);
    EXPECT_EQ(balanceOf("k1"), -200);
    EXPECT_TRUE(tickets("k1").empty());
}

TEST_F(CustomerLedger, refundsNeverGiveBackMoreThanWasCharged)
{
    save("k1", "Rosa");
    const Event sale = creditSale("k1", "A-1", 1000);
    const std::string saleId = sale.id().toStdString();
    struct Row
    {
        const char *name;
        Json creditAmount;
        qint64 balance;
    };
    // The rows build on each other and must keep this order. 1000 - 400 leaves 600, the refund of
    // 900 is cut to those 600, and the last two find nothing to give back.
    const Row rows[] = {
        {"a first refund", 400, 600},
        {"cut to what is left of the charge", 900, 0},
        {"nothing left to refund", 100, 0},
        {"no credit amount", Json(), 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Json payload{{"saleEventId", saleId}};
        // A null stands for a refund that carries no credit amount, so the key is left out.
        if (!row.creditAmount.is_null()) {
            payload["creditAmount"] = row.creditAmount;
        }
        apply(EventType::saleRefunded, payload);
        EXPECT_EQ(balanceOf("k1"), row.balance);
    }
    // A refund that gives nothing back leaves no movement, not one of zero: four events make two
    // rows, 400 and 600.
    EXPECT_EQ(registerDb.scalar("SELECT count(*) FROM customer_movements WHERE kind = 'refund'"), 2);
    EXPECT_EQ(registerDb.scalar("SELECT sum(amount) FROM customer_movements WHERE kind = 'refund'"), 1000);
}

TEST_F(CustomerLedger, aRefundAfterTheTicketWasPaidLeavesTheCustomerInCredit)
{
    save("k1", "Rosa");
    const Event sale = creditSale("k1", "A-1", 1000);
    payment("k1", 1000);
    apply(EventType::saleRefunded, Json{{"saleEventId", sale.id().toStdString()}, {"creditAmount", 250}});
    // This sale is not in the ledger, so its refund is passed over without an error and no
    // customer's balance moves. Only the first 250 counts: 1000 - 1000 - 250 = -250.
    apply(EventType::saleRefunded, Json{{"saleEventId", "a-cash-sale"}, {"creditAmount", 250}});

    EXPECT_EQ(balanceOf("k1"), -250);
}

TEST_F(CustomerLedger, plansAPaymentWithTheChosenTicketFirst)
{
    save("k1", "Rosa");
    const QString first = creditSale("k1", "A-1", 100).id();
    const QString second = creditSale("k1", "A-2", 100).id();
    const QString settled = creditSale("k1", "A-3", 50).id();
    // The plan has to name A-3. On account, the 50 would go to A-1, the oldest, and no ticket
    // would be settled.
    payment("k1", 50, Json::array({Json{{"saleEventId", settled.toStdString()}, {"amount", 50}}}));

    struct Row
    {
        const char *name;
        std::optional<QString> preferred;
        std::vector<CreditAllocation> expected;
    };
    // For 150, the chosen second ticket takes its 100 and the remaining 50 goes to the first. A
    // choice that is settled, not among the customer's tickets or absent is ignored, and the plan
    // goes by age.
    const Row rows[] = {
        {"second by age", second, {{second, 100}, {first, 50}}},
        {"already first", first, {{first, 100}, {second, 50}}},
        {"settled", settled, {{first, 100}, {second, 50}}},
        {"not the customer's", QStringLiteral("elsewhere"), {{first, 100}, {second, 50}}},
        {"none", std::nullopt, {{first, 100}, {second, 50}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Every row expects the same open tickets, so planning must leave the ledger as it was.
        EXPECT_EQ(customers.planPayment(QStringLiteral("k1"), 150, row.preferred), row.expected);
    }
}

TEST_F(CustomerLedger, keepsTheNewestCustomerRecord)
{
    // The phone is stored trimmed, and a tax id of blanks only reads back as none.
    const Event first = save("k1", "Rosa", Json{{"phone", " 555 "}, {"creditLimit", 5000}, {"taxId", "  "}});
    const Customer stored = *customers.findById(QStringLiteral("k1"));
    EXPECT_EQ(stored.phone, QStringLiteral("555"));
    EXPECT_FALSE(stored.taxId);
    EXPECT_EQ(stored.creditLimit, 5000);

    // Built by hand because the test needs to choose the time and source of the event, which apply
    // leaves to the recording. The id carries both, so no two variants count as the same event.
    const auto variant = [&](qint64 secondsLater, const char *source, const char *name) {
        return Event(QStringLiteral("e-%1-%2").arg(secondsLater).arg(QString::fromLatin1(source)),
                     EventType::customerSaved, QStringLiteral("o"), QStringLiteral("b"), QStringLiteral("r"),
                     QStringLiteral("u"), QString::fromLatin1(source), 1,
                     first.occurredAt().plusSeconds(secondsLater),
                     Json{{"customerId", "k1"}, {"name", name}});
    };
    struct Row
    {
        const char *name;
        Event event;
        const char *expectedName;
    };
    // Each row meets the record the rows before it left. An older event loses; at the same instant
    // "register" does not replace the name but "cloud" does; one second later wins from a register
    // too.
    const Row rows[] = {
        {"older", variant(-1, "cloud", "Antes"), "Rosa"},
        {"same instant from a register", variant(0, "register", "Igual"), "Rosa"},
        {"same instant from the server", variant(0, "cloud", "Servidor"), "Servidor"},
        {"newer", variant(1, "register", "Después"), "Después"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        customers.applyEvent(row.event);
        EXPECT_EQ(customers.findById(QStringLiteral("k1"))->name, QString::fromUtf8(row.expectedName));
    }
    // A newer event replaces the whole record. The winning payloads carry no phone, so the 555
    // saved first is gone.
    EXPECT_FALSE(customers.findById(QStringLiteral("k1"))->phone);
}

TEST_F(CustomerLedger, refusesCustomerEventsWithoutTheirRequiredTexts)
{
    struct Row
    {
        const char *name;
        EventType type;
        const char *payload;
    };
    const Row rows[] = {
        {"customer without id", EventType::customerSaved, R"({"name":"Rosa"})"},
        {"customer with a numeric name", EventType::customerSaved, R"({"customerId":"k1","name":7})"},
        {"payment without customer", EventType::creditPayment, R"({"amount":100})"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(apply(row.type, Json::parse(row.payload)), TypeError);
    }
    // The row with a numeric name has a usable id, yet it leaves nothing: the ledger stays empty
    // and, as the recording fails with it, so does the log.
    EXPECT_EQ(ledgerDump(), "");
    EXPECT_EQ(registerDb.scalar("SELECT count(*) FROM events"), 0);
}

TEST_F(CustomerLedger, aPaymentWithoutMethodIsCash)
{
    save("k1", "Rosa");
    // The statement shows the payment method as the movement's reference. With no method that is
    // "cash", and the payload's own "reference" text does not appear.
    apply(EventType::creditPayment, Json{{"customerId", "k1"}, {"amount", 100}, {"reference", "ignored"}});

    const CustomerStatement statement = *customers.statement(QStringLiteral("k1"));
    ASSERT_EQ(statement.movements.size(), 1U);
    EXPECT_EQ(statement.movements[0].kind, CustomerMovementKind::payment);
    EXPECT_EQ(statement.movements[0].reference, QStringLiteral("cash"));
}

TEST_F(CustomerLedger, aStatementListsMovementsNewestFirstWithChargesAndPaymentsTotalled)
{
    save("k1", "Rosa");
    const Event sale = creditSale("k1", "A-1", 1000);
    payment("k1", 300);
    // A refund lowers the balance without counting as a payment or reducing the total charged:
    // 1000 charged and 300 paid leave 500 owed, because 200 was refunded.
    apply(EventType::saleRefunded, Json{{"saleEventId", sale.id().toStdString()}, {"creditAmount", 200}});

    const CustomerStatement statement = *customers.statement(QStringLiteral("k1"));
    ASSERT_EQ(statement.movements.size(), 3U);
    EXPECT_EQ(statement.movements[0].kind, CustomerMovementKind::refund);
    // The payload names the sale only by event id; the receipt number shown here comes from the
    // sale itself.
    EXPECT_EQ(statement.movements[0].reference, QStringLiteral("A-1"));
    EXPECT_EQ(statement.movements[1].kind, CustomerMovementKind::payment);
    EXPECT_EQ(statement.movements[2].kind, CustomerMovementKind::charge);
    EXPECT_EQ(statement.totalCharged, 1000);
    EXPECT_EQ(statement.totalPaid, 300);
    EXPECT_EQ(statement.customer.balance, 500);
    EXPECT_FALSE(customers.statement(QStringLiteral("nobody")));
}

TEST_F(CustomerLedger, sortsCustomersIntoDebtorsAndSettled)
{
    save("k1", "Beto");
    save("k2", "Ana");
    save("k3", "Carla");
    save("k4", "Dora");
    creditSale("k1", "A-1", 300);
    creditSale("k2", "A-2", 700);
    creditSale("k3", "A-3", 300);
    payment("k3", 300);
    // A sale on credit to an id that has no customer record. It counts in the overall debt but
    // cannot be listed by name.
    creditSale("ghost", "A-4", 100);

    const CustomerDebt debt = customers.debt();
    // Ana 700, Beto 300 and the unrecorded customer's 100 make three debtors and 1100. Carla has
    // paid hers and Dora never bought.
    EXPECT_EQ(debt.customers, 3);
    EXPECT_EQ(debt.total, 1100);
    std::vector<std::pair<QString, qint64>> ranked;
    // Largest debt first, and only customers with a record, so two of the three debtors appear.
    for (const RankedCustomer &entry : customers.ranking()) {
        ranked.emplace_back(entry.customer.name, entry.value);
    }
    EXPECT_EQ(ranked, (std::vector<std::pair<QString, qint64>>{{QStringLiteral("Ana"), 700},
                                                               {QStringLiteral("Beto"), 300}}));
    std::vector<QString> settled;
    // Settled means owing nothing, whether the debt was paid, as Carla's was, or never existed, as
    // with Dora.
    for (const Customer &customer : customers.settled()) {
        settled.push_back(customer.name);
    }
    EXPECT_EQ(settled, (std::vector<QString>{QStringLiteral("Carla"), QStringLiteral("Dora")}));
}

TEST_F(CustomerLedger, overdueNeedsAnOpenTicketOlderThanTheCutOff)
{
    save("k1", "Ana");
    save("k2", "Beto");
    save("k3", "Carla");
    creditSale("k1", "A-1", 500);
    creditSale("k2", "A-2", 300);
    const Event recent = creditSale("k3", "A-3", 900);
    // Paid before A-4 exists, so the 300 can only settle A-2.
    payment("k2", 300);
    // Leaves Beto owing 100 on a ticket newer than the cut-off, so owing money is not enough to be
    // listed.
    creditSale("k2", "A-4", 100);

    std::vector<QString> late;
    for (const Customer &customer : customers.overdue(recent.occurredAt())) {
        late.push_back(customer.name);
    }
    // Carla's only ticket is exactly at the cut-off; Beto's old ticket is paid.
    EXPECT_EQ(late, (std::vector<QString>{QStringLiteral("Ana")}));
}

TEST_F(CustomerLedger, findsCustomersByFoldedNameOrPhone)
{
    save("k1", "José Núñez", Json{{"phone", "55 1234"}});
    save("k2", "Ana 50%");
    save("k3", "Beto", Json{{"phone", "811 000"}});

    struct Row
    {
        const char *name;
        const char *query;
        int limit;
        std::vector<QString> expected;
    };
    // A blank query lists everyone by name, and the limit then keeps the first ones. Were "%" a
    // wildcard, "0%" would match any text with a 0 and bring in Beto by his phone 811 000; "_"
    // would match everybody.
    const Row rows[] = {
        {"everyone by name",
         "",
         10,
         {QStringLiteral("Ana 50%"), QStringLiteral("Beto"), QString::fromUtf8("José Núñez")}},
        {"capped", " ", 2, {QStringLiteral("Ana 50%"), QStringLiteral("Beto")}},
        {"accents folded", "  NUNEZ ", 10, {QString::fromUtf8("José Núñez")}},
        {"by phone", "1234", 10, {QString::fromUtf8("José Núñez")}},
        {"a percent sign is literal", "0%", 10, {QStringLiteral("Ana 50%")}},
        {"an underscore is literal", "_", 10, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<QString> names;
        for (const Customer &customer : customers.list(row.limit, QString::fromUtf8(row.query))) {
            names.push_back(customer.name);
        }
        EXPECT_EQ(names, row.expected);
    }
}

// Stands outside the fixture, whose constructor migrates at once. The old table has to be in place
// before the first migration.
TEST(CustomerLedgerSchema, addsTheNamePartsToAnOlderCustomersTable)
{
    TestRegisterDatabase registerDb;
    registerDb.db().exec(
        "CREATE TABLE customers (id TEXT PRIMARY KEY, name TEXT NOT NULL, normalized_name TEXT NOT "
        "NULL, phone TEXT, tax_id TEXT, credit_limit INTEGER NOT NULL DEFAULT 0, updated_at TEXT NOT "
        "NULL, source TEXT NOT NULL DEFAULT 'register')");
    registerDb.db().exec(
        "INSERT INTO customers (id, name, normalized_name, updated_at) VALUES ('k1', 'Rosa', 'rosa', "
        "'2024-01-01T00:00:00.000Z')");
    CustomerRepository customers(registerDb.database);
    customers.migrate();
    // SQLite refuses to add a column that is already there, so the second run must notice the two
    // columns and leave them alone.
    customers.migrate();

    const Customer rosa = *customers.findById(QStringLiteral("k1"));
    EXPECT_EQ(rosa.name, QStringLiteral("Rosa"));
    // The migration does not split the old full name; the new parts stay empty until the customer
    // is saved with them.
    EXPECT_FALSE(rosa.givenNames);
    EXPECT_EQ(registerDb.scalar("SELECT count(*) FROM pragma_table_info('customers') WHERE name IN "
                                "('given_names', 'surnames')"),
              2);
}
