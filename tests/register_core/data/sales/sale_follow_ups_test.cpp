/*
 * Checks what follows a recorded sale: stock movements, the customer's credit and the cash
 * journal. One test records a sale at one register, projects its unsent events into a second one
 * and compares the tables of both; only the cash journal must differ, since it belongs to the
 * shift that sold. The other test makes one follow-up fail at a time, retries it and expects it to
 * be written once. Both work on the fixture's cart and registers, whose constructor pulls the
 * catalogue across before any stock is recorded.
 */
#include "data/sales/sale_follow_ups.h"

#include "data/customers/customer_service.h"
#include "data/events/event_projections.h"
#include "data/kits/kit_service.h"
#include "data/sales/sale_recorder.h"
#include "domain/catalog/kit.h"
#include "domain/sale/cart.h"
#include "session/register_groups.h"
#include "support/sale_test_register.h"

#include <gtest/gtest.h>
#include <map>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Gives every value as text so that rows from two databases can be compared whole. A null becomes
// the word NULL, which keeps it apart from an empty text, and a real number keeps its decimal, so
// a quantity of 4 reads as 4.0.
Rows rowsOf(Register &reg, const std::string &sql)
{
    SQLite::Statement query(reg.database().connection(), sql);
    Rows found;
    while (query.executeStep()) {
        std::vector<std::string> row;
        row.reserve(static_cast<std::size_t>(query.getColumnCount()));
        for (int column = 0; column < query.getColumnCount(); ++column) {
            row.push_back(query.getColumn(column).isNull() ? "NULL" : query.getColumn(column).getString());
        }
        found.push_back(std::move(row));
    }
    return found;
}

Payment tender(const char *method, qint64 amount)
{
    Payment payment;
    payment.method = QString::fromLatin1(method);
    payment.amount = amount;
    return payment;
}

// Two registers of one branch selling from the same catalogue: a kit K of two bars and a box, a
// cheese sold by weight and a customer on credit, all recorded at `here` and pulled into `there`,
// and the same stock on both shelves.
struct SaleRoadTest : ::testing::Test
{
    SaleRoadTest()
    {
        // Products start with no stock, so the inbound of 20 below sets the stock's cost by
        // itself: 800 + 100 gives 900 for the bar. The kit gets no stock of its own, because
        // selling it takes its parts.
        bar = here.addProduct(QStringLiteral("p-barra"), QStringLiteral("Barra de cereal"), 1500, 800, 0);
        box = here.addProduct(QStringLiteral("p-caja"), QStringLiteral("Caja de regalo"), 500, 200, 0);
        kit = here.addProduct(QStringLiteral("p-kit"), QStringLiteral("Kit de regalo"), 3000, 0, 0);
        cheese =
            here.addProduct(QStringLiteral("p-queso"), QStringLiteral("Queso fresco"), 16000, 9000, 0, "kg");
        here.reg->kitService().save(Kit{kit.id, {{bar.id, 2}, {box.id, 1}}, true});
        customerId = here.reg->customerService()
                         .save(CustomerDraft{
                             std::nullopt, QStringLiteral("Rosa"), QStringLiteral("Mejía"), {}, {}, 100000})
                         .id;
        pullHereIntoThere();
        for (SaleTestRegister *shop : {&here, &there}) {
            for (const Product *product : {&bar, &box, &cheese}) {
                // Bought above the catalogue cost: the stock's own cost is the one a sale takes.
                shop->reg->stock().record(product->id, InventoryMovementType::inbound, 20,
                                          MovementDetails{.unitCost = product->cost + 100});
            }
        }
        shiftId = here.reg->shifts().open(here.owner.id, here.owner.name, 50000).id;
    }

    // What `here` has not sent yet, through `there`'s table as the pull hands it over.
    void pullHereIntoThere()
    {
        const EventProjections &projections = there.reg->projectionsForPull();
        QStringList pulled;
        for (const Event &event : here.reg->events().unsent()) {
            projections.project(event, EventOrigin::pulled);
            pulled.append(event.id());
        }
        // Marking the events as sent closes the pull: the next call hands over only what was
        // recorded since, so the catalogue pulled in the constructor is not projected twice.
        here.reg->events().markSent(pulled);
    }

    // Two kits, 750 g of cheese, half on the customer's credit and the rest in cash with change.
    SaleToRecord creditAndCashSale()
    {
        // Two kits at 3000 and 0.75 kg at 16000 make 6000 + 12000 = 18000, met by 9000 on credit
        // and 10000 in cash less 1000 change. The lines are added to what the cart already holds,
        // so it must be cleared before a second sale.
        cart.add(kit, 2);
        cart.add(cheese, 0.75);
        cart.setCustomerId(customerId);
        return SaleToRecord{
            &cart, {tender("credit", 9000), tender("cash", 10000)}, 1000, here.owner, shiftId, nullptr, {}};
    }

    // Makes inserts into one table fail inside SQLite, so the recorder meets a real write error.
    // The table name is joined into the SQL because a name cannot be bound as a parameter. The
    // trigger has one fixed name on this connection, so unblock() must run before the next
    // block().
    void block(const char *table)
    {
        here.reg->database().connection().exec("CREATE TEMP TRIGGER blocked BEFORE INSERT ON "
                                               + std::string(table)
                                               + " BEGIN SELECT RAISE(ABORT, 'disco lleno'); END");
    }
    void unblock() { here.reg->database().connection().exec("DROP TRIGGER blocked"); }

    SaleTestRegister here;
    SaleTestRegister there{QStringLiteral("register-2"), QStringLiteral("B")};
    Product bar;
    Product box;
    Product kit;
    Product cheese;
    QString customerId;
    QString shiftId;
    Cart cart;
};

// The event id and time are read too, so a pulled movement must carry those of the sale and not
// those of the pull.
const char *const stockRows = "SELECT product_id, type, quantity, delta, balance, unit_cost, reference, "
                              "user_name, occurred_at, event_id FROM stock_movements "
                              "WHERE type = 'sale' ORDER BY product_id";
const char *const shelfRows = "SELECT product_id, quantity FROM stock ORDER BY product_id";
const char *const appliedRows = "SELECT event_id, type, moves FROM stock_applied_events";
const char *const creditRows[] = {
    "SELECT event_id, customer_id, receipt_number, total, credit, occurred_at FROM customer_purchases",
    "SELECT event_id, customer_id, kind, amount, reference, occurred_at FROM customer_movements",
    "SELECT payment_event_id, sale_event_id, amount FROM credit_allocations",
};

TEST_F(SaleRoadTest, aSaleLeavesTheSameStockAndCreditRungUpHereOrPulledAndItsCashOnlyInItsOwnShift)
{
    // No card settler is passed, as this sale carries no card charge.
    const RecordedSale sale =
        SaleRecorder(saleRecorderStoresOf(*here.reg), nullptr).record(creditAndCashSale());
    ASSERT_TRUE(sale.failures.empty());
    pullHereIntoThere();

    const std::string eventId = sale.event.id().toStdString();
    const std::string at = sale.event.occurredAt().toIso().toStdString();
    // A kit leaves the shelf as its parts: two kits take 2 × 2 = 4 bars and 2 × 1 = 2 boxes, so 16
    // and 18 of 20 remain and no row names p-kit. The cheese goes from 20 to 19.25.
    EXPECT_EQ(
        rowsOf(*here.reg, stockRows),
        (Rows{
            {"p-barra", "sale", "4.0", "-4.0", "16.0", "900", "A-000001", "Lupita Núñez", at, eventId},
            {"p-caja", "sale", "2.0", "-2.0", "18.0", "300", "A-000001", "Lupita Núñez", at, eventId},
            {"p-queso", "sale", "0.75", "-0.75", "19.25", "9100", "A-000001", "Lupita Núñez", at, eventId}}));
    EXPECT_EQ(rowsOf(*there.reg, stockRows), rowsOf(*here.reg, stockRows));
    EXPECT_EQ(rowsOf(*there.reg, shelfRows), rowsOf(*here.reg, shelfRows));
    EXPECT_EQ(rowsOf(*there.reg, appliedRows), rowsOf(*here.reg, appliedRows));

    // Only the credit tender is charged to the customer, 9000 of the 18000.
    EXPECT_EQ(rowsOf(*here.reg, creditRows[1]),
              (Rows{{eventId, customerId.toStdString(), "charge", "9000", "A-000001", at}}));
    for (const char *sql : creditRows) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(rowsOf(*there.reg, sql), rowsOf(*here.reg, sql));
    }

    // Matching on the sale's event id keeps other entries of the shift out; 10000 received less
    // 1000 change gives the 9000.
    const std::string journal = "SELECT shift_id, amount FROM cash_journal WHERE ref = '" + eventId + "'";
    EXPECT_EQ(rowsOf(*here.reg, journal), (Rows{{shiftId.toStdString(), "9000"}}))
        << "the cash kept, less the change";
    EXPECT_TRUE(rowsOf(*there.reg, journal).empty()) << "another register's drawer, another shift";
}

TEST_F(SaleRoadTest, aFollowUpThatFailedHoldsOnceOnTheRetryFromTheLog)
{
    struct Row
    {
        const char *table;
        SaleFollowUpStep step;
        std::string written; // counts what the follow-up wrote for the sale
    };
    const Row rows[] = {
        {"customer_movements", SaleFollowUpStep::customerCredit,
         "SELECT count(*) FROM customer_movements WHERE event_id = '%1'"},
        {"stock_movements", SaleFollowUpStep::stock,
         "SELECT count(*) FROM stock_movements WHERE event_id = '%1'"},
        {"cash_journal", SaleFollowUpStep::cashJournal, "SELECT count(*) FROM cash_journal WHERE ref = '%1'"},
    };
    // A sale writes one credit charge and one cash entry but three stock movements, for bars,
    // boxes and cheese. A higher count after the retries would mean that a follow-up was applied
    // twice.
    const std::map<SaleFollowUpStep, qint64> heldOnce{{SaleFollowUpStep::customerCredit, 1},
                                                      {SaleFollowUpStep::stock, 3},
                                                      {SaleFollowUpStep::cashJournal, 1}};
    SaleRecorder recorder(saleRecorderStoresOf(*here.reg), nullptr);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.table);
        // Recording leaves the cart filled. Without this the second round would total 36000
        // against payments worth 18000 and be refused.
        cart.clear();
        block(row.table);
        const RecordedSale sale = recorder.record(creditAndCashSale());
        // The event id exists only once the sale is recorded, so the count query is completed
        // here.
        const std::string written = QString::fromStdString(row.written).arg(sale.event.id()).toStdString();
        // A single failure shows that the follow-ups whose tables were not blocked went through.
        ASSERT_EQ(sale.failures.size(), 1u);
        EXPECT_EQ(sale.failures.front().step, row.step);
        EXPECT_EQ(here.scalar(written), 0);
        EXPECT_EQ(recorder.retryPending().size(), 1u) << "still failing: still owed";

        unblock();
        // The first call after unblocking writes what was owed; the second must find nothing left
        // to do, and the count below would reveal a double write.
        EXPECT_TRUE(recorder.retryPending().empty());
        EXPECT_TRUE(recorder.retryPending().empty());
        EXPECT_EQ(here.scalar(written), heldOnce.at(row.step));
        EXPECT_EQ(recorder.pendingFollowUps(), 0);
    }
}

} // namespace
