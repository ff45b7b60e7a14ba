/*
 * Checks the event that carries a shop's settings. One test writes a full set of settings,
 * currencies, tax and cash rules and reads it back; the other starts from a small older payload
 * and varies it. Reading separates optional parts, which fall back to defaults or stay empty, from
 * values of a wrong type, which raise TypeError. Since some malformed parts are tolerated and
 * others are not, the two lists of cases in the second test mark where that border runs.
 */
#include "domain/events/business_settings_events.h"

#include "domain/base/errors.h"
#include "domain/cash/currency_catalog.h"

#include <gtest/gtest.h>

namespace {

// Settings with non-default values in the parts the round trip compares, so a field lost on the
// way cannot pass by equalling its default.
BusinessSettings pharmacy()
{
    BusinessSettings business =
        BusinessSettings::defaultsFor(BusinessType::pharmacy, QStringLiteral("Farmacia"));
    business.creditEnabled = true;
    business.suppliersEnabled = true;
    // Leaves out cash and lists check before card on purpose: the payload must come out as cash,
    // card, check, with cash added and the order fixed.
    business.paymentMethods = {PaymentMethod::check, PaymentMethod::card};
    business.defaultMarginPercent = 35;
    // Not in alphabetical order, so the comparison after reading would notice a sorted container.
    business.marginByDepartment = {{QStringLiteral("Medicinas"), 20}, {QStringLiteral("Bebés"), 15}};
    business.profile.taxId = QStringLiteral("SOL010101AAA");
    // Set so that its absence from the payload proves the logo is left out, not merely that there
    // was none.
    business.profile.logoPng = QByteArray("png-bytes");
    business.country = QStringLiteral("México");
    return business;
}

TEST(BusinessSettingsSaved, readsBackWhatIsWrittenWithoutTheLogo)
{
    const CurrencySetup currencies{CurrencyCatalog::resolve(QStringLiteral("MXN")),
                                   {*CurrencyCatalog::byCode(QStringLiteral("USD"))}};
    const TaxSettings tax{false, true, TaxRate::of(800)};
    CashRules rules;
    rules.blindCut = true;
    const Json payload = businessSettingsSavedPayload(pharmacy(), currencies, tax, rules);
    EXPECT_EQ(payload["paymentMethods"], Json({"cash", "card", "check"}));
    EXPECT_FALSE(payload["profile"].contains("logo"));

    const BusinessSettingsSaved read = BusinessSettingsSaved::fromJson(payload);
    EXPECT_EQ(read.businessName, QStringLiteral("Farmacia"));
    EXPECT_EQ(read.businessType, BusinessType::pharmacy);
    EXPECT_TRUE(read.modules.credit);
    EXPECT_EQ(read.modules.suppliers, true);
    EXPECT_EQ(read.paymentMethods,
              (PaymentMethodSet{PaymentMethod::cash, PaymentMethod::card, PaymentMethod::check}));
    EXPECT_EQ(read.defaultMarginPercent, 35);
    EXPECT_EQ(read.marginByDepartment, pharmacy().marginByDepartment) << "entry order is kept";
    EXPECT_EQ(read.profile.taxId, QStringLiteral("SOL010101AAA"));
    EXPECT_FALSE(read.profile.logoPng);
    EXPECT_EQ(read.locale, QStringLiteral("es"));
    EXPECT_EQ(read.country, QStringLiteral("México"));
    // Stops the test here if any of the three is missing, because the lines below dereference
    // them.
    ASSERT_TRUE(read.currencies && read.tax && read.cashRules);
    EXPECT_EQ(read.currencies->primary.code, QStringLiteral("MXN"));
    ASSERT_EQ(read.currencies->additional.size(), 1u);
    EXPECT_EQ(read.currencies->additional[0].code, QStringLiteral("USD"));
    EXPECT_FALSE(read.tax->pricesIncludeTax);
    EXPECT_TRUE(read.tax->showBreakdownOnReceipt);
    EXPECT_EQ(read.tax->defaultRate, TaxRate::of(800));
    EXPECT_TRUE(read.cashRules->blindCut);
}

// A payload without payment methods, locale, country, currencies, tax, cash rules or profile.
// Tests add keys to a fresh copy, so whatever they observe comes from the added key.
Json oldest()
{
    return parseJson(R"({"businessName":"Tienda","businessType":"grocery","defaultMarginPercent":30.9,)"
                     R"("modules":{"credit":false,"inventory":true,"shifts":true,"wholesale":false}})");
}

TEST(BusinessSettingsSaved, readsOlderPayloadsWithDefaultsAndRefusesBrokenOnes)
{
    Json older = oldest();
    // The unknown method is skipped rather than refused, and cash is added although it was not
    // sent.
    older["paymentMethods"] = Json({"card", "bitcoin"});
    older["country"] = "  ";
    // Text instead of an object, a null and an array: for these three sections a value that is no
    // object reads as not sent.
    older["currencies"] = "MXN";
    older["tax"] = nullptr;
    older["cashRules"] = Json::array();
    older["profile"] = nullptr;
    older["marginByDepartment"] = nullptr;
    const BusinessSettingsSaved read = BusinessSettingsSaved::fromJson(older);
    // The fraction is dropped, not rounded: 30.9 becomes 30.
    EXPECT_EQ(read.defaultMarginPercent, 30);
    // An empty optional keeps "the sender did not say" apart from "switched off".
    EXPECT_EQ(read.modules.customers, std::nullopt);
    EXPECT_EQ(read.paymentMethods, (PaymentMethodSet{PaymentMethod::cash, PaymentMethod::card}));
    EXPECT_EQ(read.locale, QStringLiteral("es"));
    EXPECT_FALSE(read.country || read.currencies || read.tax || read.cashRules);
    EXPECT_TRUE(read.marginByDepartment.empty());
    EXPECT_EQ(read.profile.taxId, QString());

    struct Row
    {
        const char *key;
        Json value;
    };
    // Compare with the tolerated cases above: a null profile is fine but text is not, and a tax
    // value that is no object is ignored, but a tax object with a text flag is refused. In a
    // payment list an unknown name is skipped while a number is an error. The modules row fails
    // because it carries just credit.
    const Row broken[] = {
        {"businessName", nullptr},      {"modules", Json({{"credit", true}})},
        {"defaultMarginPercent", "30"}, {"paymentMethods", "cash"},
        {"paymentMethods", Json({7})},  {"marginByDepartment", Json({{"Medicinas", "20"}})},
        {"profile", "Farmacia"},        {"tax", Json({{"pricesIncludeTax", "sí"}})},
    };
    for (const Row &row : broken) {
        SCOPED_TRACE(row.key);
        Json payload = oldest();
        payload[row.key] = row.value;
        EXPECT_THROW(BusinessSettingsSaved::fromJson(payload), TypeError);
    }
}

} // namespace
