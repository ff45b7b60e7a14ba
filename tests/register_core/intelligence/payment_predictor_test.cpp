/*
 * Checks how PaymentPredictor ranks the cash amounts a customer may hand over, ranks payment
 * methods, and tracks tenders that miss its prediction. Each test builds small sales with the
 * helpers, passes them to learn along with the peso denominations, and then reads the predictions
 * back. Order matters within a test, because later expectations build on the sales learned before
 * them.
 */
#include "intelligence/payment_predictor.h"

#include "intelligence/si_cash.h"
#include "intelligence/si_knowledge.h"
#include "intelligence/si_sale.h"
#include "register_core/intelligence/si_test_time.h"

#include <gtest/gtest.h>

namespace {

// Predictors start at this instant and the sales carry it too, so no time passes between sales and
// the expected weights need no allowance for age.
const SiInstant predictorStart = utcAt(2024, 3, 1);

const std::vector<std::int64_t> &pesoCents()
{
    return siKnowledge().denominations.at("MXN");
}

SiSale paidWith(std::vector<SiPayment> payments, std::optional<std::string> customer = std::nullopt)
{
    // The sale's one line stays at 1000 whatever the payments add up to; the expectations follow
    // the payment amounts.
    return SiSale{predictorStart, {{"p1", 1.0, 1000}}, std::move(payments), std::move(customer)};
}

SiPayment cashTendered(std::int64_t amount, std::int64_t tendered)
{
    return SiPayment{"cash", amount, std::nullopt, tendered};
}

std::vector<std::int64_t> amountsOf(const std::vector<SiTenderShare> &shares)
{
    // The order of the shares is kept, so comparing the result checks the ranking as well as the
    // amounts.
    std::vector<std::int64_t> amounts;
    for (const SiTenderShare &share : shares) {
        amounts.push_back(share.amount);
    }
    return amounts;
}

std::vector<std::string> methodOrder(const std::vector<SiMethodShare> &shares)
{
    std::vector<std::string> order;
    for (const SiMethodShare &share : shares) {
        order.push_back(share.method);
    }
    return order;
}

const std::vector<std::string> cashCardTransfer{"cash", "card", "transfer"};

} // namespace

TEST(PaymentPredictor, withoutHistoryOffersTheFirstRoundAmountThenTheExactOne)
{
    const PaymentPredictor predictor(predictorStart);
    const std::vector<SiTenderShare> likely = predictor.likelyTenders(13750, pesoCents());
    ASSERT_EQ(amountsOf(likely), (std::vector<std::int64_t>{14000, 13750, 15000, 20000, 50000}));
    // The numerators are the options' weights and 3.76 is their sum, so the shares total 1; the
    // first is 1.36 / 3.76 = 0.361702.
    const double expected[] = {1.36 / 3.76, 0.88 / 3.76, 0.8 / 3.76, 0.48 / 3.76, 0.24 / 3.76};
    for (std::size_t i = 0; i < likely.size(); ++i) {
        EXPECT_NEAR(likely[i].share, expected[i], 1e-9);
    }
    EXPECT_NEAR(likely[0].share, 0.361702, 1e-6);
    EXPECT_NEAR(likely[1].share, 0.234043, 1e-6);

    const std::vector<SiTenderShare> v3 = predictor.likelyTendersV3(13750, pesoCents(), 8);
    EXPECT_EQ(amountsOf(v3), amountsOf(likely));
    // A limit of 2 cuts the list after the shares are worked out: the second stays 0.88 / 3.76 and
    // is not rescaled to 0.88 / 2.24.
    const std::vector<SiTenderShare> firstTwo = predictor.likelyTendersV3(13750, pesoCents(), 2);
    ASSERT_EQ(amountsOf(firstTwo), (std::vector<std::int64_t>{14000, 13750}));
    EXPECT_NEAR(firstTwo[1].share, 0.88 / 3.76, 1e-9);

    // Six at most, and nothing for nothing due.
    EXPECT_EQ(predictor.likelyTenders(1, pesoCents()).size(), 6U);
    EXPECT_TRUE(predictor.likelyTenders(0, pesoCents()).empty());
    EXPECT_TRUE(predictor.likelyTendersV3(0, pesoCents(), 8).empty());
}

TEST(PaymentPredictor, learnsWhatCustomersHandOverInOneStateForBothPredictions)
{
    PaymentPredictor predictor(predictorStart);
    for (int i = 0; i < 3; ++i) {
        predictor.learn(paidWith({cashTendered(13750, 20000)}), pesoCents());
    }
    // Counting from zero, 20000 is option 3 for 13750, and each of the three sales adds a weight
    // of 1 to that position.
    EXPECT_DOUBLE_EQ(predictor.tenderWeights()[3], 3.0);
    EXPECT_EQ(predictor.likelyTenders(13750, pesoCents()).front().amount, 20000);
    EXPECT_EQ(predictor.likelyTendersV3(13750, pesoCents(), 8).front().amount, 20000);
    // Another amount sees the same position weights: the fourth option comes first there too.
    EXPECT_EQ(predictor.likelyTenders(4560, pesoCents()).front().amount,
              cashOptions(4560, pesoCents(), 8)[3]);
    // The amount's own size weighs more in the second prediction than in the first.
    EXPECT_GT(predictor.likelyTendersV3(13750, pesoCents(), 8).front().share,
              predictor.likelyTenders(13750, pesoCents()).front().share);
}

TEST(PaymentPredictor, learnsNoTenderPositionFromWhatItCannotPlace)
{
    struct Row
    {
        const char *name;
        SiPayment payment;
    };
    // The last three rows differ from a peso cash tender of 20000, which would count at position
    // 3, in just the currency, the recorded tender or the method. The first row is peso cash, but
    // 13800 is not among the options for 13750.
    const Row rows[] = {
        {"a tender outside the options", cashTendered(13750, 13800)},
        {"foreign cash", SiPayment{"cash", 13750, std::string("USD"), 20000}},
        {"no tender recorded", SiPayment{"cash", 13750, std::nullopt, std::nullopt}},
        {"not cash", SiPayment{"card", 13750, std::nullopt, 20000}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A new predictor for each row keeps one row's learned method from helping the next.
        PaymentPredictor predictor(predictorStart);
        predictor.learn(paidWith({row.payment}), pesoCents());
        EXPECT_EQ(predictor.tenderWeights(), PaymentPredictor::PositionWeights{});
        // The method is still learned.
        EXPECT_EQ(predictor.methods(13750, {"transfer", row.payment.method}, std::nullopt).front().method,
                  row.payment.method);
    }
}

TEST(PaymentPredictor, ranksMethodsByAmountCustomerAndOverallShare)
{
    const PaymentPredictor fresh(predictorStart);
    const std::vector<SiMethodShare> first = fresh.methods(13750, cashCardTransfer, std::nullopt);
    ASSERT_EQ(methodOrder(first), cashCardTransfer);
    // Card and transfer come out level, and the expected order is then that of the list passed in.
    EXPECT_NEAR(first[0].probability, 0.694581, 1e-6);
    EXPECT_NEAR(first[1].probability, 0.152709, 1e-6);
    EXPECT_NEAR(first[2].probability, 0.152709, 1e-6);
    // Probabilities are shared among the offered methods alone, so a single one gets 1 even
    // without history.
    EXPECT_DOUBLE_EQ(fresh.methods(100, {"card"}, std::nullopt).front().probability, 1.0);

    PaymentPredictor predictor(predictorStart);
    // Equal sums: the method met first is the sale's.
    predictor.learn(
        paidWith({{"card", 30000, std::nullopt, std::nullopt}, {"cash", 30000, std::nullopt, 30000}}),
        pesoCents());
    // The two halves add up to 60000, the amount asked about here and in the sales that follow.
    EXPECT_EQ(predictor.methods(60000, cashCardTransfer, std::nullopt).front().method, "card");
    // Two cash sales of the bucket outweigh one card sale, but Ana's own habit wins for her.
    predictor.learn(paidWith({{"transfer", 60000, std::nullopt, std::nullopt}}, "ana"), pesoCents());
    predictor.learn(paidWith({{"cash", 60000, std::nullopt, std::nullopt}}), pesoCents());
    predictor.learn(paidWith({{"cash", 60000, std::nullopt, std::nullopt}}), pesoCents());
    EXPECT_EQ(predictor.methods(60000, cashCardTransfer, std::nullopt).front().method, "cash");
    // Nothing is learned between this call and the one before, so naming the customer is what
    // moves transfer ahead of cash.
    EXPECT_EQ(predictor.methods(60000, cashCardTransfer, std::string("ana")).front().method, "transfer");
    double total = 0.0;
    for (const SiMethodShare &share : predictor.methods(60000, cashCardTransfer, std::string("ana"))) {
        total += share.probability;
    }
    // Adding a customer's habit must still leave the probabilities summing to 1.
    EXPECT_NEAR(total, 1.0, 1e-12);
}

TEST(PaymentPredictor, tracksHowOftenTheTenderFallsOutsideThePrediction)
{
    PaymentPredictor predictor(predictorStart);
    EXPECT_NEAR(predictor.tenderCoverage(), 0.01, 1e-12);
    // 14000 is among the predicted tenders, so the figure rises by 0.01 × 0.005 = 0.00005, to
    // 0.01005.
    predictor.learn(paidWith({cashTendered(13750, 14000)}), pesoCents());
    EXPECT_NEAR(predictor.tenderCoverage(), 0.01 + 0.01 * 0.005, 1e-12);
    // 13800 is not predicted, so the figure drops by 0.99 × 0.005 = 0.00495, to 0.0051. One miss
    // therefore cancels 99 hits, and the figure holds level at one miss in a hundred sales.
    predictor.learn(paidWith({cashTendered(13750, 13800)}), pesoCents());
    EXPECT_NEAR(predictor.tenderCoverage(), 0.01 + 0.01 * 0.005 + (0.01 - 1.0) * 0.005, 1e-12);
}
