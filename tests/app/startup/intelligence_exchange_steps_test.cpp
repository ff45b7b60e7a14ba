#include "startup/intelligence_exchange_steps.h"

#include "data/database/app_database.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_actions.h"
#include "session/register_groups.h"
#include "session/si_insight_sources.h"
#include "support/fake_sync_server.h"
#include "support/fake_timers.h"
#include "support/local_zone.h"
#include "support/shop_register.h"
#include "support/wait_for_task.h"

#include <QTcpServer>
#include <QTimer>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

constexpr const char *afterPullToken = "afterPullToken-caja";
constexpr const char *snapshotPath = "/sync/intelligence/snapshot";

struct AfterPullTest : ::testing::Test
{
    AfterPullTest()
    {
        server.addToken(afterPullToken, "r1");
        // The server lets the register raise prices alone; the engine finds milk sold below cost.
        server.setIntelligence(Json{{"access", {{"policy", {{"levels", {{"price", "auto"}}}}}}}});
        SiInsight below;
        below.kind = InsightKind::belowCost;
        below.productId = "p-leche";
        below.title = "Pierdes dinero con la leche";
        below.impact = 5000;
        below.price = 2600;
        below.certainty = 0.95;
        shop.reg->siInsightSources().push_back([below](const SiGathering &) { return std::vector{below}; });
    }

    SiAfterPullInputs inputs() { return inputsOf(*shop.reg); }
    SiAfterPullInputs inputsOf(Register &reg)
    {
        return SiAfterPullInputs{.reg = reg,
                                 .address = SyncServerAddress::parse(server.base()),
                                 .token = QString::fromLatin1(afterPullToken),
                                 .timers = timers,
                                 .isCurrent = [this] { return current; }};
    }

    SiAfterPullReport run(SiAfterPullInputs given)
    {
        return waitForTask(runGuardedSteps(siAfterPullSteps(std::move(given))));
    }

    qint64 milkPrice() { return shop.reg->catalog().findById(QStringLiteral("p-leche"))->price; }

    LocalZone zone{"America/Mexico_City"};
    ShopRegister shop;
    FakeSyncServer server;
    FakeTimerFactory timers;
    bool current = true;
};

} // namespace

TEST_F(AfterPullTest, runsTheExchangeThenApprovesThenPostsTheSnapshot)
{
    const SiAfterPullReport report = run(inputs());

    EXPECT_TRUE(report.failed.isEmpty());
    std::vector<std::string> paths;
    for (const auto &request : server.intelligenceRequests()) {
        paths.push_back(request.method + " " + request.target.substr(0, request.target.find('?')));
    }
    // No sale yet: no training rows to post.
    EXPECT_EQ(paths, (std::vector<std::string>{"GET /sync/intelligence", "GET /sync/intelligence/history",
                                               "POST /sync/intelligence/snapshot"}));
    EXPECT_EQ(milkPrice(), 2600);
    // The snapshot is built after the approval: the ledger counts it and nothing is pending any more.
    const Json snapshot = server.intelligenceBodies(snapshotPath).at(0);
    EXPECT_EQ(snapshot["ledger"], (Json{{"month", 5000}, {"auto", 5000}, {"approved", 1}}));
    EXPECT_TRUE(snapshot["suggestions"].empty());
}

TEST_F(AfterPullTest, aFailingStepKeepsNeitherTheApprovalNorTheSnapshotBack)
{
    SiAfterPullInputs given = inputs();
    given.judgeOutcomes = [](const QDateTime &) -> SiJudgingSlice {
        throw std::runtime_error("experimento ilegible");
    };

    const SiAfterPullReport report = run(std::move(given));

    EXPECT_EQ(report.failed, QStringList{QStringLiteral("si-resultados")});
    EXPECT_EQ(milkPrice(), 2600);
    EXPECT_EQ(server.intelligenceBodies(snapshotPath).size(), 1u);
}

TEST_F(AfterPullTest, aDeadServerFailsNoStepAndTheApprovalStillRuns)
{
    // A loopback port nobody listens on any more.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    SiAfterPullInputs given = inputs();
    given.address = SyncServerAddress::parse(QStringLiteral("http://127.0.0.1:%1").arg(port));

    const SiAfterPullReport report = run(std::move(given));

    EXPECT_TRUE(report.failed.isEmpty());
    // The server's settings never came: the factory policy approves nothing alone.
    EXPECT_EQ(milkPrice(), 2500);
}

namespace {

QCoro::Task<> postingATurn(bool &turned)
{
    QTimer::singleShot(0, [&turned] { turned = true; });
    co_return;
}

QCoro::Task<> noting(const bool &turned, bool &seen)
{
    seen = turned;
    co_return;
}

} // namespace

// A step that ends without waiting (the training with nothing to post) must not run on into the
// next step's first slice in the same hold of the interface.
TEST(AfterPullStepsTest, theEventLoopTurnsBetweenTwoStepsThatDoNotWait)
{
    bool turned = false;
    bool seenBySecond = false;
    std::vector<SiAfterPullStep> steps{
        {QStringLiteral("uno"), [&turned] { return postingATurn(turned); }},
        {QStringLiteral("dos"), [&turned, &seenBySecond] { return noting(turned, seenBySecond); }}};

    const SiAfterPullReport report = waitForTask(runGuardedSteps(std::move(steps)));

    EXPECT_TRUE(report.failed.isEmpty());
    EXPECT_TRUE(seenBySecond);
}

// The first pull after the program started finds the engine not yet learned: it learns the history
// in shares in the background, the event loop turning, not at once in the gathering's first slice.
TEST_F(AfterPullTest, theEngineLearnsTheHistoryInTheBackgroundBeforeTheGathering)
{
    ASSERT_FALSE(shop.reg->intelligence().isLoaded());
    // A history of more than one share: an empty one is learned in a single share whose worker may
    // finish before the loop turns even once, and the test would then depend on that race.
    SQLite::Database &connection = shop.reg->database().connection();
    const Timestamp now = shop.clock.now();
    SQLite::Transaction history(connection);
    for (int sale = 1; sale <= 4500; ++sale) {
        connection.exec(
            "INSERT INTO si_history (id, type, register_id, user_id, occurred_at, payload) VALUES ('venta-"
            + std::to_string(sale) + "', 'sale.recorded', 'r1', 'u', '"
            + now.plusSeconds(-60 * sale).toIso().toStdString()
            + "', '{\"lines\":[{\"productId\":\"p-leche\",\"quantity\":1}]}')");
    }
    history.commit();
    // At each turn of the event loop: a learning that runs in the background is seen there, one
    // done at once inside a slice never is. A zero timer fires on every turn, also on a busy machine
    // whose loop never goes to sleep and so never wakes.
    bool seenLearning = false;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        seenLearning = seenLearning || (shop.reg && shop.reg->intelligence().isLoading());
    });
    probe.start();

    const SiAfterPullReport report = run(inputs());

    EXPECT_TRUE(report.failed.isEmpty());
    probe.stop();
    EXPECT_TRUE(seenLearning);
    EXPECT_TRUE(shop.reg->intelligence().isLoaded());
    EXPECT_EQ(server.intelligenceBodies(snapshotPath).size(), 1U);
}

TEST_F(AfterPullTest, noStepStartsOnceSynchronisationStopped)
{
    std::vector<SiAfterPullStep> steps = siAfterPullSteps(inputs());
    current = false;

    waitForTask(runGuardedSteps(std::move(steps)));

    EXPECT_TRUE(server.intelligenceRequests().empty());
    EXPECT_EQ(milkPrice(), 2500);
}

// The suggestions are gathered one source at a time with the event loop's turn between two; the
// register may close and go away in such a turn: the gathering stops there and nothing after it runs.
TEST_F(AfterPullTest, theRegisterGoingAwayBetweenTwoSourcesStopsTheGathering)
{
    bool laterSourceRan = false;
    std::vector<SiInsightSource> &sources = shop.reg->siInsightSources();
    sources.insert(sources.begin(), [this](const SiGathering &) {
        QTimer::singleShot(0, [this] {
            current = false;
            shop.reg.reset();
        });
        return std::vector<SiInsight>();
    });
    sources.push_back([&laterSourceRan](const SiGathering &) {
        laterSourceRan = true;
        return std::vector<SiInsight>();
    });

    const SiAfterPullReport report = run(inputs());

    EXPECT_TRUE(report.failed.isEmpty());
    EXPECT_EQ(shop.reg, nullptr);
    EXPECT_FALSE(laterSourceRan);
    EXPECT_TRUE(server.intelligenceBodies(snapshotPath).empty());
}

// The learning loop is judged a slice at a time with the event loop's turn between two; the
// register may close and go away in such a turn: no slice runs after it, nor any step, and nothing is
// measured. An order of milk decided 20 days ago is due, its 28 days of sales read a few at a time.
TEST_F(AfterPullTest, theRegisterGoingAwayBetweenTwoJudgingSlicesStopsTheJudging)
{
    struct Row
    {
        const char *name;
        // None: the register stays.
        int goneAfter;
    };
    // The experiments, the calibration, the measuring's start, the catalogue, then the sales.
    const Row rows[] = {{"after the experiments", 1}, {"after the first days of sales", 5}, {"never", 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ShopRegister own;
        siActionStoresOf(*own.reg);
        SQLite::Database &connection = own.reg->database().connection();
        const Timestamp now = own.clock.now();
        connection.exec("INSERT INTO si_decisions (key, kind, product_id, decision, decided_at) VALUES"
                        " ('pedido-leche', 'reorder', 'p-leche', 'approved', '"
                        + now.plusDays(-20).toIso().toStdString() + "')");
        for (int day = 1; day <= 40; ++day) {
            connection.exec("INSERT INTO si_history (id, type, register_id, user_id, occurred_at, payload)"
                            " VALUES ('venta-"
                            + std::to_string(day) + "', 'sale.recorded', 'r1', 'u', '"
                            + now.plusDays(-day).toIso().toStdString()
                            + "', '{\"lines\":[{\"productId\":\"p-leche\",\"quantity\":2}]}')");
        }
        const QString file = own.dir.filePath(QStringLiteral("caja.db"));
        current = true;
        int slices = 0;
        SiAfterPullInputs given = inputsOf(*own.reg);
        given.judgeOutcomes = [&own, &slices, &row, this](const QDateTime &at) {
            const SiJudgingSlice judging = siRegisterJudging(*own.reg, at);
            return SiJudgingSlice([&own, &slices, &row, this, judging] {
                if (++slices == row.goneAfter) {
                    QTimer::singleShot(0, [&own, this] {
                        current = false;
                        own.reg.reset();
                    });
                }
                return judging();
            });
        };
        const std::size_t requests = server.intelligenceRequests().size();

        const SiAfterPullReport report = run(std::move(given));

        EXPECT_TRUE(report.failed.isEmpty());
        const auto measuredIn = [](SQLite::Database &database) {
            return database.execAndGet("SELECT COUNT(*) FROM si_measurements").getInt();
        };
        if (row.goneAfter == 0) {
            EXPECT_GT(slices, 6);
            EXPECT_EQ(measuredIn(own.reg->database().connection()), 1);
            continue;
        }
        SQLite::Database left(file.toStdString(), SQLite::OPEN_READONLY);
        EXPECT_EQ(measuredIn(left), 0);
        EXPECT_EQ(slices, row.goneAfter);
        EXPECT_EQ(own.reg, nullptr);
        EXPECT_EQ(server.intelligenceRequests().size(), requests);
    }
}

// The weather's part reads a year of sales in several slices of its source, the event loop turning
// between two; the register may close and go away in such a turn, the history half read: the
// gathering stops there and no slice runs after it.
TEST_F(AfterPullTest, theRegisterGoingAwayBetweenTwoSlicesOfTheWeatherStopsTheGathering)
{
    const QDate today = shop.clock.now().toDateTime().toLocalTime().date();
    Json weather = Json::array();
    for (int day = -60; day <= 1; ++day) {
        weather.push_back({{"day", today.addDays(day).toString(Qt::ISODate).toStdString()},
                           {"tmax", day == 1 ? 36.0 : 30.0},
                           {"rainMm", 0},
                           {"forecast", day > 0}});
    }
    shop.reg->intelligence().saveZone(Json{{"place", "Centro"}, {"weather", weather}});
    std::vector<SiInsightSource> &sources = shop.reg->siInsightSources();
    sources = siInsightSourcesOf(*shop.reg);
    bool going = false;
    int slicesAfter = 0;
    for (SiInsightSource &source : sources) {
        source = [this, inner = source, &going, &slicesAfter](const SiGathering &gathering) {
            slicesAfter += going ? 1 : 0;
            std::vector<SiInsight> found = inner(gathering);
            if (gathering.unfinished && !going) {
                going = true;
                QTimer::singleShot(0, [this] {
                    current = false;
                    shop.reg.reset();
                });
            }
            return found;
        };
    }

    const SiAfterPullReport report = run(inputs());

    EXPECT_TRUE(report.failed.isEmpty());
    EXPECT_TRUE(going) << "no source said it had more to do";
    EXPECT_EQ(shop.reg, nullptr);
    EXPECT_EQ(slicesAfter, 0);
    EXPECT_TRUE(server.intelligenceBodies(snapshotPath).empty());
}

TEST_F(AfterPullTest, theEventLoopTurnsBetweenTwoSourcesAndTheStepsReadWhatWasGathered)
{
    // The first source posts a turn; the last one notes whether the turn came before it.
    int gatherings = 0;
    std::vector<bool> turnBeforeLast;
    bool turned = false;
    std::vector<SiInsightSource> &sources = shop.reg->siInsightSources();
    sources.insert(sources.begin(), [&turned](const SiGathering &) {
        turned = false;
        QTimer::singleShot(0, [&turned] { turned = true; });
        return std::vector<SiInsight>();
    });
    sources.push_back([&](const SiGathering &) {
        ++gatherings;
        turnBeforeLast.push_back(turned);
        return std::vector<SiInsight>();
    });

    run(inputs());

    EXPECT_EQ(milkPrice(), 2600);
    // Once for the approval, once more after its decision expired the list; none inside the steps.
    EXPECT_EQ(gatherings, 2);
    EXPECT_EQ(turnBeforeLast, (std::vector<bool>{true, true}));
    EXPECT_EQ(server.intelligenceBodies(snapshotPath).size(), 1u);
}

TEST_F(AfterPullTest, theAutonomySwitchExistsOnlyWithAToken)
{
    EXPECT_FALSE(siAutonomySwitch(*shop.reg, server.base(), QString()));
    EXPECT_FALSE(siAutonomySwitch(*shop.reg, QStringLiteral("http://servidor.example"),
                                  QString::fromLatin1(afterPullToken)));

    const auto switchAutonomy =
        siAutonomySwitch(*shop.reg, server.base(), QString::fromLatin1(afterPullToken));
    ASSERT_TRUE(switchAutonomy);
    EXPECT_TRUE(waitForTask(switchAutonomy(true)));
    EXPECT_TRUE(shop.reg->intelligence().access().autoPromotions);
    EXPECT_EQ(server.intelligenceBodies("/sync/intelligence/autonomy"),
              (std::vector<Json>{Json{{"on", true}}}));
}
