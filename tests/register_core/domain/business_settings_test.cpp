/*
 * Pins down the rules for a shop's settings: which payment methods and modules are on, which
 * margin applies, what a new business starts with, and how receipt options, printed address and
 * language are read. Several tests run a table of rows through one conversion or lookup, and the
 * trace names the row that fails. Sets of payment methods are turned into comma-separated keys
 * first, so that their order is compared as well as their content. Stored text that can't be
 * understood is expected to give a usable default, not an error.
 */
#include "domain/business/business_settings.h"

#include "domain/base/app_locales.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Keeps the set's own iteration order and doesn't sort, so comparing the result also checks the
// order.
QString keysOf(const PaymentMethodSet &methods)
{
    QStringList keys;
    for (PaymentMethod method : methods) {
        keys.append(paymentMethodKey(method));
    }
    return keys.join(QLatin1Char(','));
}

} // namespace

TEST(PaymentMethods, decodeAlwaysStartsWithCashAndKeepsOnlyExactNames)
{
    struct Row
    {
        const char *name;
        QString stored;
        const char *expected;
    };
    // Blank text gives the default pair, while card alone gives the same pair because cash is
    // added. Cash moves to the front and the others keep their stored order:
    // check,credit,cash,card becomes cash,check,credit,card. Voucher with a capital is dropped,
    // since a trimmed piece must match its key exactly.
    const Row rows[] = {
        {"null text", QString(), "cash,card"},
        {"empty", QStringLiteral(""), "cash,card"},
        {"blanks", QStringLiteral("   "), "cash,card"},
        {"card only", QStringLiteral("card"), "cash,card"},
        {"trimmed pieces, wrong case ignored", QStringLiteral(" transfer ,Voucher"), "cash,transfer"},
        {"order of pieces kept", QStringLiteral("check,credit,cash,card"), "cash,check,credit,card"},
        {"repeats and junk", QStringLiteral("card,card,,bogus"), "cash,card"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(keysOf(decodePaymentMethods(row.stored)), QString::fromUtf8(row.expected));
    }
}

// Unlike decoding, encoding ignores the order it is given: check then card is written as
// card,check. Cash comes first even when the set is empty.
TEST(PaymentMethods, encodeWritesCashAndDeclarationOrder)
{
    EXPECT_EQ(encodePaymentMethods({PaymentMethod::check, PaymentMethod::card}),
              QStringLiteral("cash,card,check"));
    EXPECT_EQ(encodePaymentMethods({}), QStringLiteral("cash"));
    EXPECT_EQ(encodePaymentMethods({PaymentMethod::voucher, PaymentMethod::cash, PaymentMethod::transfer}),
              QStringLiteral("cash,transfer,voucher"));
}

TEST(BusinessSettings, creditModuleDecidesWhetherCreditIsAccepted)
{
    BusinessSettings settings =
        BusinessSettings::defaultsFor(BusinessType::grocery, QStringLiteral("Tienda"));
    // With the credit module off, credit is left out although the set holds it, and cash is added
    // although the set lacks it.
    settings.paymentMethods = {PaymentMethod::card, PaymentMethod::credit, PaymentMethod::voucher};
    settings.creditEnabled = false;
    EXPECT_EQ(keysOf(settings.acceptedPaymentMethods()), QStringLiteral("cash,card,voucher"));

    // With the module on, a missing credit is appended at the end.
    settings.paymentMethods = {PaymentMethod::transfer};
    settings.creditEnabled = true;
    EXPECT_EQ(keysOf(settings.acceptedPaymentMethods()), QStringLiteral("cash,transfer,credit"));

    // A credit already in the set keeps its place before card and is not added twice.
    settings.paymentMethods = {PaymentMethod::credit, PaymentMethod::card};
    EXPECT_EQ(keysOf(settings.acceptedPaymentMethods()), QStringLiteral("cash,credit,card"));
}

TEST(BusinessSettings, moduleSwitchesAcceptBothKeyForms)
{
    BusinessSettings settings;
    settings.inventoryEnabled = true;
    settings.creditEnabled = false;
    settings.wholesaleEnabled = true;
    settings.shiftsEnabled = false;
    settings.customersEnabled = true;
    settings.suppliersEnabled = false;
    struct Row
    {
        const char *module;
        bool expected;
    };
    // A name works with or without the Enabled suffix. Names that match no switch count as
    // enabled, so CREDIT gives true although credit is off: the match is case-sensitive.
    const Row rows[] = {
        {"inventory", true}, {"inventoryEnabled", true}, {"credit", false},   {"creditEnabled", false},
        {"wholesale", true}, {"shiftsEnabled", false},   {"customers", true}, {"suppliersEnabled", false},
        {"reports", true},   {"Enabled", true},          {"CREDIT", true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.module);
        EXPECT_EQ(settings.moduleEnabled(QString::fromUtf8(row.module)), row.expected);
    }
}

TEST(BusinessSettings, marginPrefersExactNameThenFoldedNameThenDefault)
{
    BusinessSettings settings;
    settings.defaultMarginPercent = 25;
    // The first three keys become the same name once case, accents and outer blanks are ignored,
    // so only an exact match or the entry order can tell them apart.
    settings.marginByDepartment = {{QStringLiteral("lacteos"), 18},
                                   {QStringLiteral("LÁCTEOS"), 19},
                                   {QStringLiteral("Lácteos "), 20},
                                   {QStringLiteral("Bebidas"), 35}};
    struct Row
    {
        const char *name;
        QString department;
        int expected;
    };
    // With its trailing blank the name equals the third key and gives 20. Without it no key is
    // equal, so the folded search returns the first entry that matches, 18. Blank, absent and
    // unknown names get the default of 25.
    const Row rows[] = {{"exact key wins over an earlier folded one", QStringLiteral("Lácteos "), 20},
                        {"first folded match in entry order", QStringLiteral("Lácteos"), 18},
                        {"exact", QStringLiteral("Bebidas"), 35},
                        {"folded", QStringLiteral("  bebidas"), 35},
                        {"unknown", QStringLiteral("Ferretería"), 25},
                        {"blank", QStringLiteral("  "), 25},
                        {"absent", QString(), 25}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(settings.marginFor(row.department), row.expected);
    }
}

TEST(BusinessSettings, defaultsDependOnTheBusinessType)
{
    struct Row
    {
        BusinessType type;
        bool inventory, credit, wholesale, suppliers;
        const char *methods;
    };
    // Credit is among the methods in just those rows where the credit module is on, so the two
    // columns have to change together.
    const Row rows[] = {{BusinessType::grocery, true, true, true, true, "cash,card,credit"},
                        {BusinessType::stationery, true, true, false, false, "cash,card,credit"},
                        {BusinessType::pharmacy, true, false, false, false, "cash,card"},
                        {BusinessType::clothing, true, false, false, false, "cash,card"},
                        {BusinessType::other, false, false, false, false, "cash,card"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(businessTypeKey(row.type).toStdString());
        const BusinessSettings settings =
            BusinessSettings::defaultsFor(row.type, QStringLiteral("La Esquina"));
        EXPECT_EQ(settings.businessName, QStringLiteral("La Esquina"));
        EXPECT_EQ(settings.businessType, row.type);
        EXPECT_EQ(settings.inventoryEnabled, row.inventory);
        EXPECT_EQ(settings.creditEnabled, row.credit);
        EXPECT_EQ(settings.wholesaleEnabled, row.wholesale);
        EXPECT_EQ(settings.suppliersEnabled, row.suppliers);
        EXPECT_TRUE(settings.shiftsEnabled);
        EXPECT_TRUE(settings.customersEnabled);
        EXPECT_EQ(settings.defaultMarginPercent, 30);
        EXPECT_TRUE(settings.marginByDepartment.empty());
        EXPECT_EQ(settings.locale, QStringLiteral("es"));
        EXPECT_FALSE(settings.country.has_value());
        EXPECT_EQ(keysOf(settings.paymentMethods), QString::fromUtf8(row.methods));
        EXPECT_EQ(settings.profile.receipt, ReceiptTemplate());
        EXPECT_TRUE(settings.profile.address.isEmpty());
        EXPECT_FALSE(settings.profile.logoPng.has_value());
    }
}

TEST(BusinessType, readsItsKeysAndFallsBackToOther)
{
    // Each key must lead back to its own type, and a type added to businessTypes is covered here
    // without a change.
    for (BusinessType type : businessTypes) {
        EXPECT_EQ(businessTypeFromKey(businessTypeKey(type)), type);
    }
    EXPECT_EQ(businessTypeFromKey(QStringLiteral("Grocery")), BusinessType::other);
    EXPECT_EQ(businessTypeFromKey(QString()), BusinessType::other);
    EXPECT_EQ(businessTypeLabel(BusinessType::stationery), QStringLiteral("Papelería"));
    EXPECT_EQ(businessTypeLabel(BusinessType::clothing), QStringLiteral("Ropa y calzado"));
}

TEST(ReceiptTemplate, onlyJsonBooleansSwitchPartsOff)
{
    EXPECT_EQ(ReceiptTemplate::fromJson(Json::object()), ReceiptTemplate());
    EXPECT_EQ(ReceiptTemplate::fromJson(Json()), ReceiptTemplate());

    // Only the false for logo is a JSON boolean. The text, the null and the 0 are ignored, not
    // converted, so those parts stay switched on.
    const ReceiptTemplate read = ReceiptTemplate::fromJson(
        Json::parse(R"({"logo": false, "phone": "no", "footer": null, "note": 0})"));
    ReceiptTemplate expected;
    expected.showLogo = false;
    EXPECT_EQ(read, expected);
}

TEST(ReceiptTemplate, writesAllThirteenKeysInTicketOrder)
{
    ReceiptTemplate receipt;
    receipt.showChange = false;
    receipt.showFooter = false;
    const Json json = receipt.toJson();
    // Comparing the raw text also fixes the names and order of the keys, which reading back alone
    // would not show.
    EXPECT_EQ(json.dump(),
              R"({"logo":true,"businessName":true,"address":true,"phone":true,"taxId":true,)"
              R"("folio":true,"cashier":true,"taxBreakdown":true,"payments":true,"change":false,)"
              R"("note":true,"invoiceLegend":true,"footer":false})");
    EXPECT_EQ(ReceiptTemplate::fromJson(json), receipt);
}

TEST(BusinessProfile, printsTheBranchAddressUnlessItIsBlank)
{
    BusinessProfile profile;
    profile.address = QStringLiteral("Av. Juárez 10");
    // Three blanks don't count as an address, so the main one is printed.
    profile.branchAddress = QStringLiteral("   ");
    EXPECT_EQ(profile.printedAddress(), QStringLiteral("Av. Juárez 10"));
    profile.branchAddress = QStringLiteral("Calle 5 #2");
    EXPECT_EQ(profile.printedAddress(), QStringLiteral("Calle 5 #2"));
}

TEST(AppLocales, normalizesToSpanishOrEnglish)
{
    struct Row
    {
        QString locale;
        const char *expected;
    };
    // Case and the separator before the region don't matter, but the language part must be exactly
    // en: eng begins with the same letters and still gives es.
    const Row rows[] = {{QString(), "es"},
                        {QStringLiteral("EN_us"), "en"},
                        {QStringLiteral(" en-GB "), "en"},
                        {QStringLiteral("en"), "en"},
                        {QStringLiteral("es_MX"), "es"},
                        {QStringLiteral("fr"), "es"},
                        {QStringLiteral("eng"), "es"},
                        {QStringLiteral(""), "es"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.locale.toStdString());
        EXPECT_EQ(AppLocales::normalize(row.locale), QString::fromUtf8(row.expected));
    }
}
