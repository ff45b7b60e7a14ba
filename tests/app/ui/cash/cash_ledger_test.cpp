/*
 * Checks how the rows of a shift's cash ledger are put together from recorded events, cash
 * movements and the shift's opening fund. Each test writes through the fixture's register, moving
 * its clock to give entries their times, then reads the result back with cashLedgerOf, whose rows
 * come newest first. Voided and cancelled entries stay in that list, so a total has to leave them
 * out itself. The last test looks instead at the rule that stops cash sales once the drawer holds
 * too much.
 */
#include "ui/cash/cash_ledger.h"

#include "cash_test_register.h"
#include "data/cash/cash_movement_book.h"
#include "data/settings/business_settings_repository.h"
#include "support/sale_payloads.h"

namespace {

struct CashLedgerTest : CashRegisterFixture
{
    // Built on the same movement store and recorder as the fixture's register, so what the book
    // writes is what the ledger and the shift balance read.
    CashMovementBook book{reg->cashMovements(), reg->recorder()};

    // Records one sale in the open shift and returns its event id, which a later void needs to
    // name it. The clock moves 600 seconds first, so each sale has a time of its own and its place
    // in the ledger is certain.
    QString sale(const char *receipt, Json payments)
    {
        clock.advanceSeconds(600);
        // The product line is fixed at 2500 while the payments vary, 12000 in the first sale for
        // one. The ledger rows expected below follow the payments, one row for each.
        Json payload =
            salePayload(receipt, Json::array({saleLine("p1", "Leche", 1, 2500)}), std::move(payments), 0);
        // Ties the sale to the shift under test, the one whose ledger is read.
        payload["shiftId"] = shift.id.toStdString();
        return reg->record(EventType::saleRecorded, payload).id();
    }
};

} // namespace

TEST_F(CashLedgerTest, aDayOfSalesAddsUpToTheShiftJournal)
{
    sale("A1-000001", Json::array({salePayment("cash", 12000)}));
    sale("A1-000002", Json::array({salePayment("card", 4000), salePayment("cash", 1500)}));
    const QString voided = sale("A1-000003", Json::array({salePayment("cash", 2000)}));
    clock.advanceSeconds(60);
    // The void comes 60 seconds after its sale and names it by event id. It adds no row of its
    // own: the sale keeps its place between tickets 2 and 4 and is only marked.
    reg->record(EventType::saleVoided, Json{{"saleEventId", voided.toStdString()}});
    // Paid with 1000 in USD, worth 17250 in the register's currency. The ledger must show the USD
    // figure, and the peso total must leave the payment out.
    sale("A1-000004",
         Json::array(
             {Json{{"method", "cash"}, {"amount", 17250}, {"currency", "USD"}, {"amountInCurrency", 1000}}}));
    clock.advanceSeconds(60);
    book.record({CashMovementType::deposit, 1000, CashMovementReason::changeFund, QStringLiteral("USD"),
                 std::nullopt},
                shift.id);
    // A deposit that belongs to ticket A1-000004 and names it in its reference. It gets no line in
    // the expected list, where the sale's own row already stands for that ticket.
    book.record({CashMovementType::deposit, 1000, CashMovementReason::serviceSale, QStringLiteral("USD"),
                 QStringLiteral("Venta A1-000004")},
                shift.id);
    clock.advanceSeconds(60);
    const CashMovement drop = book.record({CashMovementType::withdrawal, 10000, CashMovementReason::safeDrop,
                                           QStringLiteral("MXN"), std::nullopt},
                                          shift.id);
    clock.advanceSeconds(60);
    book.record({CashMovementType::withdrawal, 3000, CashMovementReason::storeExpense, QStringLiteral("MXN"),
                 std::nullopt},
                shift.id);
    // The drop is cancelled after the later expense was recorded, yet its row stays below the
    // expense: cancelling does not move a row to the top.
    book.cancel(drop.id);
    // Reconciling the shift must leave the ledger as it is; the expected list has no row for it.
    reg->shifts().reconcile(shift.id, QStringLiteral("MXN"));

    const std::vector<CashLedgerRow> ledger = cashLedgerOf(stores(), shift.id);

    qint64 cash = 0;
    QStringList concepts;
    for (const CashLedgerRow &row : ledger) {
        concepts << row.conceptText + QStringLiteral(" | ") + row.method + QStringLiteral(" | ")
                        + row.currency;
        // Only live cash in pesos counts. That drops the 4000 on card, both USD rows, the voided
        // sale of 2000 and the cancelled drop of 10000, leaving 50000 + 12000 + 1500 - 3000 =
        // 60500, which must equal the shift's own balance.
        if (row.currency == QStringLiteral("MXN") && row.method == QStringLiteral("Efectivo")
            && !row.voided) {
            cash += row.amount;
        }
    }
    EXPECT_EQ(cash, reg->shifts().balance(shift.id)) << concepts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(cash, 50000 + 12000 + 1500 - 3000);
    // The order is checked as well as the texts, and the row indexes used further down rest on it.
    // Ticket 2 was paid in two ways and gives two rows, in the order its payments were sent.
    EXPECT_EQ(concepts, (QStringList{
                            QStringLiteral("Salida · Gasto de la tienda | Efectivo | MXN"),
                            QStringLiteral("Salida · Caja fuerte (fajilla) | Efectivo | MXN"),
                            QStringLiteral("Entrada · Cambio para la caja | Efectivo | USD"),
                            QStringLiteral("Venta · Ticket A1-000004 | Efectivo | USD"),
                            QStringLiteral("Venta · Ticket A1-000003 | Efectivo | MXN"),
                            QStringLiteral("Venta · Ticket A1-000002 | Tarjeta | MXN"),
                            QStringLiteral("Venta · Ticket A1-000002 | Efectivo | MXN"),
                            QStringLiteral("Venta · Ticket A1-000001 | Efectivo | MXN"),
                            QStringLiteral("Apertura · Fondo | Efectivo | MXN"),
                        }));
    EXPECT_TRUE(ledger.at(1).voided) << "the cancelled drop stays listed, struck out";
    EXPECT_TRUE(ledger.at(4).voided) << "the voided sale stays listed, struck out";
    // Row 3 is the USD sale: 1000 is what was handed over, not the 17250 it was worth.
    EXPECT_EQ(ledger.at(3).amount, 1000);
}

// Change brought to the drawer during the shift is listed as such; only the foreign floats the
// opening records are the shift's opening fund.
TEST_F(CashLedgerTest, changeBroughtDuringTheShiftIsNotTheOpeningFund)
{
    const CashMovementRequest usdFloat{CashMovementType::deposit, 2000, CashMovementReason::changeFund,
                                       QStringLiteral("USD"), std::nullopt};
    // Recorded before this test moves the clock, which is what lets this USD deposit appear as
    // part of the opening. The same type, reason and currency 960 seconds later must read as
    // change brought in.
    book.record(usdFloat, shift.id);
    clock.advanceSeconds(900);
    book.record({CashMovementType::deposit, 20000, CashMovementReason::changeFund, QStringLiteral("MXN"),
                 std::nullopt},
                shift.id);
    clock.advanceSeconds(60);
    book.record({CashMovementType::deposit, 1000, CashMovementReason::changeFund, QStringLiteral("USD"),
                 std::nullopt},
                shift.id);

    QStringList concepts;
    for (const CashLedgerRow &row : cashLedgerOf(stores(), shift.id)) {
        concepts << row.conceptText + QStringLiteral(" | ") + row.currency;
    }
    EXPECT_EQ(concepts, (QStringList{
                            QStringLiteral("Entrada · Cambio para la caja | USD"),
                            QStringLiteral("Entrada · Cambio para la caja | MXN"),
                            QStringLiteral("Apertura · Fondo | MXN"),
                            QStringLiteral("Apertura · Fondo | USD"),
                        }));
}

TEST_F(CashLedgerTest, readsOddPaymentsWithoutLosingTheRest)
{
    clock.advanceSeconds(60);
    // A sale with no receipt number, one payment without a method and one of 0. The 900 must still
    // give a row even though its method is missing.
    Json payload{{"shiftId", shift.id.toStdString()},
                 {"payments", Json::array({Json{{"amount", 900}}, Json{{"method", "cash"}, {"amount", 0}}})}};
    reg->record(EventType::saleRecorded, payload);
    reg->record(EventType::creditPayment, Json{{"shiftId", shift.id.toStdString()},
                                               {"customerId", "nadie"},
                                               {"method", "cash"},
                                               {"amount", 3000}});

    const std::vector<CashLedgerRow> ledger = cashLedgerOf(stores(), shift.id);

    QStringList concepts;
    for (const CashLedgerRow &row : ledger) {
        concepts << row.conceptText;
    }
    // The expected text ends in a space, where the receipt number would stand.
    EXPECT_TRUE(concepts.contains(QStringLiteral("Venta · Ticket ")))
        << "no receipt number leaves the concept open";
    EXPECT_TRUE(concepts.contains(QStringLiteral("Abono"))) << "an unknown customer is not named";
    // The three rows are the opening fund, the payment of 900 and the credit payment of 3000.
    EXPECT_EQ(ledger.size(), 3U) << "a payment of 0 gives no row";
}

TEST_F(CashLedgerTest, cashSalesStopOnlyWhenTheDrawerMaximumIsPassed)
{
    EXPECT_FALSE(cashSalesBlocked(reg->shifts(), reg->cashMovements()));
    // The drawer already holds the opening 50000, so a maximum of 40000 is passed as soon as it is
    // saved, with no sale needed.
    reg->settings().saveCashRules(CashRules{false, {{QStringLiteral("MXN"), {40000, std::nullopt}}}});
    EXPECT_TRUE(cashSalesBlocked(reg->shifts(), reg->cashMovements()));
}
