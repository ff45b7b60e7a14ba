/*
 * Checks how the forecaster calibrates itself: scores become the level to ask for so that a target
 * share of them is covered. The early tests call the bucket, scoring and hashing functions
 * directly; the later ones write sales into a ForecastShop and ask a SiForecaster over its model
 * for samples, levels or forecasts. A forecast for a day draws on the days before it. The
 * forecaster remembers its fits, so a sale learned by the model shows in a repeated question only
 * once the matching fit is dropped, which the last test relies on.
 */
#include "intelligence/si_forecast.h"
#include "register_core/intelligence/si_forecast_shop.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

constexpr std::int64_t calibrationDay = ForecastShop::today;

using Scores = std::vector<std::pair<double, bool>>;

// Adding 1000 keeps numbers up to 8999 at four digits, so sorting ids as text also sorts them by
// number.
std::string productNumbered(const char *prefix, int number)
{
    return prefix + std::to_string(1000 + number);
}

// Products of the three demand classes: one unit once (class 0), about one a day (class 1) and
// five a day (class 2).
void stockClasses(ForecastShop &shop, int slow, int steady, int fast, bool reversed = false)
{
    std::vector<std::pair<std::string, int>> products;
    for (int i = 0; i < slow; ++i) {
        products.emplace_back(productNumbered("lento", i), 0);
    }
    for (int i = 0; i < steady; ++i) {
        products.emplace_back(productNumbered("medio", i), 1);
    }
    for (int i = 0; i < fast; ++i) {
        products.emplace_back(productNumbered("rapido", i), 2);
    }
    // Changes the order in which the model learns the products, not what it learns about them.
    if (reversed) {
        std::reverse(products.begin(), products.end());
    }
    for (const auto &[productId, demandClass] : products) {
        if (demandClass == 0) {
            shop.sell(calibrationDay - 40, productId, 1.0, 1000);
            continue;
        }
        for (std::int64_t day = calibrationDay - 10; day < calibrationDay; ++day) {
            shop.sell(day, productId, demandClass == 1 ? 1.0 : 5.0, 1000);
        }
    }
}

// Units that wander between 0 and 4 from day to day, about 2 on average.
void sellUnevenly(ForecastShop &shop, const std::string &productId, std::int64_t from)
{
    for (std::int64_t day = from; day < calibrationDay; ++day) {
        // day × 7 mod 5 cycles through 0, 2, 4, 1, 3. The first day is forced to 1: a zero there
        // would record no sale, so the product's history would start later and yield fewer scores.
        const auto units = static_cast<double>(day == from ? 1 : (day * 7) % 5);
        if (units > 0.0) {
            shop.sell(day, productId, 1.0, 1000, static_cast<int>(units));
        }
    }
}

} // namespace

TEST(SiCalibration, roundsAHorizonUpToItsBucket)
{
    // There is no bucket above 30, so 31 days shares it; at the other end 0 days uses the bucket
    // for 1.
    const std::pair<double, int> rows[] = {{0.0, 1}, {1.0, 1},   {1.5, 2},   {4.0, 5},
                                           {7.0, 7}, {29.0, 30}, {30.0, 30}, {31.0, 30}};
    for (const auto &[days, bucket] : rows) {
        EXPECT_EQ(SiForecaster::horizonBucket(days), bucket) << days;
    }
}

TEST(SiCalibration, coversACensoredScoreInPartAboveIt)
{
    struct Row
    {
        double p;
        bool censored;
        double level;
        double covered;
    };
    // A censored score lies somewhere above p, so its coverage grows from 0 at p to 1 at level 1:
    // (0.9 − 0.8) ÷ (1 − 0.8) = 0.5. With p = 1 that divisor would be zero, and the answer must be
    // 0. An uncensored score has to lie strictly below the level, hence 0 at 0.8.
    const Row rows[] = {{0.8, true, 0.9, 0.5},    {0.8, true, 1.0, 1.0},  {0.8, true, 0.8, 0.0},
                        {1.0, true, 0.9999, 0.0}, {0.8, false, 0.9, 1.0}, {0.8, false, 0.8, 0.0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.p << (row.censored ? " censored at " : " at ") << row.level);
        EXPECT_NEAR(conformalCoverage({{row.p, row.censored}}, row.level), row.covered, 1e-12);
    }
}

TEST(SiCalibration, findsTheLowestLevelThatCoversEnoughScores)
{
    Scores tenUpToSixty;
    for (int i = 1; i <= 10; ++i) {
        tenUpToSixty.emplace_back(0.06 * i, false);
    }
    Scores tenUpToThirty;
    for (int i = 1; i <= 10; ++i) {
        tenUpToThirty.emplace_back(0.03 * i, false);
    }
    struct Row
    {
        const char *name;
        Scores scores;
        double target;
        double level;
    };
    // The share is taken over one score more than there are: 11 × 0.9 = 9.9 asks for all ten, so
    // the level reaches the highest score, 0.6, where 10 × 0.9 would settle for nine and 0.54. At
    // 0.95 the need is 10.45 scores, more than exist, so the level goes to its upper limit,
    // 0.9999.
    const Row rows[] = {{"nothing to calibrate on keeps the target", {}, 0.9, 0.9},
                        {"scores that never cover ask for the most", Scores(20, {1.0, false}), 0.9, 0.9999},
                        {"ten scores at 0.9 must all be covered", tenUpToSixty, 0.9, 0.6},
                        {"never below one half", tenUpToThirty, 0.9, 0.5},
                        {"a target no count of scores reaches", tenUpToSixty, 0.95, 0.9999}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(conformalLevel(row.scores, row.target).level, row.level, 1e-9);
    }
}

TEST(SiCalibration, hashesTheUtf16CodeUnits)
{
    struct Row
    {
        const char *utf8;
        std::u16string_view utf16;
        std::uint32_t hash;
    };
    // The last two rows tell bytes from code units: ñ is two bytes in UTF-8 but one UTF-16 unit,
    // and the emoji is four bytes but two units, a surrogate pair. Both overloads must agree, so
    // the UTF-8 one cannot hash its raw bytes.
    const Row rows[] = {{"", u"", 2166136261u},
                        {"a", u"a", 3826002220u},
                        {"01JQ8Z3K5V7B9N2M4P6R000001", u"01JQ8Z3K5V7B9N2M4P6R000001", 3897275688u},
                        {"piña", u"piña", 518152968u},
                        {"\xF0\x9F\x98\x80", u"\U0001F600", 3409036472u}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.utf8);
        EXPECT_EQ(stableHash(row.utf16), row.hash);
        EXPECT_EQ(stableHash(std::string_view(row.utf8)), row.hash);
    }
}

TEST(SiCalibration, samplesAtMostOneHundredAndFiftyProductsOfEachClass)
{
    struct Row
    {
        const char *name;
        int slow, steady, fast;
        std::array<int, 3> sampled;
    };
    // The limit of 150 holds per class, so in the second row the 51 fast sellers all stay and the
    // sample shrinks to 351.
    const Row rows[] = {{"450 products are all taken", 150, 150, 150, {150, 150, 150}},
                        {"451 products are sampled by class", 200, 200, 51, {150, 150, 51}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ForecastShop shop;
        stockClasses(shop, row.slow, row.steady, row.fast);
        // Sold on the calibration day itself, this product has no earlier day to forecast from and
        // must stay out of the sample. The loop below skips products without a forecast, so it is
        // the size check that would notice it.
        shop.sell(calibrationDay, "nuevo", 1.0, 1000);
        SiForecaster forecaster(shop.model);

        const std::vector<std::string> sample = forecaster.calibrationSample(calibrationDay);

        std::array<int, 3> perClass{};
        for (const std::string &productId : sample) {
            if (const std::optional<SiDemandForecast> forecast =
                    forecaster.forecast(productId, calibrationDay)) {
                ++perClass[static_cast<std::size_t>(SiForecaster::demandClass(*forecast))];
            }
        }
        EXPECT_EQ(perClass, row.sampled);
        EXPECT_EQ(sample.size(), static_cast<std::size_t>(row.sampled[0] + row.sampled[1] + row.sampled[2]));
        EXPECT_TRUE(std::is_sorted(sample.begin(), sample.end()));

        // The same products learned in the opposite order must give the same sample, so the choice
        // cannot depend on arrival order.
        ForecastShop reversed;
        stockClasses(reversed, row.slow, row.steady, row.fast, true);
        reversed.sell(calibrationDay, "nuevo", 1.0, 1000);
        EXPECT_EQ(SiForecaster(reversed.model).calibrationSample(calibrationDay), sample);
    }
}

TEST(SiCalibration, givesAClassItsOwnLevelFromTwoHundredScores)
{
    struct Row
    {
        const char *name;
        std::int64_t lastFirstDay;
        bool ownLevel;
    };
    // Seven products with 28 scores each and one more, first sold so as to add 3 or 4 scores.
    const Row rows[] = {{"199 scores borrow the overall level", calibrationDay - 4, false},
                        {"200 scores have their own", calibrationDay - 5, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ForecastShop shop;
        for (int i = 0; i < 7; ++i) {
            sellUnevenly(shop, productNumbered("medio", i), calibrationDay - 90);
        }
        sellUnevenly(shop, "medio-nuevo", row.lastFirstDay);
        // These sell evenly, so their scores pull the overall level away from the uneven class's
        // own; otherwise the inequality below could not tell the two apart.
        for (int i = 0; i < 2; ++i) {
            for (std::int64_t day = calibrationDay - 90; day < calibrationDay; ++day) {
                shop.sell(day, productNumbered("rapido", i), 1.0, 1000, 10);
            }
        }
        SiForecaster forecaster(shop.model);

        const std::map<int, SiCalibration> levels = forecaster.calibrate(calibrationDay, 1, 0.9);

        // Key -1 holds the overall level. Class 0 has no products here and class 2 just two, so
        // both fall back on it.
        EXPECT_EQ(levels.at(0).level, levels.at(-1).level);
        EXPECT_EQ(levels.at(2).level, levels.at(-1).level);
        EXPECT_EQ(levels.at(1).level != levels.at(-1).level, row.ownLevel);
        const std::optional<SiDemandForecast> steady = forecaster.forecast("medio1000", calibrationDay);
        EXPECT_EQ(forecaster.levelFor(*steady, 1.0, 0.9), levels.at(1).level);
    }
}

TEST(SiCalibration, dropsOnlyWhatASaleOrAStockOutMakesStale)
{
    ForecastShop shop;
    for (std::int64_t day = calibrationDay - 20; day < calibrationDay; ++day) {
        shop.sellTogether(day, {"leche", "pan"});
    }
    SiForecaster forecaster(shop.model);
    const auto levelOf = [&](const char *productId, std::int64_t day) {
        return forecaster.forecast(productId, day)->level;
    };
    // Reading a level also makes the forecaster remember that fit, so these calls set up what the
    // later ones must keep or drop.
    const double leche = levelOf("leche", calibrationDay);
    const double pan = levelOf("pan", calibrationDay);
    const double lecheBefore = levelOf("leche", calibrationDay - 3);

    // Learned behind the forecaster's back: only a dropped fit shows it.
    shop.sellTogether(calibrationDay - 4, {"leche", "pan", "leche", "leche"});
    // A sale on calibrationDay cannot change a forecast for that same day, so both fits stay.
    forecaster.noteSale({"leche", "pan"}, calibrationDay);
    EXPECT_EQ(levelOf("leche", calibrationDay), leche);
    EXPECT_EQ(levelOf("pan", calibrationDay), pan);

    // A sale 4 days back makes both later fits of leche stale. Pan is not named, so it keeps its
    // old fit although its sales changed too.
    forecaster.noteSale({"leche"}, calibrationDay - 4);
    EXPECT_GT(levelOf("leche", calibrationDay), leche);
    EXPECT_GT(levelOf("leche", calibrationDay - 3), lecheBefore);
    EXPECT_EQ(levelOf("pan", calibrationDay), pan);

    shop.markSoldOut("pan", calibrationDay - 2);
    forecaster.invalidateProduct("pan", calibrationDay);
    EXPECT_EQ(levelOf("pan", calibrationDay), pan);
    // A stock-out follows the same day rule. Pan is now fitted again and takes in the sold-out day
    // as well as its extra unit from 4 days back.
    forecaster.invalidateProduct("pan", calibrationDay - 2);
    EXPECT_GT(levelOf("pan", calibrationDay), pan);

    const double lecheNow = levelOf("leche", calibrationDay);
    shop.sell(calibrationDay - 1, "leche", 1.0, 1000, 5);
    forecaster.invalidate();
    EXPECT_GT(levelOf("leche", calibrationDay), lecheNow);
}
