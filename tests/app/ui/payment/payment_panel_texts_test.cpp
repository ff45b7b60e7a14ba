/*
 * Checks the wording and figures of the payment panel without creating a widget. A test opens a
 * PaymentPanelLogic on a total, moves it along by selecting a method, typing or taking tenders,
 * and then reads the texts back. texts() makes a new PaymentPanelTexts over the current logic at
 * each call, so it follows those changes, and open() has to come first. In the table tests a row
 * opens its own logic, so nothing carries over from the row before. Stored amounts are cents.
 */
#include "ui/payment/payment_panel_texts.h"

#include "domain/cash/currency_catalog.h"
#include "ui/payment/payment_panel_logic.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

const ForeignTender textDollars{QStringLiteral("USD"), QStringLiteral("US$"), QStringLiteral("Dólares"),
                                1750};

class PaymentPanelTextsTest : public ::testing::Test
{
protected:
    // adjust edits the inputs before they are moved into the logic, after which the test can no
    // longer reach them. The returned reference lasts until the next open(), which destroys the
    // logic behind it.
    PaymentPanelLogic &open(qint64 total, const std::function<void(PaymentPanelInputs &)> &adjust = {})
    {
        PaymentPanelInputs inputs;
        inputs.total = total;
        inputs.cartCount = QStringLiteral("3 piezas");
        inputs.onComplete = [](const PaymentResult &) {};
        if (adjust) {
            adjust(inputs);
        }
        logic = std::make_unique<PaymentPanelLogic>(std::move(inputs));
        logic->open();
        return *logic;
    }

    PaymentPanelTexts texts() const { return PaymentPanelTexts(*logic, currencies); }

    // Joins key and label, as in quick-MXN-400=$400.00, so one list comparison covers order, keys
    // and labels together.
    static QStringList keysOf(const std::vector<SuggestedAmount> &amounts)
    {
        QStringList keys;
        for (const SuggestedAmount &amount : amounts) {
            keys << amount.key + QLatin1Char('=') + amount.label;
        }
        return keys;
    }

    CurrencyCatalog currencies;
    std::unique_ptr<PaymentPanelLogic> logic;
};

// In pesos the exact amount comes first, then larger ones. A likely tender equal to the total is
// not listed twice: 35000 is already the exact button, leaving 500 and 1000. In dollars the exact
// button goes and 35000 / 1750 = 20 opens the list.
TEST_F(PaymentPanelTextsTest, suggestsTheExactAmountThenLikelyBills)
{
    struct Row
    {
        const char *name;
        bool dollarsSelected;
        std::vector<LikelyTender> likely;
        QStringList expected;
    };
    const Row rows[] = {
        {"pesos, no prediction",
         false,
         {},
         {"cobro-exacto=$350.00", "quick-MXN-360=$360.00", "quick-MXN-400=$400.00"}},
        {"pesos, the likely tenders first",
         false,
         {{35000, 0.5}, {50000, 0.3}, {100000, 0.2}},
         {"cobro-exacto=$350.00", "quick-MXN-500=$500.00", "quick-MXN-1000=$1,000.00"}},
        {"textDollars: no exact button, the remaining rounded up first",
         true,
         {{50000, 1}},
         {"quick-USD-20=US$20.00", "quick-USD-50=US$50.00", "quick-USD-100=US$100.00"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PaymentPanelLogic &panel = open(35000, [&](PaymentPanelInputs &inputs) {
            inputs.options.foreignTenders = {textDollars};
            if (!row.likely.empty()) {
                const std::vector<LikelyTender> likely = row.likely;
                // likely is captured by value because it is local to this block and gone by the
                // time the logic can call back.
                inputs.options.likelyTenders = [likely](qint64) { return std::vector<LikelyTender>(likely); };
            }
        });
        if (row.dollarsSelected) {
            panel.selectForeign(QStringLiteral("USD"));
        }
        EXPECT_EQ(keysOf(texts().suggestedAmounts()), row.expected);
    }
}

// 2150 / 1750 is about 1.2286 dollars, rounded up to 1.23 because 1.22 is worth 21.35 pesos and
// falls short of 21.50. Whole amounts have keys without decimals, as in quick-USD-20, but this one
// has to keep its cents.
TEST_F(PaymentPanelTextsTest, aSuggestionWithCentsKeepsThemInItsKey)
{
    PaymentPanelLogic &panel =
        open(2150, [](PaymentPanelInputs &inputs) { inputs.options.foreignTenders = {textDollars}; });
    panel.selectForeign(QStringLiteral("USD"));
    const std::vector<SuggestedAmount> shown = texts().suggestedAmounts();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().key, QStringLiteral("quick-USD-1.23"));
    panel.suggestAmount(shown.front().cents);
    EXPECT_EQ(panel.amountText(), QStringLiteral("1.23"));
    EXPECT_TRUE(texts().suggestedAmounts().front().highlighted);
    EXPECT_TRUE(panel.tenders().empty()) << "a suggestion never takes the tender";
}

TEST_F(PaymentPanelTextsTest, theChangeRowAndItsBreakdown)
{
    struct Row
    {
        const char *typed;
        const char *label;
        qint64 amount;
        QStringList chips;
    };
    // The label is Faltan below the total and Cambio from the total up, so an exact 350 gives a
    // change of 0 and no chips. Chips split the change from the largest piece down: 187.50 is 100
    // + 50 + 20 + 10 + 5 + 2 + 0.50. The 37 cents are less than the 50¢ piece and stay together as
    // one chip.
    const Row rows[] = {
        {"100", "Faltan", 25000, {}},
        {"537.50",
         "Cambio",
         18750,
         {"1 × $100", "1 × $50", "1 × $20", "1 × $10", "1 × $5", "1 × $2", "1 × 50¢"}},
        {"350.37", "Cambio", 37, {"1 × 37¢"}},
        {"350", "Cambio", 0, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed);
        PaymentPanelLogic &panel = open(35000);
        EXPECT_FALSE(texts().changeRow()) << "nothing typed, nothing taken";
        panel.setAmountText(QString::fromLatin1(row.typed));
        const std::optional<ChangeRow> change = texts().changeRow();
        ASSERT_TRUE(change);
        EXPECT_EQ(change->label, QString::fromLatin1(row.label));
        EXPECT_EQ(change->amount, row.amount);
        EXPECT_EQ(texts().changeChips(), row.chips);
    }
}

// Cash typed below the total keeps the plain $300.00 label; above it the change is announced, 500
// - 300 = 200. Tenders already taken count the same way, 1000 - 300 = 700. A partial card amount
// differs: the button adds a tender instead of finishing, so the key hint and the option without a
// ticket both go.
TEST_F(PaymentPanelTextsTest, theMainButtonSaysWhatFinishingWillDo)
{
    struct Row
    {
        const char *name;
        std::function<void(PaymentPanelLogic &)> act;
        const char *label;
        bool keyHint;
        bool withoutTicket;
    };
    const Row rows[] = {
        {"nothing typed", [](PaymentPanelLogic &) {}, "Cobrar $300.00 MXN", true, true},
        {"typed below the remaining", [](PaymentPanelLogic &p) { p.setAmountText(QStringLiteral("100")); },
         "Cobrar $300.00 MXN", true, true},
        {"typed exactly", [](PaymentPanelLogic &p) { p.setAmountText(QStringLiteral("300")); },
         "Cobrar $300.00 MXN", true, true},
        {"typed above", [](PaymentPanelLogic &p) { p.setAmountText(QStringLiteral("500")); },
         "Cobrar y dar $200.00 MXN", true, true},
        {"tenders cover with change", [](PaymentPanelLogic &p) { p.addCash(QStringLiteral("1,000")); },
         "Cobrar y dar $700.00 MXN", true, true},
        {"partial card amount",
         [](PaymentPanelLogic &p) {
             p.selectMethod(QStringLiteral("card"));
             p.setPartialText(QStringLiteral("100"));
         },
         "Agregar $100.00 MXN y seguir", false, false},
        {"whole card amount", [](PaymentPanelLogic &p) { p.selectMethod(QStringLiteral("card")); },
         "Cobrar $300.00 MXN", true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PaymentPanelLogic &panel = open(30000);
        row.act(panel);
        const MainButton main = texts().mainButton();
        EXPECT_EQ(main.label, QString::fromUtf8(row.label));
        EXPECT_EQ(main.keyHint.has_value(), row.keyHint);
        EXPECT_EQ(texts().showsWithoutTicket(), row.withoutTicket);
    }
}

// The summary compares the balance before the sale with the limit, and turns into an alert above
// the limit, not at it. The notice adds what goes on credit now: the partial amount or, with none
// typed, the whole 300. So 1000 + 300 = 1300, 1200 + 50 = 1250 and 800 + 250 = 1050 pass the limit
// of 1000, while 200 + 300 = 500 gives no notice.
TEST_F(PaymentPanelTextsTest, creditNoticesFollowTheCustomersLimit)
{
    struct Row
    {
        const char *name;
        CreditInfo credit;
        const char *partial;
        const char *summary;
        bool alert;
        std::optional<QString> overLimit;
    };
    const Row rows[] = {
        {"under the limit",
         {20000, 100000, "Ana"},
         "",
         "Saldo de Ana: $200.00 MXN · le quedan $800.00 MXN de $1,000.00 MXN",
         false,
         std::nullopt},
        {"at the limit",
         {100000, 100000, "Ana"},
         "",
         "Saldo de Ana: $1,000.00 MXN · le quedan $0.00 MXN de $1,000.00 MXN",
         false,
         QStringLiteral(
             "Ana rebasa su límite de crédito ($1,300.00 MXN de $1,000.00 MXN). La venta continúa.")},
        {"already over",
         {120000, 100000, "Ana"},
         "50",
         "Ana ya rebasó su límite: saldo $1,200.00 MXN de $1,000.00 MXN",
         true,
         QStringLiteral(
             "Ana rebasa su límite de crédito ($1,250.00 MXN de $1,000.00 MXN). La venta continúa.")},
        {"this sale passes it",
         {80000, 100000, "Ana"},
         "250",
         "Saldo de Ana: $800.00 MXN · le quedan $200.00 MXN de $1,000.00 MXN",
         false,
         QStringLiteral(
             "Ana rebasa su límite de crédito ($1,050.00 MXN de $1,000.00 MXN). La venta continúa.")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const CreditInfo credit = row.credit;
        PaymentPanelLogic &panel = open(30000, [&](PaymentPanelInputs &inputs) {
            inputs.creditEnabled = true;
            inputs.customerId = QStringLiteral("c1");
            inputs.creditLookup = [credit](const QString &) -> QCoro::Task<std::optional<CreditInfo>> {
                // The value goes in as a parameter because a coroutine keeps its parameters in its
                // own frame, while captures live in the lambda object and can go away first.
                // Nothing is awaited, so the QCoro task is already finished when returned and the
                // summary can be read without running an event loop.
                return
                    [](CreditInfo info) -> QCoro::Task<std::optional<CreditInfo>> { co_return info; }(credit);
            };
        });
        EXPECT_FALSE(texts().creditSummary()) << "only with credit selected";
        panel.selectMethod(QStringLiteral("credit"));
        panel.setPartialText(QString::fromLatin1(row.partial));
        const std::optional<PanelNotice> summary = texts().creditSummary();
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->text, QString::fromUtf8(row.summary));
        EXPECT_EQ(summary->alert, row.alert);
        EXPECT_EQ(texts().overLimitNotice(), row.overLimit);
        panel.setReferenceText(QStringLiteral("rec"), QStringLiteral("Ana"));
        EXPECT_TRUE(panel.canFinish()) << "the limit only informs";
    }
}

// The line adds the whole total to the drawer, 1000 + 350 = 1350, until pesos are taken. In the
// last row 100 pesos are in, so 1000 + 100 = 1100 leaves 200 below the 1300 maximum; adding the
// total instead would have passed it. Of the two likely tenders, the one at 0.6 is named.
TEST_F(PaymentPanelTextsTest, theDrawerLineTellsWhereTheDrawerEnds)
{
    struct Row
    {
        const char *name;
        std::optional<qint64> maximum;
        const char *cashTaken;
        const char *expected;
    };
    const Row rows[] = {
        {"no maximum, nothing taken yet", std::nullopt, "",
         "Suelen pagar con $500 MXN · El cajón queda en $1,350.00 MXN"},
        {"under the maximum", 200000, "",
         "Suelen pagar con $500 MXN · El cajón queda en $1,350.00 MXN; faltan $650.00 MXN para el retiro"},
        {"the pesos handed over count instead of the total", 130000, "100",
         "Suelen pagar con $500 MXN · El cajón queda en $1,100.00 MXN; faltan $200.00 MXN para el retiro"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<qint64> maximum = row.maximum;
        PaymentPanelLogic &panel = open(35000, [&](PaymentPanelInputs &inputs) {
            inputs.options.intelligence = true;
            inputs.options.drawer = [maximum] { return DrawerState{100000, maximum}; };
            inputs.options.likelyTenders = [](qint64) {
                return std::vector<LikelyTender>{{50000, 0.6}, {100000, 0.4}};
            };
        });
        if (*row.cashTaken != '\0') {
            panel.addCash(QString::fromLatin1(row.cashTaken));
        }
        EXPECT_EQ(texts().drawerLine(), QString::fromUtf8(row.expected));
    }
}

// 1000 + 350 = 1350 is over the 1200 maximum, so the warning replaces the room left. No likely
// tenders are set, hence no opening words about them.
TEST_F(PaymentPanelTextsTest, theDrawerWarnsWhenItPassesItsMaximum)
{
    PaymentPanelLogic &panel = open(35000, [](PaymentPanelInputs &inputs) {
        inputs.options.intelligence = true;
        inputs.options.drawer = [] { return DrawerState{100000, 120000}; };
    });
    EXPECT_EQ(texts().drawerLine(),
              QStringLiteral(
                  "El cajón queda en $1,350.00 MXN: pasa el máximo de $1,200.00 MXN, toca hacer retiro"));
    panel.selectMethod(QStringLiteral("card"));
    EXPECT_FALSE(texts().drawerLine()) << "cash only";
}

// A foreign tender is labelled with its configured name plus its code. CAD is not configured, so
// the code fills in for the name and shows twice; an unknown method likewise falls back to its own
// key. The 20 dollars cover 20 × 17.50 = 350 of the 900 total, and the caption moves on to what is
// still owed.
TEST_F(PaymentPanelTextsTest, tendersAreLabelledByMethodOrCurrency)
{
    PaymentPanelLogic &panel =
        open(90000, [](PaymentPanelInputs &inputs) { inputs.options.foreignTenders = {textDollars}; });
    EXPECT_EQ(texts().dueCaption(), QStringLiteral("Total · 3 piezas"));
    panel.selectForeign(QStringLiteral("USD"));
    panel.addCash(QStringLiteral("20"));
    panel.selectMethod(QStringLiteral("transfer"));
    EXPECT_EQ(texts().dueCaption(), QStringLiteral("Falta por cobrar"));
    const Payment foreign = panel.tenders().front();
    EXPECT_EQ(texts().tenderLabel(foreign), QStringLiteral("Dólares USD"));
    EXPECT_EQ(texts().tenderAmount(foreign), QStringLiteral("20.00 USD"));
    Payment gone = foreign;
    gone.currency = QStringLiteral("CAD");
    EXPECT_EQ(texts().tenderLabel(gone), QStringLiteral("CAD CAD"));
    Payment other;
    other.method = QStringLiteral("vale-despensa");
    EXPECT_EQ(texts().tenderLabel(other), QStringLiteral("vale-despensa"));
    EXPECT_EQ(texts().currencyOptionLabel(0), QStringLiteral("USD · T.C. $17.50 MXN"));
}

} // namespace
