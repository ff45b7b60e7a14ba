/*
 * Exercises the two ways of reading a recorded sale. SaleRecorded::fromJson is lenient: it trims
 * text, cuts fractions off and lets values it cannot use become zero or absent.
 * SaleRecorded::checked takes lists of required keys, keeps text as written, rounds money and
 * raises a TypeError naming the key it cannot read. Both give the same type, so the same accessors
 * answer differently depending on how the sale was made. The static readers shiftIdOf and
 * customerIdOf work on the JSON directly and have to agree with the accessors.
 */
#include "domain/events/sale_recorded.h"

#include "domain/base/errors.h"
#include "domain/sale/tax_breakdown.h"

#include <gtest/gtest.h>

TEST(SaleRecorded, writesBackExactlyWhatItRead)
{
    // Key order, a whole double, an integer and keys this build does not know all survive.
    const std::string written =
        R"({"receiptNumber":"A1-7","zeta":{"n":1},"lines":[{"productId":"p1",)"
        R"("quantity":4.0,"unitPrice":250,"futureKey":[1,2]}],"payments":[{"method":"cash",)"
        R"("amount":1000}],"total":1000,"alpha":true})";

    const SaleRecorded sale = SaleRecorded::fromJson(parseJson(written));

    // The comparison is on text, so 4.0 may not become 4, and zeta before lines with alpha at the
    // end shows that keys are not sorted.
    EXPECT_EQ(dumpJson(sale.toJson()), written);
}

TEST(SaleRecorded, readsEveryFieldByOneRule)
{
    struct Row
    {
        const char *name;
        const char *payload;
        std::optional<QString> shiftId;
        qint64 total;
        std::size_t payments;
        // This and firstMethod are looked at just when the row yields a payment; in the other rows
        // they are fillers.
        qint64 firstAmount;
        std::optional<QString> firstMethod;
    };
    // Truncation goes toward zero, so 99.9 gives 99 and -3.7 gives -3. A missing or null total is
    // 0, while a missing or blank text is no value. In the row with four payment elements, the
    // number, the text and the null are dropped, so the object at the end becomes the first
    // payment.
    const Row rows[] = {
        {"well formed", R"({"shiftId":"s1","total":1200,"payments":[{"method":"card","amount":1200}]})",
         QStringLiteral("s1"), 1200, 1, 1200, QStringLiteral("card")},
        {"a double total truncates", R"({"total":99.9,"payments":[{"amount":-3.7}]})", std::nullopt, 99, 1,
         -3, std::nullopt},
        {"text of another type reads as its JSON text, a number of another type as zero",
         R"({"shiftId":7,"total":"mucho","payments":[{"method":1,"amount":"x"}]})", QStringLiteral("7"), 0, 1,
         0, QStringLiteral("1")},
        {"text is trimmed and blank text is absent",
         R"({"shiftId":"  ","payments":[{"method":" card ","amount":5}]})", std::nullopt, 0, 1, 5,
         QStringLiteral("card")},
        {"only object payments count", R"({"payments":[3,"cash",null,{"amount":5}]})", std::nullopt, 0, 1, 5,
         std::nullopt},
        {"payments not an array", R"({"payments":{"amount":5}})", std::nullopt, 0, 0, 0, std::nullopt},
        {"null is absent", R"({"shiftId":null,"total":null})", std::nullopt, 0, 0, 0, std::nullopt},
        {"a customer named", R"({"shiftId":" s2","customerId":" c1 "})", QStringLiteral("s2"), 0, 0, 0,
         std::nullopt},
        {"a customer of another type", R"({"customerId":12})", std::nullopt, 0, 0, 0, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const SaleRecorded sale = SaleRecorded::fromJson(parseJson(row.payload));
        EXPECT_EQ(sale.shiftId(), row.shiftId);
        EXPECT_EQ(SaleRecorded::shiftIdOf(parseJson(row.payload)), row.shiftId) << "read in place";
        // The two readers are compared with each other and not with an expected value, so the
        // customer rows pin their agreement, not what " c1 " or 12 reads as.
        EXPECT_EQ(SaleRecorded::customerIdOf(parseJson(row.payload)), sale.customerId());
        EXPECT_EQ(sale.total(), row.total);
        const std::vector<SaleRecordedPayment> payments = sale.payments();
        ASSERT_EQ(payments.size(), row.payments);
        if (!payments.empty()) {
            EXPECT_EQ(payments.front().amount, row.firstAmount);
            EXPECT_EQ(payments.front().method, row.firstMethod);
        }
    }
}

TEST(SaleRecorded, readsForeignCashOnlyWhereItsNumbersAre)
{
    const SaleRecorded sale = SaleRecorded::fromJson(parseJson(
        R"({"payments":[{"method":"cash","currency":"USD","amountInCurrency":1000.7,"exchangeRate":1700,)"
        R"("amount":15000},{"method":"cash","currency":"USD","amountInCurrency":"10","exchangeRate":null}]})"));

    const std::vector<SaleRecordedPayment> payments = sale.payments();

    ASSERT_EQ(payments.size(), 2u);
    EXPECT_EQ(payments[0].currency, QStringLiteral("USD"));
    EXPECT_EQ(payments[0].amountInCurrency, 1000);
    EXPECT_EQ(payments[0].exchangeRate, 1700);
    // Text and null both give no value here. That differs from amount, where text of the wrong
    // type reads as 0, and it keeps an unreadable foreign amount apart from a real zero.
    EXPECT_EQ(payments[1].amountInCurrency, std::nullopt);
    EXPECT_EQ(payments[1].exchangeRate, std::nullopt);
}

TEST(SaleRecorded, readsItsLines)
{
    const SaleRecorded sale = SaleRecorded::fromJson(
        parseJson(R"({"lines":[{"productId":"p1","quantity":1.5,"unitPrice":300},"roto",{"quantity":2}]})"));

    const std::vector<SaleRecordedLine> lines = sale.lines();

    // Three elements give two lines: the bare text "roto" is skipped, so index 1 is the third
    // element of the array.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].productId, QStringLiteral("p1"));
    EXPECT_DOUBLE_EQ(lines[0].quantity, 1.5);
    EXPECT_EQ(lines[0].unitPrice, 300);
    // An object without a product is still a line; only its productId is absent.
    EXPECT_EQ(lines[1].productId, std::nullopt);
    EXPECT_DOUBLE_EQ(lines[1].quantity, 2.0);
}

// A sale of this build splits each line's discount by kind and keeps the cash handed over; a sale of
// an older build holds only the lump discount and the amount, and still reads.
TEST(SaleRecorded, readsSplitDiscountsAndWhatWasHandedOverWhereThePayloadHasThem)
{
    // In the first line the parts add up to the lump, 1500 + 500 = 2000. In the second the manual
    // discount is the whole 750, and the third has the lump of 300 with no parts.
    const SaleRecorded sale = SaleRecorded::fromJson(parseJson(
        R"({"lines":[{"productId":"p1","discount":2000,"promotion":"2x1","promotionDiscount":1500,)"
        R"("ticketDiscountShare":500},{"productId":"p2","discount":750,"manualDiscount":750,)"
        R"("discountLabel":" cliente "},{"productId":"p3","discount":300}],)"
        R"("payments":[{"method":"cash","amount":20000,"tendered":25000},{"method":"card","amount":100}]})"));

    const std::vector<SaleRecordedLine> lines = sale.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].splitDiscounts);
    EXPECT_EQ(lines[0].promotionDiscount, 1500);
    // This key is not in the line. Once a line counts as split, a part it does not mention reads
    // as 0, and it need not have all three parts.
    EXPECT_EQ(lines[0].manualDiscount, 0);
    EXPECT_EQ(lines[0].ticketDiscountShare, 500);
    EXPECT_TRUE(lines[1].splitDiscounts);
    EXPECT_EQ(lines[1].manualDiscount, 750);
    EXPECT_EQ(lines[1].discountLabel, QStringLiteral("cliente"));
    EXPECT_FALSE(lines[2].splitDiscounts) << "an older sale: the lump discount only";
    EXPECT_EQ(lines[2].discount, 300);
    const std::vector<SaleRecordedPayment> payments = sale.payments();
    ASSERT_EQ(payments.size(), 2u);
    EXPECT_EQ(payments[0].tendered, 25000);
    // No tendered key means no value, not 0 and not the amount paid.
    EXPECT_EQ(payments[1].tendered, std::nullopt);
}

TEST(SaleRecorded, readsTheTaxBreakdownAndAnUnreadableOneOnlyWhenChecked)
{
    // The tax is taken out of an amount that already includes it: 11600 / 1.16 = 10000, which
    // leaves 1600 as the tax.
    const Json breakdown = TaxBreakdown::of({TaxedAmount::extract(11600, TaxRate::of(1600))}).toJson();
    EXPECT_EQ(SaleRecorded::fromJson(Json{{"taxBreakdown", breakdown}}).taxBreakdown().taxTotal(), 1600);
    EXPECT_TRUE(SaleRecorded::fromJson(Json::object()).taxBreakdown().groups().empty());
    // An object, but not in the shape that toJson() produces for a breakdown.
    const Json unreadable{{"taxBreakdown", Json{{"IVA", 1600}}}};
    EXPECT_TRUE(SaleRecorded::fromJson(unreadable).taxBreakdown().groups().empty());
    // No key is listed as required here, and it still throws: the empty lists relax missing keys,
    // not values that are present and unreadable.
    EXPECT_THROW(SaleRecorded::checked(unreadable, {}).taxBreakdown(), TypeError);
}

TEST(SaleRecorded, refusesAPayloadThatIsNotAnObject)
{
    // Even the lenient reading needs an object at the top. The static readers refuse the same
    // payloads, so skipping the construction of a SaleRecorded does not skip this check.
    for (const char *payload : {"[]", "3", "\"venta\"", "null"}) {
        SCOPED_TRACE(payload);
        EXPECT_THROW(SaleRecorded::fromJson(parseJson(payload)), TypeError);
        EXPECT_THROW(SaleRecorded::customerIdOf(parseJson(payload)), TypeError);
        EXPECT_THROW(SaleRecorded::shiftIdOf(parseJson(payload)), TypeError);
    }
}

TEST(SaleRecordedChecked, readsTextAsWrittenAndRoundsMoney)
{
    // The fractions are chosen to fix the rounding rule as half away from zero. 10.5 to 11 and
    // 100.5 to 101 rule out rounding halves to even, and -0.5 to -1 rules out rounding halves
    // upward. 0.4 goes to 0.
    const SaleRecorded sale = SaleRecorded::checked(
        parseJson(R"({"receiptNumber":" A-1 ","total":99.5,"change":-0.5,"rounding":0.4,"note":"",)"
                  R"("lines":[{"productId":"p1","description":"Pan","quantity":1.5,"unitPrice":799.6,)"
                  R"("discount":10.5,"unitCost":300,"promotion":"2x1"}],)"
                  R"("payments":[{"method":"cash","amount":100.5,"currency":"USD","amountInCurrency":5.5,)"
                  R"("exchangeRate":1700}]})"),
        {{"total"}, {"productId"}, {"method"}});

    // The spaces stay, whereas the lenient reading trims its text.
    EXPECT_EQ(sale.receiptNumber(), QStringLiteral(" A-1 "));
    EXPECT_EQ(sale.note(), QString());
    EXPECT_EQ(sale.total(), 100);
    EXPECT_EQ(sale.change(), -1);
    EXPECT_EQ(sale.rounding(), 0);
    EXPECT_EQ(sale.ticketDiscount(), 0) << "a missing amount reads as 0";
    const std::vector<SaleRecordedLine> lines = sale.lines();
    ASSERT_EQ(lines.size(), 1u);
    // Quantities are not money and keep their fraction.
    EXPECT_DOUBLE_EQ(lines[0].quantity, 1.5);
    EXPECT_EQ(lines[0].unitPrice, 800);
    EXPECT_EQ(lines[0].discount, 11);
    EXPECT_EQ(lines[0].unitCost, 300);
    EXPECT_EQ(lines[0].description, QStringLiteral("Pan"));
    EXPECT_EQ(lines[0].promotion, QStringLiteral("2x1"));
    const std::vector<SaleRecordedPayment> payments = sale.payments();
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_EQ(payments[0].amount, 101);
    EXPECT_EQ(payments[0].amountInCurrency, 6);
    EXPECT_EQ(payments[0].exchangeRate, 1700);
}

TEST(SaleRecordedChecked, failsNamingTheKeyItCannotRead)
{
    // The three lists are the required keys of the sale, of each line and of each payment. Their
    // order matters: a line lacking both description and quantity is reported under description,
    // which is listed first.
    const SaleRecordedChecks required{{"total"}, {"productId", "description", "quantity"}, {"method"}};
    struct Row
    {
        const char *name;
        const char *payload;
        const char *key;
    };
    // An element of the wrong type is reported under the name of its list, while a bad value
    // inside an element is reported under its own key. An explicit null does not satisfy a
    // required key. Optional keys such as shiftId are still checked for type when present.
    const Row rows[] = {
        {"required sale key missing", R"({"lines":[]})", "total"},
        {"required sale key null", R"({"total":null})", "total"},
        {"amount of another type", R"({"total":"mucho"})", "total"},
        {"optional text of another type", R"({"total":1,"shiftId":7})", "shiftId"},
        {"lines not a list", R"({"total":1,"lines":{"productId":"p1"}})", "lines"},
        {"a line that is not an object", R"({"total":1,"lines":["roto"]})", "lines"},
        {"required line keys named in their order", R"({"total":1,"lines":[{"productId":"p1"}]})",
         "description"},
        {"a quantity of another type",
         R"({"total":1,"lines":[{"productId":"p1","description":"Pan","quantity":"dos"}]})", "quantity"},
        {"a payment that is not an object", R"({"total":1,"payments":[3]})", "payments"},
        {"a payment without its method", R"({"total":1,"payments":[{"amount":5}]})", "method"},
        {"a payment amount of another type", R"({"total":1,"payments":[{"method":"cash","amount":"5"}]})",
         "amount"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        try {
            const SaleRecorded sale = SaleRecorded::checked(parseJson(row.payload), required);
            // The results are discarded; the calls give each part of the payload a chance to throw
            // inside the try block, whether the fault shows on construction or on access.
            sale.total();
            sale.shiftId();
            sale.lines();
            sale.payments();
            // Reached when nothing has thrown; without it, a row that reads without complaint
            // would pass unnoticed.
            ADD_FAILURE() << "read without an error";
        } catch (const TypeError &error) {
            EXPECT_EQ(error.key(), QString::fromUtf8(row.key));
        }
    }
}

TEST(SaleRecordedChecked, readsMissingOptionalValuesAsAbsent)
{
    // A total of 0 meets the requirement, as the key has to be present and not positive. Null for
    // the optional shiftId and lines is the same as leaving them out.
    const SaleRecorded sale = SaleRecorded::checked(
        parseJson(R"({"total":0,"shiftId":null,"lines":null,"payments":[{"method":"card"}]})"),
        {{"total"}, {}, {}});

    EXPECT_EQ(sale.shiftId(), std::nullopt);
    EXPECT_EQ(sale.receiptNumber(), std::nullopt);
    EXPECT_TRUE(sale.lines().empty());
    ASSERT_EQ(sale.payments().size(), 1u);
    // The payment has no amount and none was required, so it reads as 0 instead of failing.
    EXPECT_EQ(sale.payments()[0].amount, 0);
    EXPECT_EQ(sale.payments()[0].reference, std::nullopt);
}

TEST(SaleRecordedChecked, aReaderMaySkipListElementsThatAreNotObjects)
{
    // The fourth value changes what happens to "roto", 3 and null, which are passed over. Without
    // it, as in the failure rows above, such an element raises a TypeError naming the list.
    const SaleRecorded sale = SaleRecorded::checked(
        parseJson(R"({"lines":[{"productId":"p1","quantity":2},"roto",3],"payments":[null,{"amount":5}]})"),
        {{}, {"quantity"}, {}, SaleRecordedChecks::OtherElements::skip});

    ASSERT_EQ(sale.lines().size(), 1u);
    EXPECT_DOUBLE_EQ(sale.lines()[0].quantity, 2.0);
    EXPECT_EQ(sale.payments().size(), 1u);
    // Skipping covers elements that are not objects. This line is an object, so its missing
    // quantity is an error as before.
    EXPECT_THROW(SaleRecorded::checked(parseJson(R"({"lines":[{"productId":"p1"}]})"),
                                       {{}, {"quantity"}, {}, SaleRecordedChecks::OtherElements::skip})
                     .lines(),
                 TypeError)
        << "a required key is still required";
}
