/*
 * Runs HttpReleaseSource against a real HTTP server on this computer and checks the request it
 * sends and how it turns each answer into a release, an empty result or an error. The fixture's
 * handler records what arrived, and the tests read it back after the task has finished. Time comes
 * from fake timers, so a time-out happens only when a test advances them.
 */
#include "update/http_release_source.h"

#include "domain/base/format_error.h"
#include "net/network_errors.h"
#include "support/fake_timers.h"
#include "support/local_http_server.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

#include <QTest>
#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>
#include <mutex>

namespace {

// The platform has to stay the first key: a later test swaps it with replace(13, 7, ...), and
// "windows" fills exactly the 7 characters from index 13.
const std::string manifest = R"({"platform":"windows","version":"0.7.0",)"
                             R"("url":"https://descargas.example.com/lumaro-0.7.0.exe",)"
                             R"("sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",)"
                             R"("sizeBytes":10})";

class HttpReleaseSourceTest : public ::testing::Test
{
protected:
    // Answers every request to /releases/latest (under any prefix) with the given status and body.
    void answer(int status, const std::string &body)
    {
        server.server().Get(R"(.*/releases/latest)", [this, status, body](const httplib::Request &request,
                                                                          httplib::Response &response) {
            {
                // The handler runs on a server thread while the test body runs on its own, so the
                // recorded fields are written under the mutex.
                std::lock_guard lock(mutex);
                paths.push_back(request.path);
                queries.push_back(request.get_param_value("platform") + "|"
                                  + request.get_param_value("currentVersion"));
                authorization = request.get_header_value("authorization");
                accept = request.get_header_value("accept");
            }
            response.status = status;
            response.set_content(body, "application/json");
        });
        server.start();
    }

    std::optional<ReleaseInfo> latest(const QString &base)
    {
        // Each call builds its own source, so nothing carries over between two requests of one
        // test.
        HttpReleaseSource source{QUrl(base), timers};
        return waitForTask(source.latest(AppVersion(0, 6, 1), QStringLiteral("windows")));
    }

    // Returns the message of an exception of type Error, or "<no error>" if the call succeeds. An
    // exception of another type passes through and fails the test, so the caller also pins the
    // type.
    template <typename Error> QString failureOf(const QString &base)
    {
        try {
            latest(base);
        } catch (const Error &error) {
            return error.userMessage();
        }
        return QStringLiteral("<no error>");
    }

    LocalHttpServer server;
    FakeTimerFactory timers;
    std::mutex mutex;
    std::vector<std::string> paths;
    std::vector<std::string> queries;
    // A missing header reads as an empty string, so this start value separates "the request had no
    // authorization" from "no request arrived".
    std::string authorization = "<unset>";
    std::string accept;
};

} // namespace

TEST_F(HttpReleaseSourceTest, asksAnonymouslyForThisPlatformAndVersion)
{
    answer(200, manifest);
    const std::optional<ReleaseInfo> release = latest(server.base(QStringLiteral("/api")));
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, AppVersion(0, 7, 0));
    // The same base with a trailing slash must lead to the same path, without a double slash.
    latest(server.base(QStringLiteral("/api/")));

    std::lock_guard lock(mutex);
    EXPECT_EQ(paths, (std::vector<std::string>{"/api/releases/latest", "/api/releases/latest"}));
    EXPECT_EQ(queries.front(), "windows|0.6.1");
    EXPECT_EQ(authorization, "");
    EXPECT_EQ(accept, "application/json");
    EXPECT_EQ(HttpReleaseSource::latestUrl(QUrl(QStringLiteral("https://s.example.com/")),
                                           AppVersion(0, 6, 1), QStringLiteral("windows"))
                  .toString(),
              QStringLiteral("https://s.example.com/releases/latest?platform=windows&currentVersion=0.6.1"));
}

TEST_F(HttpReleaseSourceTest, aMissingReleaseIsNone)
{
    // With a readable body, 404 means that nothing is published, which is a normal result and not
    // an error.
    answer(404, R"({"error":"none"})");
    EXPECT_EQ(latest(server.base()), std::nullopt);
}

TEST_F(HttpReleaseSourceTest, refusesBadAnswersWithTheirMessages)
{
    struct Row
    {
        const char *name;
        int status;
        std::string body;
        const char *message;
    };
    // The 404 row shows that the body is decoded before the status is turned into "no release":
    // bytes that aren't UTF-8 fail even there. The oversized row puts 300 KiB of spaces before a
    // valid manifest; JSON allows those blanks, so only the size limit can refuse it.
    const Row rows[] = {
        {"server error", 503, "{}", "manifiesto respondió 503"},
        {"not an object", 200, "[1,2]", "manifiesto no es un objeto"},
        {"other platform", 200, std::string(manifest).replace(13, 7, "android"),
         "el manifiesto es de otra plataforma"},
        {"invalid manifest", 200, R"({"version":"2.0"})", "manifiesto sin versión válida"},
        {"malformed 404", 404, "\xff\xfe", "la respuesta no es texto UTF-8 válido"},
        {"not json", 200, "<html>", "el manifiesto no es JSON válido"},
        {"far too large to be a manifest", 200, std::string(std::size_t{300} * 1024, ' ') + manifest,
         "el manifiesto es demasiado grande"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // A server per row keeps one row's handler from answering for another. The handler may
        // hold the row by reference because the rows outlive this server.
        LocalHttpServer local;
        local.server().Get("/releases/latest", [&row](const httplib::Request &, httplib::Response &response) {
            response.status = row.status;
            response.set_content(row.body, "application/json");
        });
        local.start();
        HttpReleaseSource source{local.url({}), timers};
        QString message = QStringLiteral("<no error>");
        try {
            waitForTask(source.latest(AppVersion(0, 6, 1), QStringLiteral("windows")));
        } catch (const UserError &error) {
            message = error.userMessage();
        }
        EXPECT_EQ(message, QString::fromUtf8(row.message));
    }
}

TEST_F(HttpReleaseSourceTest, aServerErrorIsAnHttpErrorCarryingTheAddress)
{
    answer(500, "{}");
    try {
        latest(server.base());
        FAIL() << "expected an HTTP error";
    } catch (const HttpError &error) {
        EXPECT_EQ(error.status(), 500);
        EXPECT_EQ(error.url().path(), QStringLiteral("/releases/latest"));
    }
}

// Plain http is refused by host: the other tests reach their local server over http and are
// accepted.
TEST_F(HttpReleaseSourceTest, refusesAPlainHttpServerElsewhere)
{
    EXPECT_EQ(failureOf<FormatError>(QStringLiteral("http://updates.example.com")),
              QStringLiteral("el servidor de actualizaciones debe usar https"));
}

TEST_F(HttpReleaseSourceTest, aDeadServerIsANetworkError)
{
    // Nothing listens on port 1 of this computer.
    EXPECT_THROW(latest(QStringLiteral("http://127.0.0.1:1")), NetworkError);
}

TEST_F(HttpReleaseSourceTest, aSilentServerTimesOut)
{
    server.server().Get("/releases/latest", [this](const httplib::Request &, httplib::Response &response) {
        server.holdUntilReleased();
        response.set_content(manifest, "application/json");
    });
    server.start();
    HttpReleaseSource source{server.url({}), timers};
    auto task = source.latest(AppVersion(0, 6, 1), QStringLiteral("windows"));
    // The clock may move only once the request is known to hang in the handler. Advancing earlier
    // could come before the request was under way, and the test would no longer show a silent
    // server.
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.isHolding(); }));
    // Twenty fake seconds are enough to end the wait, and no real time passes.
    timers.advance(std::chrono::seconds(20));
    try {
        waitForTask(std::move(task));
        FAIL() << "expected a time-out";
    } catch (const NetworkError &error) {
        EXPECT_EQ(error.kind(), NetworkError::Kind::timeout);
    }
}
