/*
 * Covers the cash block of the sale rail in two layers. The logic cases feed totals, rankings and
 * accepted methods to pure functions and compare the offered amounts and wording, then follow one
 * choice as the total moves. The panel cases hand a view built from that same logic to the widget,
 * find its controls by object name, click them and check which callback ran. The panel is told its
 * state through the view and reports taps outward, so the tests play the part of its owner.
 */
#include "domain/cash/currency_catalog.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/sale/rail/cash_chip.h"
#include "ui/sale/rail/quick_cash_logic.h"
#include "ui/sale/rail/quick_cash_panel.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Gives each amount the same weight and ignores the total it is asked about, so a row controls
// only which amounts are ranked. The list is copied into the lambda because the lambda outlives
// this call.
LikelyTenders rankedAs(const std::vector<qint64> &amounts)
{
    return [amounts](qint64) {
        std::vector<std::pair<qint64, double>> ranked;
        ranked.reserve(amounts.size());
        for (const qint64 amount : amounts) {
            ranked.emplace_back(amount, 0.1);
        }
        return ranked;
    };
}

} // namespace

// The ranking picks among the amounts on offer, the nearest ones fill any places left, and the
// result is in ascending order. For 8550 with only 20000 ranked, 20000 takes one place and the
// nearest, 9000, the other. A ranked 8550 is passed over because it equals the total.
TEST(QuickCashLogic, offersTwoAmountsAboveTheTotal)
{
    struct Row
    {
        const char *name;
        qint64 total;
        std::optional<LikelyTenders> ranking;
        std::vector<qint64> expected;
    };
    const Row rows[] = {
        {"nothing to pay", 0, std::nullopt, {}},
        {"the nearest without a ranking", 8550, std::nullopt, {9000, 10000}},
        {"the best ranked, smaller first", 8550, rankedAs({50000, 8550, 20000}), {20000, 50000}},
        {"ranked first, then the nearest", 8550, rankedAs({20000}), {9000, 20000}},
        {"a ranking of amounts not offered is ignored", 8550, rankedAs({7777}), {9000, 10000}},
        {"a bill's multiples", 50000, std::nullopt, {60000, 100000}},
        {"the largest bill leaves nothing else", 100000, std::nullopt, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QuickCashLogic::amountsFor(row.total, row.ranking), row.expected);
    }
}

// Chips drop the cents when they are zero, so 20000 reads $200 but 12350 keeps its .50. The
// button's wording depends on the tender: none, equal to the total, or above it, where 10000 −
// 8550 leaves 1450 to give back.
TEST(QuickCashLogic, wordsTheChipsAndTheChargeButton)
{
    const CurrencyCatalog currencies;
    EXPECT_EQ(QuickCashLogic::chipText(20000, currencies), QStringLiteral("$200"));
    EXPECT_EQ(QuickCashLogic::chipText(12350, currencies), QStringLiteral("$123.50"));
    EXPECT_EQ(QuickCashLogic::chipText(100000, currencies), QStringLiteral("$1,000"));

    struct Row
    {
        std::optional<qint64> tender;
        const char *expected;
    };
    for (const Row &row : {Row{std::nullopt, "Cobrar en efectivo"}, Row{8550, "Cobrar sin cambio"},
                           Row{10000, "Cobrar y dar $14.50 MXN"}}) {
        EXPECT_EQ(QuickCashLogic::chargeLabel(row.tender, 8550, currencies), QString::fromUtf8(row.expected));
    }
}

// Without a set of accepted methods there is no restriction, and the second argument decides
// whether credit may appear. With just cash and credit accepted, card and transfer vanish, and
// cash is not listed because this block already takes it.
TEST(QuickCashLogic, showsTheMethodsTheBusinessTakes)
{
    // Flattens each entry to key>method, so order and content are compared at once; nothing after
    // the sign means an empty method.
    const auto keysOf = [](const std::vector<QuickCashMethod> &methods) {
        QStringList keys;
        for (const QuickCashMethod &method : methods) {
            keys.push_back(method.key + QLatin1Char('>') + method.method);
        }
        return keys.join(QLatin1Char(' '));
    };
    EXPECT_EQ(keysOf(QuickCashLogic::methods(std::nullopt, false)),
              QStringLiteral("card>card transfer>transfer otro>"));
    EXPECT_EQ(keysOf(QuickCashLogic::methods(std::nullopt, true)),
              QStringLiteral("card>card transfer>transfer credit>credit otro>"));
    EXPECT_EQ(keysOf(QuickCashLogic::methods(QSet<QString>{QStringLiteral("cash"), QStringLiteral("credit")},
                                             true)),
              QStringLiteral("credit>credit otro>"));
    EXPECT_EQ(QuickCashLogic::methods(std::nullopt, false).back().tooltip,
              QString::fromUtf8("Vale, cheque, dólares o pago combinado"));
}

// Choosing the same amount twice clears it, and following an unchanged total keeps it. A changed
// total drops it even when it would still be enough: 20000 covers 9900, yet the choice was made
// for 8550.
TEST(QuickCashLogic, aChoiceTogglesAndLapsesWhenTheTotalMoves)
{
    QuickCashLogic logic;
    logic.choose(10000, 8550);
    EXPECT_EQ(logic.tender(), 10000);
    logic.followTotal(8550);
    EXPECT_EQ(logic.tender(), 10000);
    logic.choose(10000, 8550);
    EXPECT_FALSE(logic.tender()) << "the chosen chip again clears it";
    logic.choose(20000, 8550);
    logic.followTotal(9900);
    EXPECT_FALSE(logic.tender()) << "a product scanned after choosing drops the choice";
}

TEST(QuickCashPanel, showsTheChipsAndReportsWhatIsTapped)
{
    const CurrencyCatalog currencies;
    // Amounts and the other taps are collected apart, so a chip reporting through the wrong
    // callback would show up in the wrong list.
    std::vector<qint64> chosen;
    QStringList charged;
    QuickCashPanel panel(currencies, {[&](qint64 amount) { chosen.push_back(amount); },
                                      [&] { charged.push_back(QStringLiteral("otra")); },
                                      [&] { charged.push_back(QStringLiteral("cobrar")); },
                                      [&](const QString &method) { charged.push_back(method); }});
    QuickCashView view;
    view.total = 8550;
    view.enabled = true;
    view.tender = 10000;
    view.amounts = QuickCashLogic::amountsFor(8550, std::nullopt);
    view.methods = QuickCashLogic::methods(std::nullopt, true);
    panel.showView(view);
    panel.resize(420, 260);
    panel.show();

    // Chips are named by their amount in cents, so this is the $100 one, selected because the
    // view's tender matches it.
    auto *ten = panel.findChild<CashChip *>(QStringLiteral("billete-10000"));
    ASSERT_TRUE(ten);
    EXPECT_TRUE(ten->isSelected());
    EXPECT_EQ(ten->text(), QStringLiteral("$100"));
    ASSERT_TRUE(panel.findChild<CashChip *>(QStringLiteral("billete-9000")));
    // Two amounts, 9000 and 10000, fill both places, so no placeholder chip is needed.
    EXPECT_FALSE(panel.findChild<CashChip *>(QStringLiteral("billete-vacio-0")));
    auto *charge = panel.findChild<LPrimaryButton *>(QStringLiteral("cobrar"));
    ASSERT_TRUE(charge);
    EXPECT_EQ(charge->spec().label, QStringLiteral("Cobrar y dar $14.50 MXN"));

    // The exact chip goes through the same callback as the bills, reporting the total of 8550 as
    // the chosen amount.
    QTest::mouseClick(panel.findChild<CashChip *>(QStringLiteral("billete-exacto")), Qt::LeftButton);
    QTest::mouseClick(panel.findChild<CashChip *>(QStringLiteral("billete-otra")), Qt::LeftButton);
    QTest::mouseClick(charge, Qt::LeftButton);
    QTest::mouseClick(panel.findChild<QWidget *>(QStringLiteral("cobro-credit")), Qt::LeftButton);
    QTest::mouseClick(panel.findChild<QWidget *>(QStringLiteral("cobro-otro")), Qt::LeftButton);
    EXPECT_EQ(chosen, std::vector<qint64>{8550});
    EXPECT_EQ(charged, (QStringList{QStringLiteral("otra"), QStringLiteral("cobrar"),
                                    QStringLiteral("credit"), QString()}))
        << "another payment names no method: it opens on the most likely one";

    // Saves pictures of the panel at three widths for looking at by eye, and only when the
    // variable names a folder. Nothing is asserted here, so ordinary runs lose no coverage by
    // skipping it.
    if (const QString sheets = qEnvironmentVariable("LUMARO_SHEETS_DIR"); !sheets.isEmpty()) {
        QDir().mkpath(sheets);
        for (const int width : {360, 420, 560}) {
            panel.resize(width, 240);
            panel.grab().save(sheets + QStringLiteral("/quick_cash_%1.png").arg(width));
        }
    }
}

TEST(QuickCashPanel, aZeroTotalOffersNothingButTheOtherWaysToPay)
{
    const CurrencyCatalog currencies;
    // All four callbacks share one counter, so zero taps rules out every one of them.
    int taps = 0;
    QuickCashPanel panel(currencies, {[&](qint64) { ++taps; }, [&] { ++taps; }, [&] { ++taps; },
                                      [&](const QString &) { ++taps; }});
    QuickCashView view;
    view.total = 0;
    view.enabled = true;
    view.methods = QuickCashLogic::methods(std::nullopt, false);
    panel.showView(view);
    panel.show();

    // The view carries no amounts, so both bill places hold placeholders, and the exact chip has
    // nothing to charge either. Clicking them proves that they are inert and not merely drawn as
    // disabled.
    for (const char *key : {"billete-exacto", "billete-vacio-0", "billete-vacio-1"}) {
        SCOPED_TRACE(key);
        auto *chip = panel.findChild<CashChip *>(QString::fromLatin1(key));
        ASSERT_TRUE(chip);
        EXPECT_FALSE(chip->isEnabled());
        QTest::mouseClick(chip, Qt::LeftButton);
    }
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(panel.findChild<CashChip *>(QStringLiteral("billete-vacio-1"))->text(), QString::fromUtf8("—"));
    EXPECT_EQ(panel.findChild<LPrimaryButton *>(QStringLiteral("cobrar"))->spec().label,
              QStringLiteral("Cobrar en efectivo"));

    // Disabling the whole view reaches further than a zero total does: the other-amount chip, the
    // charge button and the other payment methods go dead too.
    view.enabled = false;
    panel.showView(view);
    for (const char *key : {"billete-otra", "cobrar", "cobro-card", "cobro-otro"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(panel.findChild<QWidget *>(QString::fromLatin1(key))->isEnabled());
    }
}
