/*
 * Times Cart::pricing() on a ticket that combines promotions, kits, line and ticket discounts and
 * cash rounding. BusyTicket is built once, outside the loop, and is const there, so each iteration
 * prices the same lines. The total goes out as a counter: if it differs between two runs, the
 * result of the pricing has changed and not just its speed.
 */
#include "domain/sale/cart.h"
#include "domain/sale/pricing_sources.h"

#include <benchmark/benchmark.h>

namespace {

// The same number gives the same id again, so promotions and kits can name a product without
// sharing the object. Number 7 costs 700 + 140 = 840 and sells at 1000 + 259 = 1259.
Product productNumber(int number)
{
    Product product;
    product.id = QStringLiteral("01jq8z3k5v7b9n2m4p6r8t%1").arg(number, 4, 10, QLatin1Char('0'));
    product.code = QStringLiteral("75010%1").arg(number, 8, 10, QLatin1Char('0'));
    product.description = QStringLiteral("Producto %1").arg(number);
    product.price = 1000 + 37 * number;
    product.cost = 700 + 20 * number;
    product.unit = number % 10 == 0 ? QStringLiteral("kg") : QStringLiteral("unit");
    return product;
}

// A busy ticket: 100 lines, half of them with a promotion of their own, the rest sold in kits.
struct BusyTicket
{
    BusyTicket()
    {
        std::vector<Promotion> promotions;
        for (int number = 0; number < 100; ++number) {
            const Product product = productNumber(number);
            cart.add(product, number % 10 == 0 ? 1.25 : 1 + number % 4);
            if (number < 50) {
                Promotion promotion;
                promotion.id = QStringLiteral("promo-%1").arg(number);
                promotion.productId = product.id;
                promotion.kind = number % 2 == 0 ? PromotionKind::bundle : PromotionKind::fromQuantity;
                promotion.quantity = number % 2 == 0 ? 2 : 3;
                // Product 2 sells at 1074, so its bundle of two is priced 2148 - 150 = 1998.
                // Product 3 sells at 1111 and gets 1061 from three units.
                promotion.price = number % 2 == 0 ? product.price * 2 - 150 : product.price - 50;
                promotions.push_back(promotion);
            }
        }
        std::vector<KitCombo> combos;
        for (int combo = 0; combo < 20; ++combo) {
            KitCombo kit;
            kit.name = QStringLiteral("Kit %1").arg(combo);
            for (int component = 0; component < 3; ++component) {
                // Stays within products 50 to 99, which have no promotion. Kit 5 takes 85, 96 and
                // 57; the steps of 11 keep a kit's three components distinct.
                kit.components.emplace_back(productNumber(50 + (combo * 7 + component * 11) % 50).id, 1.0);
            }
            kit.price = 2500;
            combos.push_back(kit);
        }
        promotionTable = PromotionTable(promotions);
        comboList = KitComboList(std::move(combos));
        cart.setPromotions(promotionTable);
        cart.setKitCombos(comboList);
        cart.setTicketDiscount(Discount::percent(500));
        cart.setLineDiscount(3, Discount::amount(100));
        cart.setRounding(CashRounding::fiftyCents);
    }

    // Declared before the cart, so both tables are destroyed after it.
    PromotionTable promotionTable;
    KitComboList comboList;
    Cart cart;
};

void pricingABusyTicket(benchmark::State &state)
{
    const BusyTicket ticket;
    qint64 total = 0;
    for (auto _ : state) {
        const CartPricing pricing = ticket.cart.pricing();
        total = pricing.total();
        benchmark::DoNotOptimize(total);
    }
    state.counters["total"] = static_cast<double>(total);
}

BENCHMARK(pricingABusyTicket)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace
