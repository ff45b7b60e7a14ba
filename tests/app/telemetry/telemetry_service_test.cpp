/*
 * Drives the telemetry service from its counters to the report on the wire. Uses are counted into
 * day buckets in a JSON file, finished days are built into a batch, and the batch is posted to a
 * local HTTP server that answers with scripted statuses. The fake clock decides which day is
 * today, so a test finishes a day by moving the clock past midnight. Settings and counters live in
 * a temporary folder, and a service made anew over the same files goes on from what they hold.
 */
#include "telemetry/telemetry_service.h"

#include "domain/base/format_error.h"
#include "services/data_location.h"
#include "services/json_file.h"
#include "support/fake_clock.h"
#include "support/fake_platform.h"
#include "support/fake_timers.h"
#include "support/local_http_server.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"
#include "telemetry/activity_source.h"
#include "telemetry/create_telemetry_service.h"
#include "telemetry/http_telemetry_sender.h"
#include "telemetry/telemetry_settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <mutex>
#include <time.h>

namespace {

// Zone-less text is the register's local time; the tests run in Mexico City (no daylight saving).
// The zone is set here, before the first reading, not in the fixture's body: the fixture's clock
// is read before that body runs.
Timestamp local(const char *text)
{
    qputenv("TZ", "America/Mexico_City");
    // Changing the variable alone need not reach the C library's time functions; tzset makes them
    // read it again.
    tzset();
    return Timestamp::parseIso(QString::fromLatin1(text));
}

// Stands in for the event log with a fixed list. It filters only from below, and an event exactly
// at the start counts, so events of the current day are handed over too and the service has to
// leave them out itself.
class FakeActivity final : public ActivitySource
{
public:
    explicit FakeActivity(std::vector<ActivityEvent> events)
        : _events(std::move(events))
    {
    }
    std::vector<ActivityEvent> since(Timestamp from) override
    {
        asked.push_back(from);
        std::vector<ActivityEvent> result;
        for (const ActivityEvent &event : _events) {
            if (event.occurredAt >= from) {
                result.push_back(event);
            }
        }
        return result;
    }
    std::vector<Timestamp> asked;

private:
    std::vector<ActivityEvent> _events;
};

class TelemetryServiceTest : public ::testing::Test
{
protected:
    TelemetryServiceTest()
        : clock(local("2026-12-13T15:00:00"))
    {
        // The handler runs on the server's thread while the test reads the same fields, hence the
        // lock. Each request uses up one scripted status from the front: with 503, 503, 503 the
        // first three requests fail and a fourth would get 200.
        server.server().Post("/api/telemetry",
                             [this](const httplib::Request &request, httplib::Response &response) {
                                 std::lock_guard lock(mutex);
                                 bodies.push_back(request.body);
                                 contentType = request.get_header_value("content-type");
                                 authorization = request.get_header_value("authorization");
                                 response.status = replies.empty() ? 200 : replies.front();
                                 if (!replies.empty()) {
                                     replies.erase(replies.begin());
                                 }
                                 response.set_content("{}", "application/json");
                             });
        server.start();
        service = makeService();
    }

    // Calling this again acts like a restart: the new service gets the same two files but nothing
    // the earlier one held in memory. The settings are loaded before they are handed over, because
    // the service then owns them.
    std::unique_ptr<TelemetryService> makeService()
    {
        auto settings = std::make_unique<TelemetrySettings>(settingsPath());
        settings->load();
        return std::make_unique<TelemetryService>(
            std::move(settings), countersPath(),
            std::make_unique<HttpTelemetrySender>(server.base(QStringLiteral("/api/")), timers),
            QStringLiteral("0.6.1"), clock, timers);
    }

    QString countersPath() const { return dir.filePath(QStringLiteral("telemetry.json")); }
    QString settingsPath() const { return dir.filePath(QStringLiteral("telemetry_settings.json")); }
    // Gives a null value when the file yields no JSON, so a missing file shows up as a failed
    // comparison and not as an exception from an empty optional.
    Json counters() const { return readJsonFile(countersPath()).value_or(Json()); }

    std::vector<Json> sentReports()
    {
        std::lock_guard lock(mutex);
        std::vector<Json> reports;
        for (const std::string &body : bodies) {
            reports.push_back(Json::parse(body));
        }
        return reports;
    }

    QTemporaryDir dir;
    FakeClock clock;
    FakeTimerFactory timers;
    LocalHttpServer server;
    std::mutex mutex;
    std::vector<std::string> bodies;
    // Statuses still to be answered, in order; once it is empty, requests get 200.
    std::vector<int> replies;
    std::string contentType;
    // Starts with a text no request would send, so that an empty value proves a request arrived
    // without the header, and not that none arrived.
    std::string authorization = "<unset>";
    // Declared last so that it is destroyed first, while the clock, the timers and the server it
    // works with still exist.
    std::unique_ptr<TelemetryService> service;
};

} // namespace

// The temporary folder has no settings file yet, so the service starts switched off. Recording
// must then leave no trace on disk, not even an empty file.
TEST_F(TelemetryServiceTest, countsNothingWhileOff)
{
    service->recordError(QStringLiteral("sync.push_failed"));
    service->recordModuleUsed(QStringLiteral("cash"));
    EXPECT_FALSE(QFile::exists(countersPath()));
    EXPECT_EQ(service->buildBatch(), std::nullopt);
}

TEST_F(TelemetryServiceTest, keepsOnlyCodesOfTheCodeRule)
{
    struct Row
    {
        QString code;
        // Null means that the code comes back unchanged.
        const char *expected;
    };
    // The two long rows mark the limit: one letter plus 63 is 64 characters and passes, while 65
    // becomes "other". A capital, a leading digit, an empty code and a letter outside ASCII are
    // turned into "other" as well.
    const Row rows[] = {{QStringLiteral("sync.push_failed"), "sync.push_failed"},
                        {QStringLiteral("ui.stall_3s"), "ui.stall_3s"},
                        {QStringLiteral("Ventas"), "other"},
                        {QStringLiteral("9lives"), "other"},
                        {QString(), "other"},
                        {QStringLiteral("a") + QString(63, QLatin1Char('b')), nullptr},
                        {QStringLiteral("a") + QString(64, QLatin1Char('b')), "other"},
                        {QStringLiteral("café"), "other"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.code.toStdString());
        EXPECT_EQ(TelemetryService::sanitize(row.code),
                  row.expected ? QString::fromUtf8(row.expected) : row.code);
    }
}

TEST_F(TelemetryServiceTest, countsIntoTodaysBucketsWithTheirLimits)
{
    service->setEnabled(true);
    service->recordModuleUsed(QStringLiteral("cash"));
    service->recordModuleUsed(QStringLiteral("cash"));
    // The capital breaks the code rule, so this use is counted under "other" and not added to
    // "cash".
    service->recordModuleUsed(QStringLiteral("Cash"));
    // An error object is counted under a code made from its type; its message does not get into
    // the counters.
    service->recordError(FormatError(QStringLiteral("x")));
    service->recordError(QStringLiteral("ui.stall_3s"));
    Json day = counters()["days"]["2026-12-13"];
    EXPECT_EQ(day["modules"], (Json{{"cash", 2}, {"other", 1}}));
    EXPECT_EQ(day["errors"], (Json{{"error.formaterror", 1}, {"ui.stall_3s", 1}}));

    // A day already holding 50 codes takes no 51st, but the 50 still count up to a million.
    Json full = Json::object();
    for (int i = 0; i < 50; ++i) {
        // The first code starts at the limit of a million and the others at 1, so one more error
        // each must leave code0 as it is and take code1 to 2.
        full["code" + std::to_string(i)] = i == 0 ? 1000000 : 1;
    }
    writeJsonFile(countersPath(), Json{{"days", {{"2026-12-13", {{"errors", full}}}}}});
    // The running service has its own view of the counts, so a new one is made to take up the file
    // just written. It is still switched on, because that was saved in the settings file.
    service = makeService();
    service->recordError(QStringLiteral("code50"));
    service->recordError(QStringLiteral("code1"));
    service->recordError(QStringLiteral("code0"));
    day = counters()["days"]["2026-12-13"]["errors"];
    EXPECT_EQ(day.size(), 50u);
    EXPECT_FALSE(day.contains("code50"));
    EXPECT_EQ(day["code1"], 2);
    EXPECT_EQ(day["code0"], 1000000);
}

// Switched on at 15:00 on the 13th, the service must skip the sale at 14:00, which came before.
// The sale at 16:00, the shift and the supplier payment each count for their module, and the sale
// on the 14th waits because that day is not over.
TEST_F(TelemetryServiceTest, startsReportingTheDayAfterSwitchingOnFromThatMoment)
{
    service->setEnabled(true);
    service->setActivitySource(std::make_unique<FakeActivity>(
        std::vector<ActivityEvent>{{local("2026-12-13T14:00:00"), QStringLiteral("sale.recorded")},
                                   {local("2026-12-13T16:00:00"), QStringLiteral("sale.recorded")},
                                   {local("2026-12-13T16:30:00"), QStringLiteral("shift.closed")},
                                   {local("2026-12-13T17:00:00"), QStringLiteral("supplier.payment")},
                                   {local("2026-12-14T09:00:00"), QStringLiteral("sale.recorded")}}));
    service->recordError(QStringLiteral("ui.stall_3s"));
    // The only day with counts is today, and an unfinished day is not reported.
    EXPECT_EQ(service->buildBatch(), std::nullopt);

    clock.set(local("2026-12-14T10:00:00"));
    const std::optional<Json> report = service->buildBatch();
    ASSERT_TRUE(report);
    // Comparing the whole text also catches a field that should not be sent, which checks of
    // single fields would miss.
    EXPECT_EQ(report->dump(), Json({{"appVersion", "0.6.1"},
                                    {"platform", "windows"},
                                    {"days",
                                     {{{"day", "2026-12-13"},
                                       {"salesCount", 1},
                                       {"modules", {{"sales", 1}, {"shifts", 1}, {"suppliers", 1}}},
                                       {"errors", {{"ui.stall_3s", 1}}}}}}})
                                  .dump());
}

TEST_F(TelemetryServiceTest, anAcceptedReportMovesTheLastReportedDayAndDropsItsBuckets)
{
    // The clock goes back before switching on, since days before that moment would not be
    // reported.
    clock.set(local("2026-12-10T08:00:00"));
    service->setEnabled(true);
    for (const char *day :
         {"2026-12-10T09:00:00", "2026-12-11T09:00:00", "2026-12-12T09:00:00", "2026-12-13T09:00:00"}) {
        // Each step moves to the next day before counting, which gives four buckets; the last is
        // today's, so three are finished.
        clock.set(local(day));
        service->recordModuleUsed(QStringLiteral("cash"));
    }
    waitForTask(service->flush());

    const std::vector<Json> reports = sentReports();
    ASSERT_EQ(reports.size(), 1u);
    std::vector<std::string> days;
    for (const Json &day : reports[0]["days"]) {
        days.push_back(day["day"]);
    }
    EXPECT_EQ(days, (std::vector<std::string>{"2026-12-10", "2026-12-11", "2026-12-12"}));
    EXPECT_EQ(contentType, "application/json; charset=utf-8");
    // Empty and no longer the fixture's starting text: the request came without credentials.
    EXPECT_EQ(authorization, "");
    const Json stored = counters();
    EXPECT_EQ(stored["lastReportedDay"], "2026-12-12");
    EXPECT_EQ(stored["failedAttempts"], 0);
    // Only the unfinished day keeps its bucket; the three reported ones are gone from the file.
    EXPECT_EQ(stored["days"], (Json{{"2026-12-13", {{"modules", {{"cash", 1}}}}}}));

    // Nothing finished is left to send.
    waitForTask(service->flush());
    EXPECT_EQ(sentReports().size(), 1u);
}

TEST_F(TelemetryServiceTest, givesUpAfterThreeFailuresAndTakesAClientErrorAsFinal)
{
    struct Row
    {
        const char *name;
        std::vector<int> replies;
        // One entry for each flush. A positive number is the count of failures stored after it; -1
        // means the day is marked as reported and the count is back at 0, which happens on the
        // third 503 or at once on a 400.
        std::vector<int> failedAttemptsAfterEach; // -1: reported
    };
    const Row rows[] = {{"three 503", {503, 503, 503}, {1, 2, -1}}, {"one 400", {400}, {-1}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Both rows share the folder, so the counters of the row before must go, and a new service
        // must be made that does not remember them.
        QFile::remove(countersPath());
        clock.set(local("2026-12-12T08:00:00"));
        service = makeService();
        // From the second row on, the settings file already says on, and switching on again would
        // keep the old moment. Going off first gives each row a fresh start.
        service->setEnabled(false);
        service->setEnabled(true);
        service->recordModuleUsed(QStringLiteral("cash"));
        clock.set(local("2026-12-13T08:00:00"));
        {
            std::lock_guard lock(mutex);
            replies = row.replies;
            bodies.clear();
        }
        for (int expected : row.failedAttemptsAfterEach) {
            waitForTask(service->flush());
            const Json stored = counters();
            if (expected < 0) {
                EXPECT_EQ(stored["lastReportedDay"], "2026-12-12");
                EXPECT_EQ(stored["failedAttempts"], 0);
            } else {
                EXPECT_EQ(stored["failedAttempts"], expected);
                EXPECT_FALSE(stored.contains("lastReportedDay"));
            }
        }
        // One flush more than the scripted replies: it must post nothing, because a day given up
        // counts as reported. The number of requests therefore stays at three or one.
        waitForTask(service->flush());
        EXPECT_EQ(sentReports().size(), row.replies.size());
    }
}

TEST_F(TelemetryServiceTest, aDeadServerCountsAsAFailedAttempt)
{
    // This service uses the fixture's counters file. The fixture's own service is left alone and
    // switched off here, so what counters() reads was written by this one.
    auto settings = std::make_unique<TelemetrySettings>(settingsPath());
    TelemetryService offline(
        std::move(settings), countersPath(),
        std::make_unique<HttpTelemetrySender>(QStringLiteral("http://127.0.0.1:1"), timers),
        QStringLiteral("0.6.1"), clock, timers);
    clock.set(local("2026-12-12T08:00:00"));
    offline.setEnabled(true);
    offline.recordModuleUsed(QStringLiteral("cash"));
    clock.set(local("2026-12-13T08:00:00"));
    // No reply comes at all, and this must be stored like a 503: one failed attempt, with the day
    // kept for the next try.
    waitForTask(offline.flush());
    EXPECT_EQ(counters()["failedAttempts"], 1);
}

TEST_F(TelemetryServiceTest, switchingOffForgetsAndSwitchingOnStartsAfresh)
{
    clock.set(local("2026-12-12T08:00:00"));
    service->setEnabled(true);
    service->recordModuleUsed(QStringLiteral("cash"));
    clock.set(local("2026-12-12T09:00:00"));
    service->setEnabled(false);
    // Switching off removes the counts at once, including those of days not yet sent.
    EXPECT_FALSE(QFile::exists(countersPath()));
    EXPECT_EQ(readJsonFile(settingsPath()).value(), (Json{{"enabled", false}, {"enabledAt", nullptr}}));

    clock.set(local("2026-12-12T10:00:00"));
    service->setEnabled(true);
    service->recordModuleUsed(QStringLiteral("customers"));
    clock.set(local("2026-12-13T08:00:00"));
    const Json report = service->buildBatch().value();
    // Both uses fall on the same day, but the one in cash was counted before the switch-off, so
    // only the one after 10:00 is reported.
    EXPECT_EQ(report["days"][0]["modules"], (Json{{"customers", 1}}));
}

TEST_F(TelemetryServiceTest, anInvalidCountersFileIsEmptyAndOverwritten)
{
    QFile file(countersPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The count is a text where a number belongs. One such value spoils the whole file: the
    // expected result has no bucket for the 12th, not merely one without "cash".
    file.write(R"({"days":{"2026-12-12":{"modules":{"cash":"many"}}}})");
    file.close();
    service->setEnabled(true);
    service->recordModuleUsed(QStringLiteral("cash"));
    EXPECT_EQ(counters(), (Json{{"days", {{"2026-12-13", {{"modules", {{"cash", 1}}}}}}}}));
}

TEST_F(TelemetryServiceTest, theTimersSendFiveMinutesAfterStartAndThenHourly)
{
    clock.set(local("2026-12-12T08:00:00"));
    service->setEnabled(true);
    // There must be something to send when the timer fires, so a day is counted and then finished
    // by moving the clock.
    service->recordModuleUsed(QStringLiteral("cash"));
    clock.set(local("2026-12-13T08:00:00"));
    service->start();
    // A second start must not add timers; the check below still finds one of each interval.
    service->start();
    EXPECT_EQ(timers.activeIntervals(), (std::vector<std::chrono::milliseconds>{std::chrono::seconds(300),
                                                                                std::chrono::seconds(3600)}));
    // One second short of the five minutes nothing may have been sent; the next second sets off
    // the first report.
    timers.advance(std::chrono::seconds(299));
    EXPECT_TRUE(sentReports().empty());
    timers.advance(std::chrono::seconds(1));
    // The timer only begins the sending. The report is done when the reply has been handled and
    // the counters file names the last reported day, so the test waits for that.
    ASSERT_TRUE(QTest::qWaitFor([this] { return counters().contains("lastReportedDay"); }));
    EXPECT_EQ(sentReports().size(), 1u);
    service->stop();
    EXPECT_EQ(timers.activeCount(), 0);
}

TEST(TelemetrySettings, keepsTheFirstMomentAndTurnsOffOnAnUnreadableFile)
{
    qputenv("TZ", "America/Mexico_City");
    tzset();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("telemetry_settings.json"));
    TelemetrySettings settings(path);
    int notices = 0;
    QObject::connect(&settings, &TelemetrySettings::enabledChanged, [&notices](bool) { ++notices; });
    settings.save(true, local("2026-12-13T15:00:00"));
    // Saving "on" while already on changes neither the moment nor the state, so 15:00 stays in the
    // file and no second notice is sent.
    settings.save(true, local("2026-12-13T16:00:00"));
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(readJsonFile(path).value(),
              (Json{{"enabled", true}, {"enabledAt", "2026-12-13T15:00:00.000"}}));

    TelemetrySettings reread(path);
    reread.load();
    EXPECT_TRUE(reread.isEnabled());
    EXPECT_EQ(reread.enabledAt(), local("2026-12-13T15:00:00"));

    struct Row
    {
        const char *name;
        const char *content;
    };
    // Each row breaks one thing: the syntax, the type of the switch, or the moment. Even a file
    // that clearly says on is read as off if its moment is missing or unreadable.
    const Row rows[] = {{"not json", "{"},
                        {"enabled as text", R"({"enabled":"true","enabledAt":"2026-12-13T15:00:00.000"})"},
                        {"no moment", R"({"enabled":true,"enabledAt":null})"},
                        {"unreadable moment", R"({"enabled":true,"enabledAt":"ayer"})"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Opening for writing alone empties the file first, so nothing of the row before is left
        // in it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(row.content);
        file.close();
        TelemetrySettings broken(path);
        broken.load();
        EXPECT_FALSE(broken.isEnabled());
        EXPECT_EQ(broken.enabledAt(), std::nullopt);
    }
}

TEST(CreateTelemetryService, loadsTheOptInAndKeepsTheThreeVersionNumbers)
{
    qputenv("TZ", "America/Mexico_City");
    tzset();
    QTemporaryDir dir;
    FakePlatformFolders folders(dir.path());
    DataLocation location(folders);
    // Both files must be in place before the service is created, since it takes the opt-in from
    // them.
    writeJsonFile(location.archivo(QStringLiteral("telemetry_settings.json")),
                  Json{{"enabled", true}, {"enabledAt", "2026-12-10T15:00:00.000"}});
    writeJsonFile(location.archivo(QStringLiteral("telemetry.json")),
                  Json{{"days", {{"2026-12-11", {{"modules", {{"cash", 2}}}}}}}});
    FakeClock clock(local("2026-12-12T09:00:00"));
    FakeTimerFactory timers;
    const FakePlatformInfo version(QStringLiteral("0.6.1.0"));
    auto service =
        createTelemetryService(location, &version, QStringLiteral("http://127.0.0.1:1"), clock, timers);
    EXPECT_TRUE(service->settings().isEnabled());
    // Building a batch sends nothing, so the address needs no server behind it.
    const Json report = service->buildBatch().value();
    EXPECT_EQ(report["appVersion"], "0.6.1");
    // The opt-in dates from the 10th and today is the 12th, so the 11th is finished and reported.
    // It comes first because the 10th has no counts and is left out.
    EXPECT_EQ(report["days"][0]["modules"]["cash"], 2);
}
