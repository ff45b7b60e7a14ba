/*
 * Checks the price lookup screen against a small catalog in memory and timers the tests advance by
 * hand. inputs() wires the screen's lookups to the fixture; a test then calls lookup() or
 * choose(), or presses Escape, and reads the state, the product shown or the exit count. The
 * return to idle is tested on the fake timers, while the exit authorisation uses a short real
 * wait. Screens are locals, so they are destroyed before the fixture members their inputs refer
 * to.
 */
#include "ui/price_checker/price_checker_screen.h"

#include "domain/cash/currency_catalog.h"
#include "support/fake_timers.h"
#include "support/wait_for_task.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

Product checkedProduct(const char *code, const char *description, qint64 price, const char *unit = "unit")
{
    Product value;
    value.id = QStringLiteral("p-") + QString::fromLatin1(code);
    value.code = QString::fromLatin1(code);
    value.description = QString::fromUtf8(description);
    value.price = price;
    value.unit = QString::fromLatin1(unit);
    return value;
}

struct PriceCheckerTest : ::testing::Test
{
    PriceCheckerTest()
    {
        // leche is the code of one entry and a word in the description of another, and two
        // descriptions contain Pan; the lookup rows need both. Order counts too: choose(1) expects
        // Pan dulce after Pan blanco, and the sheet test replaces index 2.
        catalog = {checkedProduct("7501", "Leche entera", 2500), checkedProduct("leche", "Crema", 4000),
                   checkedProduct("7502", "Jamón de pierna", 18000, "kg"),
                   checkedProduct("7503", "Pan blanco", 4500), checkedProduct("7504", "Pan dulce", 1200)};
    }

    PriceCheckerInputs inputs()
    {
        PriceCheckerInputs value;
        value.byCode = [this](const QString &code) -> std::optional<Product> {
            for (const Product &p : catalog) {
                if (p.code == code) {
                    return p;
                }
            }
            return std::nullopt;
        };
        value.search = [this](const QString &text, int limit) {
            std::vector<Product> found;
            for (const Product &p : catalog) {
                if (p.description.contains(text, Qt::CaseInsensitive)
                    && static_cast<int>(found.size()) < limit) {
                    found.push_back(p);
                }
            }
            return found;
        };
        value.businessName = QStringLiteral("Abarrotes Lupita");
        value.currencies = &currencies;
        value.onExit = [this] { ++exits; };
        value.timers = &timers;
        return value;
    }

    std::vector<Product> catalog;
    CurrencyCatalog currencies;
    FakeTimerFactory timers;
    int exits = 0;
};

// One screen runs through the rows, so a lookup has to clear what the one before it left. A code
// match wins, spaces around the text are dropped, and a single search hit such as dulce is shown
// directly; pan has two hits and gives a list.
TEST_F(PriceCheckerTest, aLookupShowsTheProductTheListOrWhatWasNotFound)
{
    PriceCheckerScreen screen(inputs());
    struct Row
    {
        const char *typed;
        PriceCheckerScreen::State state;
        const char *shown;
        size_t results;
    };
    const Row rows[] = {
        {"leche", PriceCheckerScreen::State::found, "Crema", 0}, // a code wins over a word of a description
        {" 7502 ", PriceCheckerScreen::State::found, "Jamón de pierna", 0},
        {"dulce", PriceCheckerScreen::State::found, "Pan dulce", 0},
        {"pan", PriceCheckerScreen::State::results, "", 2},
        {"xyz", PriceCheckerScreen::State::notFound, "", 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.typed);
        screen.lookup(QString::fromUtf8(row.typed));
        EXPECT_EQ(screen.state(), row.state);
        // With nothing shown this is a null QString, which compares equal to the empty one in the
        // row.
        EXPECT_EQ(screen.shown() ? screen.shown()->description : QString(), QString::fromUtf8(row.shown));
        EXPECT_EQ(screen.results().size(), row.results);
    }
    EXPECT_EQ(screen.lastQuery(), QStringLiteral("xyz"));
    EXPECT_NE(screen.findChild<QWidget *>(QStringLiteral("price-checker-not-found")), nullptr);

    screen.lookup(QStringLiteral("   "));
    EXPECT_EQ(screen.state(), PriceCheckerScreen::State::notFound) << "a blank lookup changes nothing";
}

// On the fake clock, the choice at 14 s moves the deadline to 29 s, so at 28 s the product is
// still there. The blank lookup at 28 s does not move it, and one more second reaches idle. The
// product is cleared then, but the last query stays.
TEST_F(PriceCheckerTest, aResultGoesBackToIdle15SecondsAfterTheLastLookupOrChoice)
{
    PriceCheckerScreen screen(inputs());
    screen.lookup(QStringLiteral("pan"));
    timers.advance(14s);
    screen.choose(1);
    EXPECT_EQ(screen.shown()->description, QStringLiteral("Pan dulce"));
    timers.advance(14s);
    EXPECT_EQ(screen.state(), PriceCheckerScreen::State::found) << "the choice restarted the 15 s";
    screen.lookup(QString());
    timers.advance(1s);
    EXPECT_EQ(screen.state(), PriceCheckerScreen::State::idle) << "a blank lookup keeps the remaining time";
    EXPECT_FALSE(screen.shown());
    EXPECT_EQ(screen.lastQuery(), QStringLiteral("pan"));
}

// A fractional minimum prints three decimals, 2.500 kg, and a whole one none, 3 kg; a minimum of 1
// takes the singular pieza. The line is empty when the flag is false or the wholesale price is 0.
TEST_F(PriceCheckerTest, theWholesaleLineAndTheUnitCaption)
{
    Product ham = checkedProduct("7502", "Jamón", 18000, "kg");
    ham.wholesalePrice = 16000;
    ham.wholesaleMinQuantity = 2.5;
    EXPECT_EQ(wholesaleLine(ham, true, currencies), QStringLiteral("Mayoreo $160.00 MXN desde 2.500 kg"));
    ham.wholesaleMinQuantity = 3;
    EXPECT_EQ(wholesaleLine(ham, true, currencies), QStringLiteral("Mayoreo $160.00 MXN desde 3 kg"));
    EXPECT_EQ(wholesaleLine(ham, false, currencies), QString());
    Product soda = checkedProduct("7501", "Refresco", 2000);
    soda.wholesalePrice = 1800;
    soda.wholesaleMinQuantity = 6;
    EXPECT_EQ(wholesaleLine(soda, true, currencies), QStringLiteral("Mayoreo $18.00 MXN desde 6 piezas"));
    soda.wholesaleMinQuantity = 1;
    EXPECT_EQ(wholesaleLine(soda, true, currencies), QStringLiteral("Mayoreo $18.00 MXN desde 1 pieza"));
    soda.wholesalePrice = 0;
    EXPECT_EQ(wholesaleLine(soda, true, currencies), QString());

    EXPECT_EQ(unitCaption(ham), QStringLiteral("por kilo"));
    EXPECT_EQ(unitCaption(checkedProduct("1", "Agua", 100, "liter")), QStringLiteral("por litro"));
    EXPECT_EQ(unitCaption(soda), QStringLiteral("por pieza"));
}

// Without authorizeExit, Escape leaves at once. With it, the second Escape lands during the 20 ms
// the answer takes and must not open another prompt; the 60 ms wait gives the answer time to
// arrive before the counts are read.
TEST_F(PriceCheckerTest, leavingTheKioskNeedsAnAuthorisationUnlessNobodyCouldGiveIt)
{
    {
        PriceCheckerInputs fresh = inputs();
        fresh.kiosk = true;
        PriceCheckerScreen screen(fresh);
        QTest::keyClick(&screen, Qt::Key_Escape);
        EXPECT_EQ(exits, 1) << "no cashier at all: it lets go at once";
    }
    for (const bool allowed : {false, true}) {
        exits = 0;
        int prompts = 0;
        PriceCheckerInputs kiosk = inputs();
        kiosk.kiosk = true;
        kiosk.authorizeExit = [&prompts, allowed](QWidget *) -> QCoro::Task<bool> {
            ++prompts;
            co_await QCoro::sleepFor(20ms);
            // allowed is read from the lambda object after the sleep, so that object has to
            // outlive the wait.
            co_return allowed;
        };
        PriceCheckerScreen screen(kiosk);
        QTest::keyClick(&screen, Qt::Key_Escape);
        QTest::keyClick(&screen, Qt::Key_Escape);
        QTest::qWait(60);
        EXPECT_EQ(prompts, 1) << "Esc twice opens one prompt";
        EXPECT_EQ(exits, allowed ? 1 : 0);
    }
}

TEST_F(PriceCheckerTest, sheetOfEveryState)
{
    const QString folder = qEnvironmentVariable("LUMARO_SHEETS_DIR");
    if (folder.isEmpty()) {
        GTEST_SKIP() << "LUMARO_SHEETS_DIR not set";
    }
    Product ham = checkedProduct("7502", "Jamón de pierna", 18000, "kg");
    ham.wholesalePrice = 16000;
    ham.wholesaleMinQuantity = 2.5;
    catalog[2] = ham;
    // Five pictures: idle, found, results, not found, and found again on a narrow window. The
    // empty text is a blank lookup, which leaves the first screen idle.
    const std::pair<const char *, QSize> shots[] = {{"", QSize(1280, 800)},
                                                    {"7502", QSize(1280, 800)},
                                                    {"pan", QSize(1280, 800)},
                                                    {"xyz", QSize(1280, 800)},
                                                    {"7502", QSize(480, 800)}};
    int index = 0;
    for (const auto &[typed, size] : shots) {
        PriceCheckerInputs value = inputs();
        value.kiosk = index == 0;
        PriceCheckerScreen screen(value);
        screen.resize(size);
        screen.show();
        screen.lookup(QString::fromUtf8(typed));
        QTest::qWait(30);
        // index grows here, after the kiosk check above has used it, numbering the files 0 to 4.
        // save() does not create the folder, so it must exist.
        ASSERT_TRUE(
            screen.grab().save(QDir(folder).filePath(QStringLiteral("price-checker-%1.png").arg(index++))));
    }
}

} // namespace
