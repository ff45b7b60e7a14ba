/*
 * Follows a sale from the cart to its recorded JSON. The cart prices its lines, takes off
 * promotions and discounts, rounds the total and settles the payments into a draft; addSaleTaxes
 * then fills in the taxes using the pricing that came with that draft. Until that step runs, every
 * tax in the payload is 0 and no breakdown is present. The tests compare dumped text because key
 * order is part of the format, and they check that an uncovered or empty sale is refused.
 */
#include "domain/base/errors.h"
#include "domain/sale/cart.h"
#include "domain/sale/pricing_sources.h"
#include "domain/sale/sale_taxes.h"
#include "domain_builders.h"

#include <gtest/gtest.h>

namespace {

// Two soft drinks short of two bundles and a third of a kilo of cheese at rate 0, rounded to the peso.
class GroceryTicket : public testing::Test
{
protected:
    GroceryTicket()
    {
        Product refresco = productOf("refresco", 2000, "Refresco");
        refresco.cost = 1200;
        Product queso = productOf("queso", 1050, "Queso");
        queso.cost = 700;
        queso.unit = QStringLiteral("kg");
        queso.taxRate = 0;
        cart.setPromotions(promotions);
        cart.setRounding(CashRounding::peso);
        cart.add(refresco, 4);
        cart.add(queso, 0.333);
    }

    // Declared before cart, so it is built first and destroyed last and outlives the cart it is
    // handed to.
    PromotionTable promotions{{bundleOf("refresco", 3, 5000)}};
    Cart cart;
};

} // namespace

TEST_F(GroceryTicket, pricesToTheExampleFigures)
{
    const CartPricing pricing = cart.pricing();
    // 4 × 2000 = 8000 plus 0.333 × 1050 = 349.65, rounded to 350, makes 8350.
    EXPECT_EQ(pricing.subtotal(), 8350);
    // One bundle of three saves 6000 - 5000; the fourth drink pays full price.
    EXPECT_EQ(pricing.promotionsTotal(), 1000);
    // 8350 - 1000 leaves 7350, exactly halfway between two pesos, and the half goes down to 7300.
    EXPECT_EQ(pricing.rounding(), -50);
    EXPECT_EQ(pricing.total(), 7300);
}

TEST_F(GroceryTicket, writesThePayloadWithItsKeyOrder)
{
    // The customer hands over 10000 and gets 2700 back, so the payment is recorded as 7300 with
    // tendered 10000. Change has to be settled before payments are compared with the total.
    const Json payload = cart.toSalePayload(2700, {tender("cash", 10000)}, QStringLiteral("A1-000042"),
                                            QStringLiteral("shift-1"));
    EXPECT_EQ(
        dumpJson(payload),
        R"({"receiptNumber":"A1-000042","shiftId":"shift-1","lines":[)"
        R"({"productId":"refresco","description":"Refresco","quantity":4.0,"unitPrice":2000,"unitCost":1200,)"
        R"("discount":1000,"tax":0,"promotion":"3 por $50.00","promotionDiscount":1000},)"
        R"({"productId":"queso","description":"Queso","quantity":0.333,"unitPrice":1050,"unitCost":700,)"
        R"("discount":0,"tax":0}],)"
        R"("payments":[{"method":"cash","amount":7300,"fee":0,"tendered":10000}],)"
        R"("total":7300,"taxTotal":0,"rounding":-50,"change":2700})");
}

TEST_F(GroceryTicket, recordingStepFillsTaxesAndBreakdown)
{
    // The sale stays mutable, because the cashier and the taxes are added before the payload is
    // written.
    auto [sale, pricing] =
        cart.toSaleDraft(0, {tender("card", 7300)}, QStringLiteral("A1-000042"), std::nullopt);
    EXPECT_EQ(sale.total, pricing.total()) << "the sale comes with the pricing it was drawn from";
    sale.cashierId = QStringLiteral("cajero-1");
    sale.cashierName = QStringLiteral("Ana");
    addSaleTaxes(sale, pricing, TaxRate::of(1600));
    Json payload = saleRecordedPayload(sale);

    EXPECT_EQ(
        dumpJson(payload["lines"][0]),
        R"({"productId":"refresco","description":"Refresco","quantity":4.0,"unitPrice":2000,"unitCost":1200,)"
        R"("discount":1000,"tax":966,"promotion":"3 por $50.00","promotionDiscount":1000,"taxRate":1600})");
    EXPECT_EQ(payload["lines"][1]["tax"], 0);
    EXPECT_EQ(payload["lines"][1]["taxRate"], 0);
    EXPECT_FALSE(payload["lines"][1].contains("taxExempt"));
    EXPECT_EQ(payload["taxTotal"], 966);
    // The bases and taxes add up to 7350, not 7300: cash rounding stays out of the breakdown.
    EXPECT_EQ(dumpJson(payload["taxBreakdown"]),
              R"([{"rate":1600,"base":6034,"tax":966},{"rate":0,"base":350,"tax":0}])");
    EXPECT_EQ(std::prev(payload.end()).key(), "taxBreakdown");
    // Change of 0 leaves the key out altogether.
    EXPECT_FALSE(payload.contains("change"));
    EXPECT_EQ(dumpJson(payload["payments"]), R"([{"method":"card","amount":7300,"fee":0}])");
}

TEST(SalePayload, optionalKeysAppearInTheirPlace)
{
    Cart cart;
    Product exempt = productOf("medicina", 1000, "Medicina");
    exempt.taxExempt = true;
    cart.add(exempt, 1);
    cart.add(productOf("pan", 500, "Pan"), 2);
    // The index counts from 0, so this is the bread. Percentages are in hundredths: 1000 means 10
    // %, or 100 off 2 × 500.
    cart.setLineDiscount(1, Discount::percent(1000));
    // The 190 is shared by what each line is worth after its own discount, 1000 and 900, giving
    // 100 and 90. Each line's discount then includes its share, so bread shows 100 + 90 = 190.
    cart.setTicketDiscount(Discount::amount(190));
    cart.setCustomerId(QStringLiteral("cliente-7"));
    cart.setNote(QStringLiteral("Entregar en mostrador"));

    auto [sale, pricing] =
        cart.toSaleDraft(0, {tender("credit", 1710)}, QStringLiteral("B-000001"), std::nullopt);
    Json payload = saleRecordedPayload(sale);
    EXPECT_EQ(
        dumpJson(payload),
        R"({"receiptNumber":"B-000001","customerId":"cliente-7","lines":[)"
        R"({"productId":"medicina","description":"Medicina","quantity":1.0,"unitPrice":1000,"unitCost":500,)"
        R"("discount":100,"tax":0,"ticketDiscountShare":100},)"
        R"({"productId":"pan","description":"Pan","quantity":2.0,"unitPrice":500,"unitCost":250,)"
        R"("discount":190,"tax":0,"manualDiscount":100,"ticketDiscountShare":90,"discountLabel":"10%"}],)"
        R"("payments":[{"method":"credit","amount":1710,"fee":0}],"total":1710,"taxTotal":0,)"
        R"("ticketDiscount":190,"ticketDiscountLabel":"$1.90","note":"Entregar en mostrador"})");

    addSaleTaxes(sale, pricing, TaxRate::of(1600));
    payload = saleRecordedPayload(sale);
    EXPECT_EQ(payload["lines"][0]["taxExempt"], true);
    EXPECT_EQ(payload["lines"][0]["taxRate"], 0);
    EXPECT_EQ(payload["lines"][1]["tax"], 112); // 810 at 16 %: base 698
    // The taxed group precedes the exempt one even though the exempt product was added first.
    // Exempt is marked by its own key, which keeps it apart from an ordinary rate of 0.
    EXPECT_EQ(dumpJson(payload["taxBreakdown"]),
              R"([{"rate":1600,"base":698,"tax":112},{"rate":0,"exempt":true,"base":900,"tax":0}])");
}

TEST(SalePayload, refusesWhatCannotBeCharged)
{
    struct Row
    {
        const char *name;
        bool empty;
        std::vector<Payment> payments;
        qint64 change;
        const char *message;
    };
    // In the third row the payments less change, 5100 - 200 = 4900, would also fall short of 5000.
    // The message about change shows that the cash is checked first.
    const Row rows[] = {
        {"empty cart", true, {tender("cash", 100)}, 0, "No se puede cobrar un ticket vacío"},
        {"payments short of the total",
         false,
         {tender("card", 4000)},
         0,
         "Los pagos (4000) no cubren el total (5000)"},
        {"change beyond the cash",
         false,
         {tender("card", 5000), tender("cash", 100)},
         200,
         "El cambio (200) excede el efectivo recibido"},
        {"change leaves the payments short",
         false,
         {tender("cash", 5000)},
         100,
         "Los pagos (4900) no cubren el total (5000)"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Cart cart;
        if (!row.empty) {
            cart.add(productOf("a", 5000), 1);
        }
        try {
            cart.toSaleDraft(row.change, row.payments, QStringLiteral("A-000001"), std::nullopt);
            // ADD_FAILURE does not leave the test, so the second entry point is still tried; both
            // must refuse with the same message.
            ADD_FAILURE() << "expected StateError";
        } catch (const StateError &error) {
            EXPECT_EQ(error.userMessage(), QString::fromUtf8(row.message));
        }
        try {
            cart.toSalePayload(row.change, row.payments, QStringLiteral("A-000001"), std::nullopt);
            ADD_FAILURE() << "expected StateError from the payload";
        } catch (const StateError &error) {
            EXPECT_EQ(error.userMessage(), QString::fromUtf8(row.message));
        }
    }
}

TEST(SalePayload, taxStepRefusesAPayloadOfAnotherCart)
{
    Cart cart;
    cart.add(productOf("a", 5000), 1);
    SaleRecordedDraft sale =
        cart.toSaleDraft(0, {tender("card", 5000)}, QStringLiteral("A-000001"), std::nullopt).sale;
    // The draft was taken with one line and does not follow the cart, whose new pricing has two.
    // Taxes must come from the pricing the sale was drawn from, otherwise they would land on the
    // wrong lines.
    cart.add(productOf("b", 100), 1);
    EXPECT_THROW(addSaleTaxes(sale, cart.pricing(), TaxRate::of(1600)), StateError);
}
