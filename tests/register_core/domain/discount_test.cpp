/*
 * Checks discounts and cash rounding, which both work in whole hundredths: cents for amounts,
 * basis points for percentages. A discount can come from its constructors, from typed text or from
 * stored JSON, and the three treat bad values differently. Constructors throw, typed text gives no
 * discount, and JSON pulls oversized values back into range. Once built, a discount is applied to
 * a base and never takes more than that base.
 */
#include "domain/sale/discount.h"

#include "domain/base/errors.h"
#include "domain/cash/cash_rounding.h"

#include <QSet>

#include <gtest/gtest.h>

TEST(Discount, amountOnNeverTakesMoreThanTheBase)
{
    struct Row
    {
        const char *name;
        Discount discount;
        qint64 base, expected;
    };
    // 1000 basis points are 10 %, and 10 % of 1005 is 100.5, which rounds to 101. A fixed 5000 on
    // a base of 1200 is cut to 1200. A negative base gives 0, so a discount never becomes a
    // surcharge.
    const Row rows[] = {{"ten percent rounds half away", Discount::percent(1000), 1005, 101},
                        {"full percent", Discount::percent(10000), 250, 250},
                        {"amount capped at base", Discount::amount(5000), 1200, 1200},
                        {"amount below base", Discount::amount(300), 1200, 300},
                        {"zero base", Discount::amount(5000), 0, 0},
                        {"negative base", Discount::percent(1000), -500, 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.discount.amountOn(row.base), row.expected);
    }
}

TEST(Discount, constructorsRefuseValuesOutOfRange)
{
    struct Row
    {
        const char *name;
        // Holds the call instead of its result, so the exception is raised inside the try block
        // below and not while the table is being built.
        std::function<void()> make;
        const char *argument, *message;
    };
    // The values sit just outside the allowed range: amounts start at 1 cent, and percentages run
    // from 1 to 10000 basis points.
    const Row rows[] = {
        {"zero amount", [] { Discount::amount(0); }, "cents", "Un descuento en pesos es mayor que cero"},
        {"negative amount", [] { Discount::amount(-1); }, "cents", "Un descuento en pesos es mayor que cero"},
        {"zero percent", [] { Discount::percent(0); }, "basisPoints", "El porcentaje va de 0.01 % a 100 %"},
        {"above full", [] { Discount::percent(10001); }, "basisPoints", "El porcentaje va de 0.01 % a 100 %"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        try {
            row.make();
            // Without this line a constructor that accepts the value would let the row pass
            // unnoticed.
            ADD_FAILURE() << "expected ArgumentError";
        } catch (const ArgumentError &error) {
            EXPECT_EQ(error.argumentName(), QString::fromLatin1(row.argument));
            EXPECT_EQ(error.userMessage(), QString::fromUtf8(row.message));
        }
    }
}

TEST(Discount, labelsAndTextForm)
{
    struct Row
    {
        Discount discount;
        const char *label;
    };
    // Trailing zeros are dropped but inner ones stay: 1200 is "12%", 1250 is "12.5%" and 1205 is
    // "12.05%".
    const Row rows[] = {{Discount::percent(1200), "12%"},
                        {Discount::percent(1250), "12.5%"},
                        {Discount::percent(1205), "12.05%"},
                        {Discount::percent(5), "0.05%"},
                        {Discount::amount(123456), "$1,234.56"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(row.discount.label(), QString::fromUtf8(row.label));
    }
    EXPECT_EQ(Discount::percent(1250).toString(), QStringLiteral("Discount(percent, 1250)"));
    // The two equal amounts collapse into one element. percent(100) has the same number but
    // another kind, so it stays separate.
    QSet<Discount> set{Discount::amount(100), Discount::amount(100), Discount::percent(100)};
    EXPECT_EQ(set.size(), 2);
}

TEST(ParseHundredths, readsTypedAmounts)
{
    struct Row
    {
        const char *text;
        std::optional<qint64> expected;
    };
    // A dot or a comma may mark the decimals, so "12,5" and "12.5" both give 1250. Grouping commas
    // are therefore refused, as in "1,234.50". A third decimal is refused too, not rounded. Digits
    // may be missing on one side of the mark but not on both. The last row is too large for qint64
    // and gives nothing instead of wrapping around.
    const Row rows[] = {{"12", 1200},
                        {"12.5", 1250},
                        {"12,5", 1250},
                        {"$ 7.05", 705},
                        {".5", 50},
                        {"5.", 500},
                        {"  $12.50 ", 1250},
                        {"0", 0},
                        {"1,234.50", std::nullopt},
                        {"12.345", std::nullopt},
                        {"-5", std::nullopt},
                        {"abc", std::nullopt},
                        {"", std::nullopt},
                        {".", std::nullopt},
                        {"99999999999999999999", std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parseHundredths(QString::fromUtf8(row.text)), row.expected);
    }
}

TEST(Discount, parseGivesAbsentForWhatIsNoDiscount)
{
    // Zero is readable as a number but is no discount, so parse returns nothing where the
    // constructor would throw.
    EXPECT_EQ(Discount::parse(QStringLiteral("0"), DiscountKind::amount), std::nullopt);
    EXPECT_EQ(Discount::parse(QStringLiteral("0.00"), DiscountKind::percent), std::nullopt);
    EXPECT_EQ(Discount::parse(QStringLiteral("100"), DiscountKind::percent), Discount::percent(10000));
    // 100.01 reads as 10001, which is above the full percentage; as an amount, in the next line,
    // the same number is valid.
    EXPECT_EQ(Discount::parse(QStringLiteral("100.01"), DiscountKind::percent), std::nullopt);
    EXPECT_EQ(Discount::parse(QStringLiteral("100.01"), DiscountKind::amount), Discount::amount(10001));
    EXPECT_EQ(Discount::parse(QStringLiteral("12.5"), DiscountKind::percent), Discount::percent(1250));
}

TEST(Discount, jsonReadsLenientlyAndRoundTrips)
{
    struct Row
    {
        const char *json;
        std::optional<Discount> expected;
    };
    // Stored data is forgiven more than typed text. A percentage of 25000 is lowered to 10000,
    // 12.9 loses its fraction, and a missing or unknown kind reads as an amount. 1e300 stops at
    // INT64_MAX; converting such a double directly to an integer would be undefined behavior.
    // Zero, negative values, text and anything that is not an object give no discount.
    const Row rows[] = {{R"({"kind":"percent","value":25000})", Discount::percent(10000)},
                        {R"({"kind":"amount","value":0})", std::nullopt},
                        {R"({"value":150})", Discount::amount(150)},
                        {R"({"kind":"percent","value":12.9})", Discount::percent(12)},
                        {R"({"kind":"percent","value":"12"})", std::nullopt},
                        {R"({"kind":"weird","value":5})", Discount::amount(5)},
                        {R"({"kind":"percent","value":-3})", std::nullopt},
                        {R"({"kind":"amount","value":1e300})", Discount::amount(INT64_MAX)},
                        {"null", std::nullopt},
                        {"[1]", std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(Discount::fromJson(parseJson(row.json)), row.expected);
    }
    const Discount discount = Discount::percent(1250);
    EXPECT_EQ(dumpJson(discount.toJson()), R"({"kind":"percent","value":1250})");
    EXPECT_EQ(Discount::fromJson(discount.toJson()), discount);
}

TEST(CashRounding, keysStepsAndLenientReading)
{
    struct Row
    {
        const char *key;
        CashRounding expected;
    };
    // Fifty cents is accepted under two spellings, but only fifty_cents is written, as checked
    // below. Other text, "PESO" included, means no rounding.
    const Row rows[] = {{"peso", CashRounding::peso},
                        {"fifty_cents", CashRounding::fiftyCents},
                        {"fiftyCents", CashRounding::fiftyCents},
                        {"none", CashRounding::none},
                        {"PESO", CashRounding::none},
                        {"", CashRounding::none}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(cashRoundingFromKey(QString::fromLatin1(row.key)), row.expected);
    }
    EXPECT_EQ(toKey(CashRounding::fiftyCents), QStringLiteral("fifty_cents"));
    // Steps are in cents. No rounding is a step of 1 and not 0, so every whole amount is already a
    // multiple of it and dividing by the step stays valid.
    EXPECT_EQ(cashRoundingStep(CashRounding::none), 1);
    EXPECT_EQ(cashRoundingStep(CashRounding::fiftyCents), 50);
    EXPECT_EQ(cashRoundingStep(CashRounding::peso), 100);
}
