#include "intelligence/sales_intelligence.h"

#include "intelligence/si_sale.h"
#include "register_core/intelligence/si_test_time.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const SiInstant engineStart = utcAt(2024, 3, 1);

} // namespace

TEST(SalesIntelligence, learnsPaymentsInTheBillsOfItsCurrencyAndPesosForAnUnknownOne)
{
    struct Row
    {
        const char *currency;
        std::int64_t tendered;
        std::size_t position;
    };
    // 1.30 paid with 2: the third peso option (1.30, 1.50, 2) but the second dollar one (1.30, 2).
    const Row rows[] = {{"MXN", 200, 2}, {"XYZ", 200, 2}, {"USD", 200, 1}};
    const FixedOffsetZone zone{-6h};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.currency);
        SalesIntelligence engine(engineStart, zone);
        engine.setCurrency(row.currency);
        engine.learn(
            SiSale{engineStart + 1h, {{"p1", 1.0, 130}}, {{"cash", 130, std::nullopt, row.tendered}}, {}});
        EXPECT_DOUBLE_EQ(engine.payments().tenderWeights()[row.position],
                         engine.demand().weightAt(engineStart + 1h));
        EXPECT_EQ(engine.demand().products().size(), 1U);
    }
}

TEST(SalesIntelligence, unlearnsAVoidedSaleFromTheDemandButNotFromThePayments)
{
    const FixedOffsetZone zone{-6h};
    SalesIntelligence engine(engineStart, zone);
    const SiSale sale{engineStart + 1h, {{"p1", 2.0, 3750}}, {{"cash", 3750, std::nullopt, 5000}}, {}};
    engine.learn(sale);
    engine.unlearn(sale);
    EXPECT_EQ(engine.demand().product("p1")->units, 0.0);
    EXPECT_GT(engine.payments().tenderWeights()[2], 0.0);
    EXPECT_EQ(&engine.denominationsOf("EUR"), &engine.denominationsOf("MXN"));
}
