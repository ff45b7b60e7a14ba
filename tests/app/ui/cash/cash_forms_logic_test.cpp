/*
 * Checks the rules behind the cash screens without opening a window: cash movements, opening a
 * shift, exchange rates and the drawer summary. The form objects are filled through their public
 * text fields, then asked to confirm or submit; they return a request, or nothing and an error
 * text to show. Money is held as whole cents and rates as hundredths, so the tests compare
 * integers with what was typed. The drawer summary is computed from settings, balances and ledger
 * rows given up front.
 */
#include "domain/cash/currency_catalog.h"
#include "ui/cash/cash_movement_form_logic.h"
#include "ui/cash/cash_screen_logic.h"
#include "ui/cash/open_shift_logic.h"

#include <gtest/gtest.h>

namespace {

// The drawer holds 1,000.00 MXN and 20.00 USD, written in cents. Tests change their own copy.
CashMovementFormInput formInput()
{
    CashMovementFormInput input;
    input.balances = {{QStringLiteral("MXN"), 100000}, {QStringLiteral("USD"), 2000}};
    input.currencies = {QStringLiteral("MXN"), QStringLiteral("USD")};
    input.cashierName = QStringLiteral("Luz Vega");
    return input;
}

} // namespace

TEST(CashMovementFormLogic, readsTypedAmountsByTheOneRule)
{
    struct Row
    {
        const char *typed;
        std::optional<qint64> cents;
        const char *error; // when confirmed with a reason chosen
    };
    // A comma groups thousands in "1,250.50" but is the decimal sign in "500,50". An empty text
    // and "0" get the same message, while "0.004", which is above zero but below one cent, gets
    // its own.
    const Row rows[] = {
        {"1,250.50", 125050, nullptr},
        {"500.5", 50050, nullptr},
        {"500,50", 50050, nullptr},
        {"", std::nullopt, "Captura cuánto dinero se mueve"},
        {".", std::nullopt, "«.» no es un número."},
        {"0", std::nullopt, "Captura cuánto dinero se mueve"},
        {"0.004", std::nullopt, "Un movimiento de caja mueve al menos un centavo"},
        {"1.2.3", std::nullopt, "«1.2.3» no es un número."},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed);
        CashMovementFormLogic logic(formInput());
        logic.amountText = QString::fromUtf8(row.typed);
        // With a reason chosen, the amount is the one thing left that can stop the confirmation.
        logic.selectReason(CashMovementReason::safeDrop);
        EXPECT_EQ(logic.capturedAmount(), row.cents);
        const auto request = logic.confirm();
        EXPECT_EQ(request.has_value(), row.cents.has_value());
        if (row.error) {
            EXPECT_EQ(logic.error(), QString::fromUtf8(row.error));
        } else {
            // Rows without an error text must carry cents, since both the request and the expected
            // value are dereferenced here.
            EXPECT_EQ(request->amount, *row.cents);
        }
    }
}

TEST(CashMovementFormLogic, checksTheReasonAndTheSupplier)
{
    CashMovementFormLogic logic(formInput());
    logic.amountText = QStringLiteral("100");
    // The amount is already valid, so the refusal is about the missing reason. The supplier is
    // asked for after that, once the reason is a supplier payment, and a name made of spaces
    // counts as missing.
    EXPECT_FALSE(logic.confirm());
    EXPECT_EQ(logic.error(), QStringLiteral("Escoge el motivo del movimiento"));
    logic.selectReason(CashMovementReason::supplierPayment);
    logic.supplierText = QStringLiteral("   ");
    EXPECT_FALSE(logic.confirm());
    EXPECT_EQ(logic.error(), QStringLiteral("Anota a qué proveedor se le está pagando"));
    logic.supplierText = QStringLiteral("  abarrotes la esquina ");
    const auto request = logic.confirm();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->counterparty, QStringLiteral("abarrotes la esquina"));
    // A confirmed form stays busy until finish is called, which keeps a double press from
    // producing two movements. After a success, finish empties the amount and the reason for the
    // next movement.
    EXPECT_TRUE(logic.isBusy());
    EXPECT_FALSE(logic.confirm()) << "a second confirmation waits for the first";
    logic.finish(true);
    EXPECT_TRUE(logic.amountText.isEmpty());
    EXPECT_FALSE(logic.reason());
}

TEST(CashMovementFormLogic, keepsOrDropsTheReasonWhenTheTypeChanges)
{
    struct Row
    {
        CashMovementReason reason;
        bool kept;
    };
    // The form starts on a withdrawal. Changing to a deposit drops a safe drop, which has no
    // meaning there, and keeps the two reasons that fit both directions.
    for (const Row &row : {Row{CashMovementReason::safeDrop, false}, Row{CashMovementReason::loan, true},
                           Row{CashMovementReason::other, true}}) {
        CashMovementFormLogic logic(formInput());
        logic.selectReason(row.reason);
        logic.selectType(CashMovementType::deposit);
        EXPECT_EQ(logic.reason().has_value(), row.kept);
    }
}

TEST(CashMovementFormLogic, warnsOfANegativeDrawerAndHidesItInBlindMode)
{
    CashMovementFormInput input = formInput();
    // Taking 150000 from a balance of 100000 leaves −50000, the −$500.00 of the warning. The
    // warning does not block anything here; it is text beside the form.
    input.amount = 150000;
    CashMovementFormLogic logic(input);
    EXPECT_EQ(logic.amountText, QStringLiteral("1500.00"));
    EXPECT_EQ(logic.confirmLabel(), QStringLiteral("Sacar $1,500.00 MXN"));
    EXPECT_EQ(
        logic.resultingText(),
        QStringLiteral("Quedarían -$500.00 MXN: estás sacando más de lo que la caja tiene registrado."));
    input.showResulting = false;
    EXPECT_FALSE(CashMovementFormLogic(input).resultingText());
    // A currency that is not on the input's list falls back to MXN.
    input.currency = QStringLiteral("EUR");
    EXPECT_EQ(CashMovementFormLogic(input).currency(), QStringLiteral("MXN"));
}

TEST(OpenShiftLogic, readsFloatsAndRates)
{
    // No known drawer is passed, so the opening cash has to be typed.
    OpenShiftLogic logic(CurrencyCatalog::mxn(), {CurrencyCatalog::usd()}, std::nullopt);
    logic.primaryText = QString();
    EXPECT_FALSE(logic.submit());
    EXPECT_EQ(logic.primaryError(), QStringLiteral("Captura el efectivo con el que abres el turno"));

    logic.primaryText = QStringLiteral("$1,500.50");
    // Index 0 is the first foreign currency, here USD, in rateTexts, floatTexts and leftOut alike.
    // A rate of zero counts as not captured.
    logic.rateTexts[0] = QStringLiteral("0");
    EXPECT_FALSE(logic.submit());
    EXPECT_FALSE(logic.primaryError());
    EXPECT_EQ(logic.rateError(0), QStringLiteral("Captura el tipo de cambio de hoy"));

    logic.floatTexts[0] = QStringLiteral("abc");
    EXPECT_FALSE(logic.submit());
    EXPECT_EQ(logic.floatError(0), QStringLiteral("Fondo inválido"));
    EXPECT_FALSE(logic.rateError(0)) << "a bad float hides the missing rate";

    // Leaving the currency out makes its float 0 and the bad "abc" stops mattering, but its rate
    // is still read: 17.5 becomes 1750.
    logic.leftOut.insert(0);
    logic.rateTexts[0] = QStringLiteral("17.5");
    const auto opening = logic.submit();
    ASSERT_TRUE(opening);
    EXPECT_EQ(opening->primaryFloat, 150050);
    ASSERT_EQ(opening->foreign.size(), 1U);
    EXPECT_EQ(opening->foreign[0].amount, 0);
    EXPECT_EQ(opening->foreign[0].rate, 1750);
}

TEST(OpenShiftLogic, opensWithTheKnownDrawerOrItsCount)
{
    OpenShiftLogic logic(CurrencyCatalog::mxn(), {CurrencyCatalog::usd()},
                         std::map<QString, qint64>{{QStringLiteral("MXN"), 80000}});
    logic.rateTexts[0] = QStringLiteral("17.25");
    // Uses the known 80000 although no opening cash was typed. USD is missing from the known map,
    // so its float is 0.
    const auto known = logic.confirmKnown();
    ASSERT_TRUE(known);
    EXPECT_EQ(known->primaryFloat, 80000);
    EXPECT_EQ(known->foreign[0].amount, 0);
    EXPECT_EQ(known->foreign[0].rate, 1725);
    // Here the known drawer is set aside and the shift opens at 0.
    const auto counted = logic.openWithCount();
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->primaryFloat, 0);

    // The quick amount is in whole pesos and is compared by value, not by spelling: "1,000.00"
    // matches 1000, while fifty cents more does not.
    logic.primaryText = QStringLiteral("1,000.00");
    EXPECT_TRUE(logic.isQuickAmountSelected(1000));
    logic.primaryText = QStringLiteral("1,000.5");
    EXPECT_FALSE(logic.isQuickAmountSelected(1000));
}

TEST(ExchangeRates, nameTheFirstCurrencyWithoutARate)
{
    const Currency euro{
        QStringLiteral("EUR"), QStringLiteral("€"), QStringLiteral("Euros"), QStringLiteral("Euro"), {}};
    // Texts are paired with currencies by position. The dollar has its rate, so the error must
    // name the second currency, using its plural name.
    const RatesReading missing =
        readExchangeRates({CurrencyCatalog::usd(), euro}, {QStringLiteral("17.25"), QString()});
    EXPECT_EQ(missing.error, QStringLiteral("Captura el tipo de cambio de Euros"));
    const RatesReading read = readExchangeRates({CurrencyCatalog::usd()}, {QStringLiteral("1,017.5")});
    EXPECT_EQ(read.rates, (std::vector<std::pair<QString, qint64>>{{QStringLiteral("USD"), 101750}}));
}

TEST(CashScreenLogic, measuresTheDrawerAgainstItsMaximum)
{
    struct Row
    {
        qint64 balance;
        qint64 maximum;
        std::optional<int> percent;
    };
    // 300000 of 100000 is 300 percent. 2000000 would be 2000 percent and stops at 999, a negative
    // balance shows 0, and a maximum of 0 gives no percentage because there is nothing to divide
    // by.
    const Row rows[] = {{0, 100000, 0},     {300000, 100000, 300}, {2000000, 100000, 999},
                        {-5000, 100000, 0}, {0, 0, std::nullopt},  {5000, 0, std::nullopt}};
    for (const Row &row : rows) {
        EXPECT_EQ(maximumPercent(row.balance, row.maximum), row.percent)
            << row.balance << " / " << row.maximum;
    }
}

TEST(CashScreenLogic, suggestsAWithdrawalAndCountsTicketsAndCards)
{
    CashScreenData data;
    data.currencies = {QStringLiteral("MXN"), QStringLiteral("USD")};
    data.balances = {{QStringLiteral("MXN"), 350000}, {QStringLiteral("USD"), 1000}};
    // The first two rows are one ticket paid partly by card and partly in cash, so three rows make
    // two tickets. The card total adds 4000 and 2500.
    data.ledger = {CashLedgerRow{Timestamp::fromMicros(2), QStringLiteral("Venta · Ticket A1-1"),
                                 QStringLiteral("Tarjeta"), 4000, QStringLiteral("MXN"), std::nullopt,
                                 std::nullopt, QStringLiteral("A1-1"), false},
                   CashLedgerRow{Timestamp::fromMicros(2), QStringLiteral("Venta · Ticket A1-1"),
                                 QStringLiteral("Efectivo"), 1000, QStringLiteral("MXN"), std::nullopt,
                                 std::nullopt, QStringLiteral("A1-1"), false},
                   CashLedgerRow{Timestamp::fromMicros(1), QStringLiteral("Venta · Ticket A1-2"),
                                 QStringLiteral("Tarjeta"), 2500, QStringLiteral("MXN"), std::nullopt,
                                 std::nullopt, QStringLiteral("A1-2"), true}};
    CashScreenSettings settings;
    settings.limits = {{QStringLiteral("MXN"), 200000}, {QStringLiteral("USD"), 0}};
    settings.registerLabel = QStringLiteral("Caja 2");
    CashScreenLogic logic(settings, data);
    EXPECT_EQ(logic.ticketCount(), 2);
    EXPECT_EQ(logic.cardTotal(), 6500);
    // The excess over the maximum: 350000 − 200000 = 150000.
    EXPECT_EQ(logic.suggestedWithdrawal(), 150000);
    EXPECT_EQ(logic.adviceText(),
              QStringLiteral("Retira $1,500.00 MXN de Caja 2. El efectivo rebasó tu tope de $2,000.00 MXN."));
    logic.select(QStringLiteral("USD"));
    EXPECT_EQ(logic.suggestedWithdrawal(), 0) << "a maximum of 0 is no maximum";
    // Without a maximum for the selected currency, the details must not carry a line for it
    // either.
    for (const CashDetailLine &line : logic.detailLines()) {
        EXPECT_NE(line.key, QStringLiteral("caja-tope"));
    }
    // In blind mode the advice would give the balance away, so it is gone, and the tile shows a
    // fixed text in place of the amount.
    settings.blind = true;
    CashScreenLogic blind(settings, data);
    EXPECT_FALSE(blind.adviceText());
    EXPECT_EQ(blind.tileValue(QStringLiteral("MXN")), QStringLiteral("Corte a ciegas"));
}
