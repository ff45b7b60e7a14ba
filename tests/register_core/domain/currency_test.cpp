/*
 * Checks currencies from lookup to display: the built-in catalog, the formatting of cents, the
 * denominations used for counting, and the currencies a business has set up. Lookup by code
 * returns an optional, while resolve and usePrimary fall back to pesos. Currencies compare by code
 * alone, so the cases look at symbols or denominations separately where those matter. A setup read
 * from storage is matched against the catalog to regain its full data.
 */
#include "domain/cash/currency_catalog.h"
#include "domain/cash/currency_setup.h"
#include "domain/cash/exchange_rate.h"

#include <gtest/gtest.h>

TEST(Currency, formatsWithSymbolGroupedUnitsAndTwoCentDigits)
{
    struct Row
    {
        const char *code;
        qint64 cents;
        const char *expected;
    };
    // Amounts are whole cents and the minus sign goes before the symbol. For -5 the units are 0
    // and the cents are padded to two digits, giving "-$0.05". Grouping starts at a thousand
    // units, so 99999 has no comma.
    const Row rows[] = {{"MXN", 123456, "$1,234.56"},
                        {"MXN", -5, "-$0.05"},
                        {"MXN", 0, "$0.00"},
                        {"MXN", 100000000, "$1,000,000.00"},
                        {"MXN", 99999, "$999.99"},
                        {"USD", 100, "US$1.00"},
                        {"USD", -123456789, "-US$1,234,567.89"},
                        {"USD", 0, "US$0.00"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QString::fromUtf8(row.code)).arg(row.cents).toStdString());
        EXPECT_EQ(CurrencyCatalog::resolve(QString::fromUtf8(row.code)).format(row.cents),
                  QString::fromUtf8(row.expected));
    }
    EXPECT_EQ(CurrencyCatalog::mxn().formatWithCode(123456), QStringLiteral("$1,234.56 MXN"));
    EXPECT_EQ(CurrencyCatalog::usd().formatWithCode(-1), QStringLiteral("-US$0.01 USD"));
}

TEST(CurrencyCatalog, findsBuiltInCodesOnly)
{
    // byCode trims the text and ignores letter case, but returns nothing for a code outside the
    // catalog. resolve turns that same miss into pesos.
    EXPECT_EQ(CurrencyCatalog::byCode(QStringLiteral(" usd ")), CurrencyCatalog::usd());
    EXPECT_EQ(CurrencyCatalog::byCode(QStringLiteral("mxn"))->symbol, QStringLiteral("$"));
    EXPECT_FALSE(CurrencyCatalog::byCode(QStringLiteral("EUR")).has_value());
    EXPECT_FALSE(CurrencyCatalog::byCode(QString()).has_value());
    EXPECT_EQ(CurrencyCatalog::resolve(QStringLiteral("EUR")), CurrencyCatalog::mxn());
    EXPECT_EQ(CurrencyCatalog::resolve(QString()), CurrencyCatalog::mxn());
}

TEST(CurrencyCatalog, primaryStartsAsPesosAndFollowsUsePrimary)
{
    CurrencyCatalog catalog;
    EXPECT_EQ(catalog.primary(), CurrencyCatalog::mxn());
    EXPECT_EQ(catalog.primarySymbol(), QStringLiteral("$"));

    EXPECT_EQ(catalog.usePrimary(QStringLiteral("usd")), CurrencyCatalog::usd());
    EXPECT_EQ(catalog.primarySymbol(), QStringLiteral("US$"));
    EXPECT_EQ(catalog.primary().format(250), QStringLiteral("US$2.50"));

    // An unknown code does not keep the earlier choice: the primary currency goes from dollars
    // back to pesos.
    catalog.usePrimary(QStringLiteral("XYZ"));
    EXPECT_EQ(catalog.primarySymbol(), QStringLiteral("$"));

    // Each open register owns its catalog; one never changes another's primary currency.
    CurrencyCatalog other;
    catalog.usePrimary(QStringLiteral("USD"));
    EXPECT_EQ(other.primarySymbol(), QStringLiteral("$"));
}

TEST(Currency, builtInDenominationsSplitIntoBillsAndCoins)
{
    const Currency &mxn = CurrencyCatalog::mxn();
    // The size checks are fatal because front() and back() on an empty list are undefined
    // behavior.
    ASSERT_EQ(mxn.bills().size(), 6U);
    ASSERT_EQ(mxn.coins().size(), 8U);
    // Values are in cents, so 100000 is the 1,000-peso bill and 10 is the ten-cent coin.
    EXPECT_EQ(mxn.bills().front().value, 100000);
    EXPECT_EQ(mxn.bills().back().value, 2000);
    EXPECT_EQ(mxn.coins().front().value, 2000);
    EXPECT_EQ(mxn.coins().back().value, 10);
    // The 20-peso bill and coin share a value but are different denominations.
    EXPECT_NE(mxn.bills().back(), mxn.coins().front());

    const Currency &usd = CurrencyCatalog::usd();
    EXPECT_EQ(usd.bills().size(), 6U);
    EXPECT_EQ(usd.coins().size(), 5U);
    EXPECT_EQ(usd.coins().back().value, 1);
    EXPECT_EQ(usd.plural, QStringLiteral("Dólares"));
    EXPECT_EQ(usd.name, QStringLiteral("Dólar estadounidense"));
    EXPECT_TRUE(usd.canBeCounted());

    // A currency known only by code and symbol has no denominations, so a drawer cannot be counted
    // in it.
    const Currency storedOnly{QStringLiteral("EUR"), QStringLiteral("€"), {}, {}, {}};
    EXPECT_FALSE(storedOnly.canBeCounted());
    EXPECT_EQ(storedOnly.toString(), QStringLiteral("Currency(EUR)"));
    EXPECT_EQ(mxn.coins().back().toString(), QStringLiteral("Denomination(10, coin)"));
}

TEST(Currency, equalityAndHashGoByCodeAlone)
{
    // Symbol and denominations differ from the built-in dollar, yet the two are equal. The hashes
    // must then agree as well, or hashed containers would treat them as different keys.
    const Currency bare{QStringLiteral("USD"), QStringLiteral("$"), {}, {}, {}};
    EXPECT_EQ(bare, CurrencyCatalog::usd());
    EXPECT_EQ(qHash(bare), qHash(CurrencyCatalog::usd()));
    EXPECT_NE(bare, CurrencyCatalog::mxn());
}

TEST(CurrencySetup, restrictsToBuiltInCurrenciesWithoutRepeats)
{
    // Builds a currency with a code and nothing else, so any symbol or denomination seen later
    // must have come from the catalog.
    const auto stored = [](const char *code) { return Currency{QString::fromUtf8(code), {}, {}, {}, {}}; };
    const CurrencySetup setup{stored("EUR"), {stored("usd"), stored("USD"), stored("MXN"), stored("GBP")}};

    // EUR is not built in, so the primary becomes pesos. Of the additional ones, "usd" and "USD"
    // merge into one, MXN is dropped because it is now the primary, and GBP is unknown. One
    // remains.
    const CurrencySetup restricted = setup.restrictedToCatalog();
    EXPECT_EQ(restricted.primary, CurrencyCatalog::mxn());
    ASSERT_EQ(restricted.additional.size(), 1U);
    EXPECT_EQ(restricted.additional.front().symbol, QStringLiteral("US$"));
    EXPECT_TRUE(restricted.additional.front().canBeCounted());

    const std::vector<Currency> all = restricted.all();
    ASSERT_EQ(all.size(), 2U);
    // The primary comes first, followed by the additional currencies.
    EXPECT_EQ(all[0], CurrencyCatalog::mxn());
    EXPECT_EQ(all[1], CurrencyCatalog::usd());
}

TEST(ExchangeRate, writesCodeAndIntegerRate)
{
    const ExchangeRate rate{QStringLiteral("USD"), 1725};
    // The rate is written as the integer it holds, with no scaling or decimals.
    EXPECT_EQ(rate.toJson().dump(), R"({"currency":"USD","rate":1725})");
    EXPECT_EQ(rate.toString(), QStringLiteral("ExchangeRate(USD: 1725)"));
}
