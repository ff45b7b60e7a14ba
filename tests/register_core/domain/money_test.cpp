/*
 * Pins the arithmetic on amounts held as whole cents in 64-bit integers: rounded division,
 * conversion from pesos, spreading an amount over weights, and the printed form. The tables lean
 * on the edges, where a rounding direction or an overflow would change the result. Bad input
 * raises ArgumentError, and several of its user messages are compared literally.
 */
#include "domain/base/money.h"

#include "domain/base/errors.h"

#include <gtest/gtest.h>

namespace {

// Returns the user message of the ArgumentError that the call raises, or a marker that no expected
// message equals. Other exceptions are not caught here.
template <typename Call> QString argumentFailure(Call call)
{
    try {
        call();
    } catch (const ArgumentError &error) {
        return error.userMessage();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(RoundedDivision, roundsHalvesAwayFromZero)
{
    struct Row
    {
        qint64 numerator, denominator, expected;
    };
    // A half moves away from zero whichever operand carries the sign: 1 / -2 gives -1. 60340000 /
    // 11600 is about 5201.72, hence 5202. INT64_MAX / 2 ends in a half too, and adding half the
    // denominator before dividing would overflow there.
    const Row rows[] = {{5, 2, 3},
                        {-5, 2, -3},
                        {7, 2, 4},
                        {1, 3, 0},
                        {2, 3, 1},
                        {1, -2, -1},
                        {0, 7, 0},
                        {0, -7, 0},
                        {-1, 2, -1},
                        {1, 2, 1},
                        {3, -2, -2},
                        {-3, -2, 2},
                        {10, 10, 1},
                        {-7, 3, -2},
                        {INT64_MAX, 1, INT64_MAX},
                        {INT64_MAX, 2, INT64_MAX / 2 + 1},
                        {3200000, 10000, 320},
                        {60340000, 11600, 5202}};
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.numerator << " / " << row.denominator);
        EXPECT_EQ(roundedDivision(row.numerator, row.denominator), row.expected);
    }
}

TEST(RoundedDivision, refusesZeroDenominator)
{
    try {
        roundedDivision(5, 0);
        FAIL() << "expected ArgumentError";
    } catch (const ArgumentError &error) {
        EXPECT_EQ(error.argumentName(), QStringLiteral("denominator"));
        EXPECT_EQ(error.userMessage(), QStringLiteral("No se divide dinero entre cero"));
    }
}

TEST(CentsFromPesos, roundsTheDoubleValueTimesAHundred)
{
    struct Row
    {
        const char *name;
        double pesos;
        qint64 expected;
    };
    // 0.285 times 100 is slightly under 28.5 as a double, so it gives 28; 0.1 + 0.2 comes out
    // slightly above 0.3 and still gives 30.
    const Row rows[] = {{"whole half", 22.5, 2250},
                        {"negative half cent", -0.005, -1},
                        {"sum not exact in binary", 0.1 + 0.2, 30},
                        {"held slightly below .5", 0.285, 28},
                        {"zero", 0.0, 0},
                        {"large", 1234567.89, 123456789}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(centsFromPesos(row.pesos), row.expected);
    }
}

TEST(CentsFromPesos, refusesNumbersThatAreNotAmounts)
{
    EXPECT_THROW(centsFromPesos(std::nan("")), ArgumentError);
    EXPECT_THROW(centsFromPesos(HUGE_VAL), ArgumentError);
    // Finite, yet far beyond what a qint64 can hold, so refusing NaN and infinity is not enough.
    EXPECT_THROW(centsFromPesos(1e300), ArgumentError);
}

TEST(Prorate, spreadsByLargestRemainderWithoutExceedingAWeight)
{
    struct Row
    {
        const char *name;
        qint64 amount;
        std::vector<qint64> weights, expected;
    };
    // Shares are rounded down, then the leftover cents go to the largest remainders. For 6 over
    // {7, 2, 1} the exact shares are 4.2, 1.2 and 0.6: 4, 1 and 0 leave one cent, which goes to
    // the third. All-zero weights give zeros even for an amount of 100. In the huge row the sum of
    // the weights still fits 64 bits, but 3 times one weight does not.
    const Row rows[] = {
        {"ties go to the lower index", 5, {3, 3}, {3, 2}},
        {"zero weight gets nothing", 7, {0, 5, 5}, {0, 4, 3}},
        {"one over two equal weights", 1, {5, 5}, {1, 0}},
        {"zero amount", 0, {4, 5, 6}, {0, 0, 0}},
        {"all weights zero", 100, {0, 0}, {0, 0}},
        {"no weights", 10, {}, {}},
        {"amount equal to total returns the weights", 12, {2, 3, 7}, {2, 3, 7}},
        {"ticket discount at ten percent", 100, {333, 333, 334}, {33, 33, 34}},
        {"largest remainder beats the lower index", 6, {7, 2, 1}, {4, 1, 1}},
        {"remainders decide", 4, {3, 3, 4}, {1, 1, 2}},
        {"huge products do not overflow", 3, {INT64_MAX / 2, INT64_MAX / 2}, {2, 1}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<qint64> shares = prorate(row.amount, row.weights);
        EXPECT_EQ(shares, row.expected);
    }
}

TEST(Prorate, sharesAlwaysSumToTheAmount)
{
    const std::vector<qint64> weights = {17, 1, 250, 3, 99, 0, 41};
    // 411 is the sum of the weights, so the loop covers every amount that can be spread, both ends
    // included.
    for (qint64 amount = 0; amount <= 411; ++amount) {
        SCOPED_TRACE(amount);
        const std::vector<qint64> shares = prorate(amount, weights);
        qint64 sum = 0;
        for (std::size_t index = 0; index < shares.size(); ++index) {
            EXPECT_LE(shares[index], weights[index]);
            EXPECT_GE(shares[index], 0);
            sum += shares[index];
        }
        EXPECT_EQ(sum, amount);
    }
}

TEST(Prorate, refusesWhatCannotBeSpread)
{
    struct Row
    {
        const char *name;
        qint64 amount;
        std::vector<qint64> weights;
        const char *message;
    };
    // {1, -1} adds up to 0, less than the 3 asked for, yet the message is about the sign: a
    // negative weight is reported ahead of the total.
    const Row rows[] = {
        {"more than the total", 11, {10}, "No se reparte más de lo que suman los renglones"},
        {"more than three equal weights", 10, {1, 1, 1}, "No se reparte más de lo que suman los renglones"},
        {"negative weight", 3, {1, -1}, "Los pesos no pueden ser negativos"},
        {"negative amount", -1, {1}, "No se reparte un monto negativo"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(argumentFailure([&] { prorate(row.amount, row.weights); }), QString::fromUtf8(row.message));
    }
}

TEST(FormatCents, writesPesoSignThousandsAndTwoDecimals)
{
    struct Row
    {
        qint64 cents;
        const char *expected;
    };
    // The minus goes before the peso sign, and cents below 10 are padded. INT64_MIN has no
    // positive counterpart in 64 bits, so its digits cannot come from plain negation.
    const Row rows[] = {{0, "$0.00"},
                        {5, "$0.05"},
                        {-5, "-$0.05"},
                        {123456, "$1,234.56"},
                        {-123456, "-$1,234.56"},
                        {100000000, "$1,000,000.00"},
                        {99999, "$999.99"},
                        {100000, "$1,000.00"},
                        {INT64_MIN, "-$92,233,720,368,547,758.08"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.cents);
        EXPECT_EQ(formatCents(row.cents), QString::fromUtf8(row.expected));
    }
}
