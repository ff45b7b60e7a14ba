/*
 * Checks the settings logic and two free functions beside it, with no widget shown. The tests that
 * need stored data open a fresh register and build the logic over that register's own stores, so a
 * save can be read back through them. They change the working copy through edit() or a setter,
 * then compare a row text, composed() or the stores after save(). The parsers, the logo check and
 * the rounding texts need no register and run over tables, with a trace that names the failing
 * row.
 */
#include "ui/settings/settings_logic.h"

#include "app/ui/settings/settings_fixture.h"
#include "domain/cash/currency_catalog.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// The logic works on the stores of the given register, so each test declares the register first
// and it is destroyed last.
SettingsLogic logicOf(OpenRegister &open)
{
    return SettingsLogic(open.reg().database(), open.reg().settings(), open.reg().currencies());
}

QByteArray pngBytes()
{
    // QImage leaves new pixels uninitialised, so the fill is what makes the content defined.
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A buffer has no file suffix to take the format from, so it is named here.
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(SettingsLogic, readsTypedCashLimitsAsCentsOrNoLimit)
{
    struct Row
    {
        const char *typed;
        std::optional<qint64> cents;
    };
    // The comma groups thousands, so "1,500" is 1500.00 or 150000 cents. Zero and negative amounts
    // count as no limit. The last four rows are texts a floating point parser may accept or
    // overflow on: the long run of nines fits a double, but its cents do not fit a qint64.
    const Row rows[] = {{"1,500", 150000},
                        {"2.5", 250},
                        {"$ 2,000", 200000},
                        {"0", std::nullopt},
                        {"-5", std::nullopt},
                        {"abc", std::nullopt},
                        {"", std::nullopt},
                        {"inf", std::nullopt},
                        {"nan", std::nullopt},
                        {"1e400", std::nullopt},
                        {"99999999999999999999999", std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed);
        EXPECT_EQ(SettingsLogic::readLimit(QString::fromUtf8(row.typed)), row.cents);
    }
}

TEST(SettingsLogic, readsPercentagesAsWholeDigitsOnly)
{
    struct Row
    {
        const char *typed;
        std::optional<int> percent;
    };
    // Unlike a cash limit, 0 is a real percentage and must stay distinct from the empty field.
    // There is no cap at 100, and the last row has only digits but exceeds a 32-bit int.
    const Row rows[] = {{"30", 30},
                        {"0", 0},
                        {"250", 250},
                        {"", std::nullopt},
                        {"-3", std::nullopt},
                        {"3.5", std::nullopt},
                        {"12345678901", std::nullopt}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed);
        EXPECT_EQ(SettingsLogic::readPercent(QString::fromUtf8(row.typed)), row.percent);
    }
}

TEST(SettingsLogic, aLimitIsShownInItsOwnCurrency)
{
    OpenRegister open;
    SettingsLogic logic = logicOf(open);
    EXPECT_EQ(logic.limitText(QStringLiteral("USD"), 50000),
              CurrencyCatalog::usd().format(50000) + QStringLiteral(" USD"));
    EXPECT_EQ(logic.limitText(QStringLiteral("MXN"), 150000), QStringLiteral("$1,500.00 MXN"));
    EXPECT_EQ(logic.limitText(QStringLiteral("USD"), std::nullopt), QStringLiteral("Sin tope"));
    // Guards the first check: if both currencies wrote 50000 cents alike, formatting dollars as
    // pesos would pass unnoticed.
    EXPECT_NE(CurrencyCatalog::usd().format(50000), CurrencyCatalog::mxn().format(50000));
}

TEST(SettingsLogic, limitFieldsOverlayOnlyTheCurrenciesOpenedAndEmptyFieldsDropTheLimit)
{
    OpenRegister open;
    CashRules stored;
    // The first number of each pair is maxInDrawer, in cents. The peso pair 250 and 100000 comes
    // back below as the field texts 2.50 and 1000.00, without sign or grouping.
    stored.limits = {{QStringLiteral("MXN"), {250, 100000}}, {QStringLiteral("USD"), {50000, std::nullopt}}};
    open.reg().settings().saveCashRules(stored);
    SettingsLogic logic = logicOf(open);
    EXPECT_EQ(logic.limitFieldsFor(QStringLiteral("MXN")),
              std::pair(QStringLiteral("2.50"), QStringLiteral("1000.00")));
    // Assigning to the result edits the working copy. The dollar fields are never asked for, so
    // the save must carry their stored 50000 through unchanged.
    logic.limitFieldsFor(QStringLiteral("MXN")) = {QString(), QString()};
    ASSERT_TRUE(logic.save());
    const CashRules after = open.reg().settings().readCashRules();
    EXPECT_TRUE(after.limitFor(QStringLiteral("MXN")).isEmpty());
    EXPECT_EQ(after.limitFor(QStringLiteral("USD")).maxInDrawer, 50000);
}

TEST(SettingsLogic, aFailedSaveStoresNoneOfTaxCurrenciesRulesOrSettings)
{
    OpenRegister open;
    open.answerBusinessSteps();
    SettingsLogic logic = logicOf(open);
    // One edit for each thing the save writes: tax, currencies, cash rules and the settings row. A
    // partial save would therefore show in one of the checks after the failure.
    logic.edit().tax->pricesIncludeTax = false;
    logic.edit().currencies->additional = {CurrencyCatalog::usd()};
    logic.edit().cashRules.blindCut = true;
    logic.edit().phone = QStringLiteral("55 1234 5678");
    // Only updates of the settings row fail, so the other writes can succeed by themselves. They
    // stay out of the stores only if the save undoes them together with the failed one, the event
    // included.
    open.failSettingsWrites();

    EXPECT_FALSE(logic.save());
    ASSERT_TRUE(logic.problem());
    EXPECT_TRUE(logic.problem()->startsWith(QStringLiteral("No se pudo guardar la configuración")));
    EXPECT_TRUE(open.reg().currencies().readTax().pricesIncludeTax);
    EXPECT_TRUE(open.reg().currencies().readCurrencies().additional.empty());
    EXPECT_FALSE(open.reg().settings().readCashRules().blindCut);
    EXPECT_EQ(open.eventsOf("business.settings_saved"), 0);

    // The second save uses the same logic with no new edits, so it passes only if the failure left
    // the working copy intact.
    open.db().exec("DROP TRIGGER fail_settings");
    EXPECT_TRUE(logic.save());
    EXPECT_FALSE(open.reg().currencies().readTax().pricesIncludeTax);
    ASSERT_TRUE(open.reg().settings().read());
    EXPECT_EQ(open.reg().settings().read()->profile.phone, QStringLiteral("55 1234 5678"));
}

TEST(SettingsLogic, writesTheRowTexts)
{
    OpenRegister open;
    SettingsLogic logic = logicOf(open);
    logic.edit().tax = TaxSettings{false, false, *TaxRate::byCode(QStringLiteral("iva8"))};
    EXPECT_EQ(logic.taxLine(), QStringLiteral("8 % (región fronteriza) · se suma al precio"));
    logic.setEnglish(true);
    EXPECT_EQ(logic.taxLine(), QStringLiteral("8% (border region) · se suma al precio"));
    logic.setEnglish(false);

    EXPECT_EQ(logic.contactLine(), QStringLiteral("Sin dirección"));
    // The spaces around the typed number are trimmed before it is joined to the address part.
    logic.edit().phone = QStringLiteral(" 5512345678 ");
    EXPECT_EQ(logic.contactLine(), QStringLiteral("5512345678 · Sin dirección"));

    logic.edit().currencies = CurrencySetup{CurrencyCatalog::mxn(), {}};
    EXPECT_EQ(logic.moneyNames(), QStringLiteral("Pesos (MXN)"));
    logic.edit().currencies->additional = {CurrencyCatalog::usd()};
    EXPECT_EQ(logic.moneyNames(), QStringLiteral("Pesos (MXN) y Dólares (USD)"));

    // The margin is added to the cost and is not a share of the price: 10.00 plus 30 % gives
    // 13.00.
    logic.edit().margin = QStringLiteral("30");
    EXPECT_EQ(logic.marginExample(),
              QStringLiteral("Un producto que cuesta $10.00 MXN se propone en $13.00 MXN."));
    // With the field empty, the draft's own default applies: 10.00 plus 50 % gives 15.00, and
    // composed() keeps the 50 as well.
    logic.edit().margin.clear();
    logic.edit().draft.defaultMarginPercent = 50;
    EXPECT_EQ(logic.marginExample(),
              QStringLiteral("Un producto que cuesta $10.00 MXN se propone en $15.00 MXN."));
    EXPECT_EQ(logic.composed().defaultMarginPercent, 50);

    // Credit is among the chosen methods but switched off, so the line must leave it out.
    logic.edit().draft.paymentMethods = {PaymentMethod::cash, PaymentMethod::credit, PaymentMethod::voucher};
    logic.edit().draft.creditEnabled = false;
    EXPECT_EQ(logic.paymentsLine(), QStringLiteral("Efectivo, Vales de despensa"));
}

TEST(SettingsLogic, aDepartmentKeepsItsMarginUntilRemoved)
{
    OpenRegister open;
    SettingsLogic logic = logicOf(open);
    logic.setDepartmentPercent(QStringLiteral("Bebidas"), QStringLiteral("25"));
    // An empty text does not erase the margin, so 25 stays. Only removeDepartment drops it, after
    // which the department falls back to the default margin and its field is empty.
    logic.setDepartmentPercent(QStringLiteral("Bebidas"), QString());
    EXPECT_EQ(logic.composed().marginFor(QStringLiteral("Bebidas")), 25);
    logic.removeDepartment(QStringLiteral("Bebidas"));
    EXPECT_EQ(logic.composed().marginFor(QStringLiteral("Bebidas")), logic.composed().defaultMarginPercent);
    EXPECT_EQ(logic.departmentField(QStringLiteral("Bebidas")), QString());
}

TEST(SettingsLogic, aLogoMustBeAPngOfAtMostOneMegabyteThatReallyDecodes)
{
    const QByteArray png = pngBytes();
    QByteArray exactlyOneMegabyte = png;
    // Zero bytes pad the file to 1024 × 1024. They follow the end of the image, where the decoder
    // does not need them, so size is the only thing that differs from the small PNG.
    exactlyOneMegabyte.append(QByteArray(1048576 - png.size(), '\0'));
    // These are the eight bytes every PNG starts with. Alone they are refused as not being a PNG;
    // followed by 200 bytes of junk they pass as one and fail later, at decoding.
    const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    QByteArray damaged = signature;
    damaged.append(QByteArray(200, 'x'));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImage(8, 8, QImage::Format_RGB32).save(&buffer, "JPEG");
    }
    struct Row
    {
        const char *name;
        QByteArray bytes;
        const char *error;
    };
    const Row rows[] = {
        {"a real PNG", png, nullptr},
        {"exactly 1 MB", exactlyOneMegabyte, nullptr},
        {"one byte more", exactlyOneMegabyte + QByteArray(1, '\0'), "El logotipo debe pesar menos de 1 MB"},
        {"the signature alone", signature, "El logotipo tiene que ser una imagen PNG"},
        {"a JPEG", jpeg, "El logotipo tiene que ser una imagen PNG"},
        {"a damaged PNG", damaged, "El archivo del logotipo está dañado: no se pudo leer como imagen"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const LogoCheck check = checkLogo(row.bytes, false);
        // A null error marks a row that must be accepted, with its bytes returned unchanged.
        if (row.error == nullptr) {
            EXPECT_EQ(check.png, row.bytes);
            EXPECT_FALSE(check.error);
        } else {
            EXPECT_FALSE(check.png);
            EXPECT_EQ(check.error, QString::fromUtf8(row.error));
        }
    }
}

TEST(SettingsLogic, explainsEachCashRoundingWithTheSameExampleTotal)
{
    struct Row
    {
        CashRounding rounding;
        bool english;
        const char *expected;
    };
    // With no rounding there is no example. The peso rows prove the direction: 22.70 goes down to
    // 22.00, where rounding to the nearest would give 23.00. The fifty cent row gives 22.50 either
    // way.
    const Row rows[] = {{CashRounding::none, false, "Se cobra el total exacto, al centavo."},
                        {CashRounding::none, true, "The exact total is charged, to the cent."},
                        {CashRounding::fiftyCents, false,
                         "Siempre hacia abajo, a favor del cliente. Sale en el ticket como renglón "
                         "«Redondeo» y cuadra en el corte. "
                         "Ejemplo: $22.70 MXN se cobra $22.50 MXN."},
                        {CashRounding::peso, false,
                         "Siempre hacia abajo, a favor del cliente. Sale en el ticket como renglón "
                         "«Redondeo» y cuadra en el corte. "
                         "Ejemplo: $22.70 MXN se cobra $22.00 MXN."},
                        {CashRounding::peso, true,
                         "Always down, in the customer's favor. It shows on the receipt as a \"Rounding\" "
                         "line and balances in the "
                         "cash count. Example: $22.70 MXN is charged $22.00 MXN."}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(roundingExplanation(row.rounding, CurrencyCatalog::mxn(), row.english),
                  QString::fromUtf8(row.expected));
    }
}
