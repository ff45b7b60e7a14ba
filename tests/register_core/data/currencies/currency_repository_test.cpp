/*
 * Checks which money settings and shift exchange rates come back from storage, and what a read
 * makes of values it cannot use. Tests plant codes with direct SQL on money_settings, past the
 * repository's saving, and read them through CurrencyRepository, or save through it and look at
 * the raw columns. Migration leaves the settings table empty, so the row must be made by a
 * currency read or by a save before SQL can update it. Rates are kept per shift, apart from the
 * settings.
 */
#include "data/currencies/currency_repository.h"

#include "domain/cash/currency_catalog.h"
#include "support/test_register_database.h"

#include <gtest/gtest.h>

namespace {

class Currencies : public ::testing::Test
{
protected:
    Currencies() { currencies.migrate(); }

    void store(const char *primary, const char *additional)
    {
        // Makes the settings row. On an empty table the UPDATE below would change nothing and
        // report no error, and the planted codes would be lost.
        currencies.readCurrencies();
        SQLite::Statement update(registerDb.db(),
                                 "UPDATE money_settings SET primary_currency = ?, additional_currencies = ?");
        update.bind(1, primary);
        update.bind(2, additional);
        update.exec();
    }

    std::string stored(const char *column)
    {
        // The column name is spliced in because SQL placeholders stand for values, not for
        // columns. A row must already exist when this runs.
        SQLite::Statement query(registerDb.db(), std::string("SELECT ") + column + " FROM money_settings");
        query.executeStep();
        return query.getColumn(0).getString();
    }

    static QStringList codes(const std::vector<Currency> &list)
    {
        QStringList result;
        for (const Currency &currency : list) {
            result.append(currency.code);
        }
        return result;
    }

    // The repository is built from the two members above it, so it has to stay below them.
    TestRegisterDatabase registerDb;
    CurrencyCatalog formatting;
    CurrencyRepository currencies{registerDb.db(), formatting, registerDb.clock};
};

TEST_F(Currencies, newDatabaseHasPesosAndTaxIncluded)
{
    const CurrencySetup setup = currencies.readCurrencies();
    EXPECT_EQ(setup.primary.code, QStringLiteral("MXN"));
    EXPECT_TRUE(setup.additional.empty());
    const TaxSettings tax = currencies.readTax();
    EXPECT_TRUE(tax.pricesIncludeTax);
    EXPECT_FALSE(tax.showBreakdownOnReceipt);
    EXPECT_EQ(tax.defaultRate.code, QStringLiteral("iva16"));
}

// The sale screen reads the tax at every scan: a read writes nothing, and the defaults of a table
// without its row are those the row would be made with.
TEST_F(Currencies, readingTheTaxWritesNothingAndReadsTheDefaultsOfAMissingRow)
{
    // Runs before anything has made the row, so these values come from the defaults alone.
    const TaxSettings missing = currencies.readTax();
    SQLite::Statement rows(registerDb.db(), "SELECT COUNT(*) FROM money_settings");
    rows.executeStep();
    EXPECT_EQ(rows.getColumn(0).getInt(), 0);
    // Ends the SELECT, which was stepped once and not run to its end, before the same connection
    // writes the row.
    rows.reset();

    currencies.readCurrencies();
    const TaxSettings made = currencies.readTax();
    EXPECT_EQ(missing.pricesIncludeTax, made.pricesIncludeTax);
    EXPECT_EQ(missing.showBreakdownOnReceipt, made.showBreakdownOnReceipt);
    EXPECT_EQ(missing.defaultRate.code, made.defaultRate.code);
}

TEST_F(Currencies, storedCodesAreCleanedOnRead)
{
    struct Row
    {
        const char *name;
        const char *primary;
        const char *additional;
        QString expectedPrimary;
        QStringList expectedAdditional;
    };
    // In the first row " usd " is trimmed and raised to USD, the empty piece is dropped and the
    // second USD is a repeat. In the second, EUR falls back to MXN, which then may not stay among
    // the additional codes.
    const Row rows[] = {
        {"blanks, empty pieces and repeats",
         "MXN",
         " usd ,, USD",
         QStringLiteral("MXN"),
         {QStringLiteral("USD")}},
        {"unknown codes", "EUR", "GBP,MXN", QStringLiteral("MXN"), {}},
        {"the primary among the additional",
         "USD",
         "USD,MXN",
         QStringLiteral("USD"),
         {QStringLiteral("MXN")}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        store(row.primary, row.additional);
        const CurrencySetup setup = currencies.readCurrencies();
        EXPECT_EQ(setup.primary.code, row.expectedPrimary);
        EXPECT_EQ(codes(setup.additional), row.expectedAdditional);
    }
}

TEST_F(Currencies, savingStoresEachOtherCodeOnceAndSwitchesFormatting)
{
    // USD repeats the primary and the last MXN repeats the first, so one MXN is left to store.
    currencies.saveCurrencies(CurrencySetup{
        CurrencyCatalog::usd(), {CurrencyCatalog::mxn(), CurrencyCatalog::usd(), CurrencyCatalog::mxn()}});

    EXPECT_EQ(stored("primary_currency"), "USD");
    EXPECT_EQ(stored("additional_currencies"), "MXN");
    // The repository works on the fixture's own catalog, so a save shows there without a reload.
    EXPECT_EQ(formatting.primary().code, QStringLiteral("USD"));
}

TEST_F(Currencies, taxSettingsRoundTripAndUnknownRateReadsAsIva16)
{
    // Each value differs from its default, so a save that stored nothing would fail here.
    currencies.saveTax(TaxSettings{false, true, *TaxRate::byCode(QStringLiteral("iva8"))});
    EXPECT_FALSE(currencies.readTax().pricesIncludeTax);
    EXPECT_TRUE(currencies.readTax().showBreakdownOnReceipt);
    EXPECT_EQ(currencies.readTax().defaultRate.code, QStringLiteral("iva8"));

    registerDb.db().exec("UPDATE money_settings SET default_tax_rate = 'iva99'");
    EXPECT_EQ(currencies.readTax().defaultRate.code, QStringLiteral("iva16"));
}

TEST_F(Currencies, theFirstCaptureOfAShiftRateWins)
{
    store("MXN", "USD");
    // The primary currency needs no rate; only the additional USD is missing.
    EXPECT_EQ(codes(currencies.missingRates(QStringLiteral("s1"))), QStringList{QStringLiteral("USD")});

    currencies.captureRates(QStringLiteral("s1"), {{QStringLiteral("usd"), 1725}});
    // USD keeps 1725 from the first call, where it was given in lower case, and 1800 is ignored.
    // EUR is new and is stored. The result holds the shift's rates from both calls, with EUR ahead
    // of the earlier USD.
    const std::vector<ExchangeRate> rates = currencies.captureRates(
        QStringLiteral("s1"), {{QStringLiteral("USD"), 1800}, {QStringLiteral("EUR"), 1900}});

    EXPECT_EQ(rates,
              (std::vector<ExchangeRate>{{QStringLiteral("EUR"), 1900}, {QStringLiteral("USD"), 1725}}));
    EXPECT_EQ(currencies.rateOf(QStringLiteral("s1"), QStringLiteral("usd")),
              (ExchangeRate{QStringLiteral("USD"), 1725}));
    EXPECT_FALSE(currencies.rateOf(QStringLiteral("s2"), QStringLiteral("USD")));
    EXPECT_TRUE(currencies.missingRates(QStringLiteral("s1")).empty());
}

TEST_F(Currencies, aRateThatIsNotPositiveIsNeverStored)
{
    // The zero rate is skipped without failing the call, and the EUR rate beside it is still kept.
    EXPECT_EQ(currencies.captureRates(QStringLiteral("s1"),
                                      {{QStringLiteral("USD"), 0}, {QStringLiteral("EUR"), 1900}}),
              (std::vector<ExchangeRate>{{QStringLiteral("EUR"), 1900}}));
}

} // namespace
