/*
 * Checks how figures typed by a person are read as plain numbers, as quantities and as money. The
 * first two readers share one table-driven helper, since both return an optional value with an
 * error text. The same comma can mean different things to them, so each has a table of its own.
 */
#include "domain/base/typed_number.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// No value comes in two kinds: refused input carries a message, while blank input carries none
// because nothing was typed.
struct TypedCase
{
    const char *text;
    std::optional<double> value;
    bool refusedWithMessage;
};

// Taking the array by reference lets the compiler deduce its length, and the function pointer lets
// both readers share the checks.
template <std::size_t count>
void expectReads(const TypedCase (&cases)[count], TypedNumber (*reader)(const QString &))
{
    for (const TypedCase &c : cases) {
        const TypedNumber read = reader(QString::fromUtf8(c.text));
        SCOPED_TRACE(c.text);
        // This must stop the helper on a mismatch, because the next check dereferences the value.
        ASSERT_EQ(read.value.has_value(), c.value.has_value());
        if (c.value) {
            EXPECT_DOUBLE_EQ(*read.value, *c.value);
        }
        EXPECT_EQ(!read.error.isEmpty(), c.refusedWithMessage) << read.error.toStdString();
    }
}

TEST(TypedNumber, ReadsCommasAsThousandsOrTwoDecimalsAndRefusesTheRest)
{
    // A comma followed by three digits separates thousands, so "1,500" is 1500; followed by one or
    // two it is the decimal mark, so "1,5" is 1.5. Four digits, uneven groups or a point before
    // the comma are refused, and so are exponents, words and figures that are too large. One
    // leading currency sign is allowed.
    const TypedCase cases[] = {
        {"25,50", 25.50, false},
        {"1,500", 1500.0, false},
        {"1,500.50", 1500.50, false},
        {"1,234,567.5", 1234567.5, false},
        {"1,5", 1.5, false},
        {"$1,234.5", 1234.5, false},
        {" 12 ", 12.0, false},
        {"$ 20", 20.0, false},
        {"-5", -5.0, false},
        {".5", 0.5, false},
        {"2,5000", std::nullopt, true},
        {"1,50,000", std::nullopt, true},
        {"1.500,50", std::nullopt, true},
        {",", std::nullopt, true},
        {"NaN", std::nullopt, true},
        {"Infinity", std::nullopt, true},
        {"1e999", std::nullopt, true},
        {"1e3", std::nullopt, true},
        {"abc", std::nullopt, true},
        {"99999999999999", std::nullopt, true},
        {"", std::nullopt, false},
        {"  $ ", std::nullopt, false},
        // A zero before the comma is never a thousands group.
        {"0,250", 0.25, false},
        {"0,125", 0.125, false},
        {"-0,5", -0.5, false},
        {"00,250", 0.25, false},
        {"$ 0,2500", 0.25, false},
        {"0,250,000", std::nullopt, true},
        {"0,250.5", std::nullopt, true},
        // Letters are never read around a figure: a unit or a currency word is a mistake here.
        {"12kg", std::nullopt, true},
        {"$12.50 MXN", std::nullopt, true},
        {"12 pesos", std::nullopt, true},
    };
    expectReads(cases, readTypedNumber);
}

TEST(TypedNumber, QuantitiesReadEveryCommaAsTheDecimalPoint)
{
    // Here "1,500" is one and a half, where the general reader sees fifteen hundred. Only one
    // separator fits a figure, so "1,5,0" and "1.500,5" are refused.
    const TypedCase cases[] = {
        {"1,500", 1.5, false},         {"0,250", 0.25, false},          {"1,5", 1.5, false},
        {" 2 ", 2.0, false},           {"0.350", 0.35, false},          {"-1,5", -1.5, false},
        {"1,5,0", std::nullopt, true}, {"1.500,5", std::nullopt, true}, {"2kg", std::nullopt, true},
        {"nan", std::nullopt, true},   {"", std::nullopt, false},
    };
    expectReads(cases, readTypedQuantity);
}

TEST(TypedNumber, MoneyIsPositiveCentsRoundedHalfAway)
{
    // Commas follow the general reader, so "1,000" is 100000 cents. Half a cent rounds up, giving
    // 1 for "0.005", but "0.004" rounds to 0 and is refused like any amount that is not positive.
    const std::pair<const char *, std::optional<qint64>> cases[] = {
        {"1,000", 100000},    {"7.5", 750},          {"$ 20", 2000},          {"25,50", 2550},
        {"0,250", 25},        {"0.005", 1},          {"0.004", std::nullopt}, {"0", std::nullopt},
        {"-5", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt},      {"2,5000", std::nullopt},
    };
    for (const auto &[text, cents] : cases) {
        // Blank, malformed and non-positive input all give the same empty result, with no message
        // to tell them apart.
        EXPECT_EQ(parseMoneyInput(QString::fromUtf8(text)), cents) << text;
    }
}

} // namespace
