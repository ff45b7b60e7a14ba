/*
 * Table-driven checks of three payment helpers: suggested cash amounts, the split of change into
 * bills and coins, and the one-line reference text for a payment method. The first two work in
 * cents on the same MXN denomination list, and the third depends only on the method and the
 * entered fields.
 */
#include "data/intelligence/cash_options.h"

#include "checkout/payment_references.h"
#include "ui/payment/payment_types.h"

#include <gtest/gtest.h>

namespace {

const std::vector<qint64> &pesos()
{
    // Static because the function returns a reference into this table, which must outlive the
    // call.
    static const BillTable bills = defaultBills();
    return bills.at(QStringLiteral("MXN"));
}

TEST(CashOptions, suggestsTheAmountAndWhatBillsRoundItUpTo)
{
    struct Row
    {
        const char *name;
        qint64 amount;
        int count;
        std::vector<qint64> expected;
    };
    // The exact amount comes first, then ascending round-ups with duplicates merged: 35000 reaches
    // 40000 through both the 10000 and 20000 bills but lists it once. For 2500 the 200 coin would
    // give 2600, which is absent. The upper limit isn't a flat amount plus 50000, since 35000
    // still offers 100000 while 2500 stops at 50000.
    const Row rows[] = {
        {"nothing below a cent", 0, 8, {}},
        {"coins skipped above 20.00", 35000, 8, {35000, 36000, 40000, 50000, 100000}},
        {"small amounts keep coins", 1730, 8, {1730, 1750, 1800, 2000, 5000, 10000, 20000, 50000}},
        {"small amount: every bill up to the amount plus 500",
         50,
         8,
         {50, 100, 200, 500, 1000, 2000, 5000, 10000}},
        {"the 1,000 bill is past the cap", 2500, 8, {2500, 3000, 4000, 5000, 10000, 20000, 50000}},
        {"first n only", 35000, 2, {35000, 36000}},
        {"large amounts round to the large bills", 120000, 8, {120000, 150000, 200000}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cashOptions(row.amount, pesos(), row.count), row.expected);
    }
}

TEST(CashOptions, breaksChangeIntoTheFewestPieces)
{
    using Pieces = std::vector<std::pair<qint64, int>>;
    struct Row
    {
        qint64 change;
        Pieces expected;
    };
    // Whatever is smaller than the smallest coin stays as one last piece, so the pieces still add
    // up to the change: 1087 gives 1000, 50 and a remainder of 37.
    const Row rows[] = {
        {18750, {{10000, 1}, {5000, 1}, {2000, 1}, {1000, 1}, {500, 1}, {200, 1}, {50, 1}}},
        {37, {{37, 1}}},
        {40000, {{20000, 2}}},
        {1087, {{1000, 1}, {50, 1}, {37, 1}}},
        {0, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.change);
        EXPECT_EQ(changeBreakdown(row.change, pesos()), row.expected);
    }
}

TEST(PaymentReference, joinsTheFilledFieldsInTableOrder)
{
    struct Row
    {
        const char *method;
        ReferenceTexts texts;
        const char *expected;
    };
    // Output order belongs to the method, not to the input: the voucher row passes "emi" first but
    // prints the folio first. Values are trimmed, blank ones vanish with their label and
    // separator, and fields the method doesn't use, such as "aut" for a transfer, are ignored.
    const Row rows[] = {
        {"card", {{"aut", "483920"}, {"ult", "4421"}}, "Aut. 483920 · Term. 4421"},
        {"card", {{"aut", " 483920 "}, {"ult", "  "}}, "Aut. 483920"},
        {"voucher", {{"emi", "Edenred"}, {"fol", "V-20491"}}, "Folio V-20491 · Edenred"},
        {"check",
         {{"num", "0001284"}, {"ban", "Banorte"}, {"nom", "Luis Peña"}},
         "Cheque 0001284 · Banorte · Luis Peña"},
        {"transfer", {{"fol", "0291 8847"}, {"nom", "Ana"}, {"ban", "BBVA"}}, "Folio 0291 8847 · Ana · BBVA"},
        {"credit", {{"rec", "Ana"}}, "Recibe Ana"},
        {"transfer", {{"aut", "1"}}, ""},
        {"cash", {{"fol", "1"}}, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected);
        // Expected texts hold "·" and "ñ", so they need UTF-8 decoding; the method keys are plain
        // ASCII.
        EXPECT_EQ(paymentReference(QString::fromLatin1(row.method), row.texts),
                  QString::fromUtf8(row.expected));
    }
}

} // namespace
