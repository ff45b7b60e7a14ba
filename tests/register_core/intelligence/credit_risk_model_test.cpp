/*
 * Tests the credit default model from its features to its fit. creditHistory makes repeatable
 * samples, creditFeatures turns a position into five numbers, and CreditRiskModel::fit either
 * refuses the samples or returns a model trained on them. The fit holds out the latest dates to
 * judge what it learned from the earlier ones, so several tests spoil just the samples of the last
 * date.
 */
#include "intelligence/credit_risk_model.h"

#include "si_test_time.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A shop of `customers` customers seen at `dates` snapshot dates 30 days apart; whether a sample
// defaulted follows its days since payment, with exceptions so the fit is not perfect.
std::vector<CreditSample> creditHistory(int customers, int dates,
                                        const std::function<bool(int, int, int)> &defaulted)
{
    std::vector<CreditSample> samples;
    // Dates are the outer loop, so sample t × customers + c is customer c on date t. With 20
    // customers and 4 dates, indexes 60 to 79 are the last date, which tests below edit by index.
    for (int t = 0; t < dates; ++t) {
        for (int c = 0; c < customers; ++c) {
            // The remainder keeps days within 0 to 59 and mixes them over customers and dates: c =
            // 5, t = 2 gives 61 % 60 = 1.
            const int days = (c * 7 + t * 13) % 60;
            samples.push_back(
                CreditSample{"c" + std::to_string(c), utcAt(2026, 1, 1) + std::chrono::days{30 * t},
                             creditFeatures(10000 + c * 1000, t % 3, 20000, 50000, (c % 5) * 10000, days),
                             defaulted(c, t, days)});
        }
    }
    return samples;
}

bool mostlyLate(int c, int t, int days)
{
    // The inequality flips the 30-day rule where the second part holds: customer 0 on date 0 has 0
    // days, yet defaulted.
    return (days > 30) != ((c * 3 + t) % 13 == 0);
}

} // namespace

TEST(CreditFeatures, describeAPositionInFiveNumbers)
{
    struct Row
    {
        const char *name;
        std::int64_t balance, recent, limit, charged, paid;
        double days;
        std::vector<double> expected;
    };
    // The five numbers are log(1 + days), balance over limit, paid over charged, log(1 + balance /
    // 10000) and log(1 + recent). In the first row 50000 / 20000 = 2.5 is cut to 2, and 30000 /
    // 80000 = 0.375. A limit or charge of 0 gets a fixed value in place of a division.
    const Row rows[] = {
        {"use capped at 2",
         50000,
         2,
         20000,
         80000,
         30000,
         10,
         {std::log(11.0), 2.0, 0.375, std::log(6.0), std::log(3.0)}},
        {"no limit reads as full use",
         50000,
         2,
         0,
         80000,
         30000,
         10,
         {std::log(11.0), 1.0, 0.375, std::log(6.0), std::log(3.0)}},
        {"nothing charged pays nothing", 50000, 0, 100000, 0, 30000, 0, {0.0, 0.5, 0.0, std::log(6.0), 0.0}},
        {"paid share capped at 1",
         10000,
         1,
         20000,
         10000,
         30000,
         1.5,
         {std::log(2.5), 0.5, 1.0, std::log(2.0), std::log(2.0)}},
        {"negative days count as 0", 10000, 0, 20000, 10000, 0, -3, {0.0, 0.5, 0.0, std::log(2.0), 0.0}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<double> features =
            creditFeatures(row.balance, row.recent, row.limit, row.charged, row.paid, row.days);
        ASSERT_EQ(features.size(), row.expected.size());
        for (std::size_t i = 0; i < features.size(); ++i) {
            EXPECT_NEAR(features[i], row.expected[i], 1e-12) << "feature " << i;
        }
    }
}

TEST(CreditRiskModel, refusesThinOrUnconvincingEvidence)
{
    // Makes one sample a day, the first `defaults` of them defaulted, so the outcome is tied to
    // the date.
    const auto perDay = [](int count, int defaults) {
        std::vector<CreditSample> samples;
        for (int i = 0; i < count; ++i) {
            samples.push_back(CreditSample{"c" + std::to_string(i % 12),
                                           utcAt(2026, 1, 1) + std::chrono::days{i},
                                           {static_cast<double>(i % 5), 1.0},
                                           i < defaults});
        }
        return samples;
    };
    std::vector<CreditSample> oneDate = creditHistory(20, 4, mostlyLate);
    for (CreditSample &sample : oneDate) {
        sample.at = utcAt(2026, 1, 1);
    }
    std::vector<CreditSample> oneHoldoutCustomer = creditHistory(20, 4, mostlyLate);
    // The whole last date goes to one customer, which leaves no spread between customers to judge
    // the gain by.
    for (int i = 60; i < 80; ++i) {
        oneHoldoutCustomer[static_cast<std::size_t>(i)].customerId = "c0";
    }
    std::vector<CreditSample> sameGain = creditHistory(20, 4, mostlyLate);
    for (int i = 60; i < 80; ++i) {
        // Every holdout customer looks and behaves alike, so their gains have no spread.
        sameGain[static_cast<std::size_t>(i)].features = sameGain[60].features;
        sameGain[static_cast<std::size_t>(i)].defaulted = true;
    }
    struct Row
    {
        const char *name;
        std::vector<CreditSample> samples;
    };
    // perDay(60, 51) leaves 9 paid. perDay(80, 60) has enough of both outcomes, but the 20 paid
    // samples are the latest, so the earlier part has a single outcome to learn from.
    const Row rows[] = {
        {"59 samples", perDay(59, 20)},
        {"60 samples, 9 defaulted", perDay(60, 9)},
        {"60 samples, 9 paid", perDay(60, 51)},
        {"one date: the holdout is empty", oneDate},
        {"a single holdout customer", oneHoldoutCustomer},
        {"every holdout customer gains the same", sameGain},
        {"training part all defaulted", perDay(80, 60)},
        {"noise does not beat the base rate",
         creditHistory(20, 4, [](int c, int t, int) { return (c + t) % 2 == 0; })},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(CreditRiskModel::fit(row.samples).has_value());
    }
}

TEST(CreditRiskModel, keepsAModelThatBeatsTheBaseRateRetrainedOnEverySample)
{
    // Reference figures from an independent implementation of the same training in Python.
    std::vector<CreditSample> samples = creditHistory(20, 4, mostlyLate);
    // With the newest samples first, a split by position instead of date would hold out the wrong
    // ones.
    std::reverse(samples.begin(), samples.end());
    const std::optional<CreditRiskModel> model = CreditRiskModel::fit(samples);
    ASSERT_TRUE(model.has_value());
    const std::vector<double> weights{1.7321631244724132, 0.1515895755872323, -0.20041887195551003,
                                      -0.03172855869264046, -0.06988260060187236};
    ASSERT_EQ(model->weights().size(), weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i) {
        EXPECT_NEAR(model->weights()[i], weights[i], 1e-9) << "weight " << i;
    }
    EXPECT_NEAR(model->intercept(), -0.23322253001248502, 1e-9);
    const double p = model->probability(creditFeatures(50000, 2, 20000, 80000, 30000, 45));
    EXPECT_NEAR(p, 0.8105482149011938, 1e-9);
    // The same position paid 1 day ago instead of 45 must score lower, as the first weight is
    // positive.
    EXPECT_LT(model->probability(creditFeatures(50000, 2, 20000, 80000, 30000, 1)), p);
}

TEST(CreditRiskModel, standardisesAConstantFeatureToZero)
{
    std::vector<CreditSample> samples = creditHistory(20, 4, mostlyLate);
    for (CreditSample &sample : samples) {
        sample.features[1] = 0.7;
    }
    const std::optional<CreditRiskModel> model = CreditRiskModel::fit(samples);
    ASSERT_TRUE(model.has_value());
    // A spread of zero is replaced by 1, so the scaled value is (0.7 - 0.7) / 1 and not 0 / 0.
    EXPECT_EQ(model->deviations()[1], 1.0);
    EXPECT_NEAR(model->means()[1], 0.7, 1e-12);
    // The penalty keeps an unused weight at 0.
    EXPECT_NEAR(model->weights()[1], 0.0, 1e-12);
}
