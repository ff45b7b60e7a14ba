// The learning loop against the server: a full pull runs the steps after it, the server's zone brings
// a price test and a heat order to the suggestions screen, and the test is judged two weeks later.
#include "data/database/app_database.h"
#include "data/identity/credentials_repository.h"
#include "data/intelligence/sales_intelligence_store.h"
#include "data/intelligence/si_actions.h"
#include "data/intelligence/si_decision_repository.h"
#include "session/register_groups.h"
#include "session/si_insight_sources.h"
#include "startup/server_sync_starter.h"
#include "startup/stored_credentials.h"
#include "support/fake_sync_server.h"
#include "support/fake_timers.h"
#include "support/local_zone.h"
#include "support/screen_sheet.h"
#include "support/shop_register.h"
#include "support/sql_scalar.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/intelligence/intelligence_screen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>

namespace {

constexpr const char *loopToken = "token-caja-centro";
constexpr const char *snapshotPath = "/sync/intelligence/snapshot";
constexpr const char *trainingPath = "/sync/intelligence/training";

// Noon in Mexico City on 1 July 2025, a Tuesday.
const Timestamp loopNow = Timestamp::parseIso(QStringLiteral("2025-07-01T18:00:00.000Z"));

// What python3's own json module reads in the bodies the server received: the snapshot's keys, the
// keys it reports measured, its suggestions as "insight:product", and the days of the training rows.
const char *const bodyReader = R"PY(
import json, sys
snapshot = json.load(open(sys.argv[1], encoding='utf-8'))
days = []
for path in sys.argv[2:]:
    days += [row['day'] for row in json.load(open(path, encoding='utf-8'))['rows']]
print(json.dumps({
    'keys': list(snapshot.keys()),
    'measured': [entry['key'] for entry in snapshot['measured']],
    'suggestions': sorted(s['insight'] + ':' + s['productId'] for s in snapshot['suggestions']),
    'priceTest': [s['priceTest'] for s in snapshot['suggestions'] if 'priceTest' in s],
    'days': sorted(set(days)),
}))
)PY";

QCoro::Task<bool> agreed(bool yes)
{
    co_return yes;
}

// A shop whose branch sold milk, ice lollies and rice every day of the last hundred, twice as many
// lollies on the hot days; the server knows the zone's milk is cheaper and that tomorrow is hot. Its
// milk is dated two months ahead, so none is marked down for expiry: a price test may try it.
struct NetworkLoopTest : ::testing::Test
{
    NetworkLoopTest()
    {
        shop.clock.set(loopNow);
        server.addToken(loopToken, "r1");
        server.setIntelligence(Json{{"zone", zone()}});
        addProduct("p-helado", "7601", "Paleta de hielo", 1500, 800);
        addProduct("p-arroz", "7602", "Arroz 1 kg", 2800, 2000);
        stock("p-leche", 60);
        run("INSERT INTO stock_lots (id, product_id, expires_at, received_at, quantity_in, remaining) VALUES"
            " ('lote-leche', 'p-leche', '"
            + dayText(60) + "', '" + dayText(-1) + "T12:00:00.000Z', 60, 60)");
        stock("p-helado", 1);
        stock("p-arroz", 30);
        for (int day = -100; day <= -1; ++day) {
            sellFromTheBranch(day,
                              Json::array({line("p-leche", 2, 2500), line("p-helado", hot(day) ? 5 : 2, 1500),
                                           line("p-arroz", 2, 2800)}));
        }
        shop.reg->intelligence().load(QStringLiteral("MXN"));
        shop.reg->siInsightSources() = siInsightSourcesOf(*shop.reg);
        // This register sold yesterday and today; an order approved three weeks ago is due.
        for (const int hoursAgo : {26, 2}) {
            shop.clock.set(loopNow.plusSeconds(-qint64{hoursAgo} * 3600));
            shop.reg->record(EventType::saleRecorded, Json{{"receiptNumber", "A-" + std::to_string(hoursAgo)},
                                                           {"lines", Json::array({line("p-arroz", 1, 2800)})},
                                                           {"total", 2800}});
        }
        shop.clock.set(loopNow);
        const SiDecisionRepository decisions(shop.reg->database());
        run("INSERT INTO si_decisions (key, kind, product_id, decision, decided_at) VALUES"
            " ('pedido-arroz', 'reorder', 'p-arroz', 'approved', '2025-06-10T18:00:00.000Z')");
    }

    ~NetworkLoopTest() override { starter.stop(); }

    static bool hot(int day) { return day <= -15 && -day % 10 == 5; }

    static Json line(const char *productId, double quantity, std::int64_t price)
    {
        return Json{{"productId", productId}, {"quantity", quantity}, {"unitPrice", price}, {"discount", 0}};
    }

    static std::string dayText(int day)
    {
        return loopNow.toDateTime().toUTC().date().addDays(day).toString(Qt::ISODate).toStdString();
    }

    // The zone's prices, with milk's upper quartile under the shop's price, and a hundred days of
    // weather before a hot tomorrow.
    static Json zone()
    {
        Json weather = Json::array();
        for (int day = -100; day <= -1; ++day) {
            weather.push_back({{"day", dayText(day)},
                               {"tmax", hot(day) ? 35.0 : 30.0},
                               {"rainMm", 0},
                               {"forecast", false}});
        }
        weather.push_back({{"day", dayText(1)}, {"tmax", 36.0}, {"rainMm", 0}, {"forecast", true}});
        const Json milk{{"median", 2350}, {"p25", 2300}, {"p75", 2400}, {"stores", 6}};
        return Json{{"place", "Centro"}, {"prices", Json{{"p-leche", milk}}}, {"weather", weather}};
    }

    void addProduct(const char *id, const char *code, const char *description, qint64 price, qint64 cost)
    {
        ProductDraft draft;
        draft.id = QString::fromLatin1(id);
        draft.code = QString::fromLatin1(code);
        draft.description = QString::fromUtf8(description);
        draft.price = price;
        draft.cost = cost;
        shop.addProduct(draft);
    }

    void run(const std::string &sql) { shop.reg->database().connection().exec(sql); }

    void stock(const char *productId, double units)
    {
        run(std::string("INSERT INTO stock (product_id, quantity) VALUES ('") + productId + "', "
            + std::to_string(units)
            + ") ON CONFLICT (product_id) DO UPDATE SET quantity = excluded.quantity");
    }

    // A sale of another register of the branch at 11:00 local on day `day` from today.
    void sellFromTheBranch(int day, Json lines)
    {
        SQLite::Statement insert(
            shop.reg->database().connection(),
            "INSERT INTO si_history (id, type, register_id, user_id, occurred_at, payload)"
            " VALUES (?, 'sale.recorded', 'r2', 'u2', ?, ?)");
        insert.bind(1, "rama-" + std::to_string(++_branchSales));
        insert.bind(2, shop.clock.now().plusDays(day).plusSeconds(-3600).toIso().toStdString());
        insert.bind(3, Json{{"lines", std::move(lines)}}.dump());
        insert.exec();
    }

    // Starts synchronising as start-up does: the first full pull begins.
    void startSyncing()
    {
        StoredCredentials credentials;
        credentials.token = QString::fromLatin1(loopToken);
        credentials.identity = shop.reg->identity();
        credentials.serverUrl = server.base();
        CredentialsRepository(shop.reg->database().connection())
            .save(Credentials{credentials.token, credentials.identity});
        pushClient = starter.clientFor(credentials);
        waitForTask(starter.start(*shop.reg, credentials));
        started = true;
    }

    // Starts synchronising, or pulls again, and waits until the server holds `snapshots` snapshots.
    void pullUntilSnapshot(std::size_t snapshots)
    {
        if (!started) {
            startSyncing();
        } else {
            starter.syncNow()();
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return server.intelligenceBodies(snapshotPath).size() >= snapshots; }, 30000));
    }

    // Method and path, query aside, of every request the intelligence endpoints received.
    std::vector<std::string> requestPaths() const
    {
        std::vector<std::string> paths;
        for (const FakeSyncServer::IntelligenceRequest &request : server.intelligenceRequests()) {
            paths.push_back(request.method + " " + request.target.substr(0, request.target.find('?')));
        }
        return paths;
    }

    // The requests of one exchange after a full pull, the first one on this register.
    static std::vector<std::string> onePass()
    {
        return {"GET /sync/intelligence", "GET /sync/intelligence/history",
                "POST /sync/intelligence/training", "POST /sync/intelligence/snapshot"};
    }

    // What python3 reads in the last snapshot and in every training body.
    Json readByPython()
    {
        std::vector<FakeSyncServer::IntelligenceRequest> requests = server.intelligenceRequests();
        QStringList arguments{QStringLiteral("-c"), QString::fromLatin1(bodyReader)};
        QStringList training;
        QString snapshot;
        for (std::size_t index = 0; index < requests.size(); ++index) {
            const QString file = shop.dir.filePath(QStringLiteral("cuerpo-%1.json").arg(index));
            QFile out(file);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(QByteArray::fromStdString(requests[index].raw));
            if (requests[index].target == snapshotPath) {
                snapshot = file;
            } else if (requests[index].target == trainingPath) {
                training.push_back(file);
            }
        }
        arguments << snapshot << training;
        QProcess python;
        python.start(QStringLiteral("python3"), arguments);
        EXPECT_TRUE(python.waitForFinished(30000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return parseJson(python.readAllStandardOutput().toStdString());
    }

    // The suggestions screen as F3 opens it, for the owner.
    IntelligenceScreen *openSuggestions()
    {
        window = std::make_unique<QWidget>();
        window->resize(1280, 860);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        Register &reg = *shop.reg;
        auto *screen = new IntelligenceScreen(
            IntelligenceScreenInputs{.actions =
                                         std::make_unique<SiActions>(siActionStoresOf(reg), SiRights::decide),
                                     .catalog = reg.catalog(),
                                     .stock = reg.stock(),
                                     .intelligence = reg.intelligence(),
                                     .currencies = reg.currencyCatalog(),
                                     .clock = reg.clock(),
                                     .canManage = true,
                                     .onAutonomy = {},
                                     .toast = [](const QString &, LTone) {},
                                     .confirm = [](const LConfirmSpec &) { return agreed(true); }},
            window.get());
        layout->addWidget(screen);
        window->show();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return screen;
    }

    // Every text of the card on view, joined by "|".
    QString cardText(const QString &key) const
    {
        QStringList texts;
        for (const QWidget *card : window->findChildren<QWidget *>(key)) {
            if (card->isVisible()) {
                for (const LTextLabel *label : card->findChildren<LTextLabel *>()) {
                    texts.push_back(label->text());
                }
            }
        }
        return texts.join(QLatin1Char('|'));
    }

    LocalZone mexico{"America/Mexico_City"};
    ShopRegister shop;
    FakeSyncServer server;
    FakeTimerFactory timers;
    ServerSyncStarter starter{shop.clock, timers, shop.random};
    std::unique_ptr<SyncClient> pushClient;
    bool started = false;
    std::unique_ptr<QWidget> window;

private:
    int _branchSales = 0;
};

// Keeps the start-up's log lines while it lives.
class StartupLog final
{
public:
    StartupLog() { _previous = qInstallMessageHandler(&StartupLog::keep); }
    ~StartupLog()
    {
        qInstallMessageHandler(_previous);
        std::lock_guard lock(mutex());
        lines().clear();
    }
    StartupLog(const StartupLog &) = delete;
    StartupLog &operator=(const StartupLog &) = delete;

    bool contains(const QString &text) const
    {
        std::lock_guard lock(mutex());
        return std::any_of(lines().begin(), lines().end(),
                           [&](const QString &line) { return line.contains(text); });
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex guard;
        return guard;
    }
    static QStringList &lines()
    {
        static QStringList kept;
        return kept;
    }
    static void keep(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (qstrcmp(context.category, "lumaro.startup") == 0) {
            std::lock_guard lock(mutex());
            lines().push_back(message);
        }
    }

    QtMessageHandler _previous = nullptr;
};

} // namespace

TEST_F(NetworkLoopTest, aFullPullJudgesExchangesAndSendsASnapshotThatPythonReads)
{
    pullUntilSnapshot(1);

    EXPECT_EQ(requestPaths(), onePass());
    const Json read = readByPython();
    EXPECT_EQ(read["keys"],
              Json::array({"generatedAt", "indicators", "suggestions", "ledger", "measured", "learned"}));
    // The order was measured before the snapshot was taken.
    EXPECT_EQ(read["measured"], Json::array({"pedido-arroz"}));
    EXPECT_EQ(scalar(shop.reg->database().connection(), "SELECT COUNT(*) FROM si_measurements"), 1);
    const Json &suggestions = read["suggestions"];
    EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), Json("priceTest:p-leche")), suggestions.end())
        << suggestions.dump();
    EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), Json("weatherDemand:p-helado")),
              suggestions.end())
        << suggestions.dump();
    // Milk's test goes down to the zone's prices.
    const Json &tests = read["priceTest"];
    EXPECT_NE(std::find(tests.begin(), tests.end(), Json{{"base", 2500}, {"test", 2400}, {"days", 14}}),
              tests.end())
        << tests.dump();
    // Yesterday's sale is shared; today's waits until the day is over.
    EXPECT_EQ(read["days"], Json::array({dayText(-1)}));
}

// A full pull that ends while the exchange after the one before it is still sending its training
// rows starts no second exchange beside it: a second one would read the same unmarked rows and send
// them again, and approve the same suggestions twice over.
TEST_F(NetworkLoopTest, aPullEndingDuringTheExchangeStartsNoSecondOneAndEachTrainingRowGoesOnce)
{
    StartupLog log;
    server.holdIntelligence(trainingPath);
    startSyncing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.isHolding(); }, 30000));

    starter.syncNow()();
    // Either a second exchange brings its rows while the first one's are held, or the pull's
    // housekeeping turns it away at once.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return server.intelligenceBodies(trainingPath).size() >= 2
                   || log.contains(QStringLiteral("sigue la anterior"));
        },
        30000));
    server.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.intelligenceBodies(snapshotPath).empty(); }, 30000));

    EXPECT_EQ(requestPaths(), onePass());
    EXPECT_EQ(readByPython()["days"], Json::array({dayText(-1)}));
}

TEST_F(NetworkLoopTest, theZonesPriceTestAndTheHeatOrderShowOnF3AndTheTestIsJudgedTwoWeeksLater)
{
    pullUntilSnapshot(1);
    openSuggestions();
    saveSheet(*window, QStringLiteral("network-loop-suggestions-1280"));

    EXPECT_EQ(cardText(QStringLiteral("insight-priceTest-p-leche")).section(QLatin1Char('|'), 0, 0),
              QStringLiteral("Prueba $24.00 MXN en Leche entera 1 L por 14 días"));
    EXPECT_TRUE(cardText(QStringLiteral("insight-weatherDemand-p-helado"))
                    .startsWith(QStringLiteral("Viene calor: pide ")))
        << cardText(QStringLiteral("insight-weatherDemand-p-helado")).toStdString();
    QAbstractButton *approve = nullptr;
    for (const QWidget *card : window->findChildren<QWidget *>(QStringLiteral("insight-priceTest-p-leche"))) {
        if (card->isVisible()) {
            approve = card->findChild<QAbstractButton *>(QStringLiteral("aplicar-p-leche"));
        }
    }
    ASSERT_NE(approve, nullptr);
    QTest::mouseClick(approve, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shop.reg->catalog().findById(QStringLiteral("p-leche"))->price == 2400; }));

    // Two weeks at the test's price: milk sells as before while the rest of the shop holds steady.
    for (int day = 0; day < 14; ++day) {
        shop.clock.set(loopNow.plusDays(day + 1));
        sellFromTheBranch(0, Json::array({line("p-leche", 2, 2400), line("p-arroz", 2, 2800)}));
    }
    shop.clock.set(loopNow.plusDays(14));
    pullUntilSnapshot(2);

    const Json snapshot = server.intelligenceBodies(snapshotPath).back();
    std::vector<std::string> results;
    for (const Json &suggestion : snapshot["suggestions"]) {
        if (suggestion["insight"] == "priceTestResult") {
            results.push_back(suggestion["productId"].get<std::string>());
        }
    }
    EXPECT_EQ(results, std::vector<std::string>{"p-leche"}) << snapshot["suggestions"].dump();
    const std::optional<Json> learned = shop.reg->intelligence().readState("elasticity");
    ASSERT_TRUE(learned.has_value());
    EXPECT_TRUE(learned->contains("p-leche")) << learned->dump();
}
