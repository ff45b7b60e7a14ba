/*
 * Exercises the update service from the manifest request through the verified download and the
 * stored state to the start of the installer, using a local HTTP server, a temporary folder, and a
 * fake clock and timers. offer() changes what the server announces, and makeService() builds a
 * service over the same folder, so a second service in one test acts as a restarted program. The
 * server's handlers share the manifest and the files with the test under one mutex. Results are
 * read from the service state, the reported codes, the incident log and the files on disk.
 */
#include "update/update_service.h"

#include "services/json_file.h"
#include "support/fake_clock.h"
#include "support/fake_timers.h"
#include "support/local_http_server.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"
#include "update/http_release_source.h"
#include "update/update_downloader.h"
#include "update/update_incident_log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace {

QString serviceSha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Gives each version its own content of known length, for example 13 + 5 + 2000 = 2018 bytes for
// 0.7.0, so digests and sizes can be computed again wherever they are needed.
QByteArray installerBytes(const char *version)
{
    return QByteArray("installer of ") + version + QByteArray(2000, 'x');
}

// Creates missing parent folders and truncates an existing file. A failed ASSERT_TRUE leaves just
// this helper; the calling test goes on with a recorded failure.
void serviceWriteFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A file that cannot be opened counts as no lines, so a test can ask about a log that was never
// written. The final newline leaves an empty last piece, which is dropped: two lines that each end
// in a newline give two entries, not three.
QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

class UpdateServiceTest : public ::testing::Test
{
protected:
    UpdateServiceTest()
    {
        server.server().Get("/releases/latest",
                            [this](const httplib::Request &, httplib::Response &response) {
                                std::lock_guard lock(mutex);
                                ++manifestRequests;
                                response.status = manifestStatus;
                                response.set_content(manifestBody, "application/json");
                            });
        server.server().Get(R"(/files/(.+))",
                            [this](const httplib::Request &request, httplib::Response &response) {
                                std::lock_guard lock(mutex);
                                ++downloads;
                                const auto found = files.find(request.matches[1]);
                                if (found == files.end()) {
                                    response.status = 404;
                                    return;
                                }
                                response.set_content(found->second, "application/octet-stream");
                            });
        server.start();
    }

    // Offers a release whose installer the server holds, optionally with other bytes than announced.
    void offer(const char *version, const std::optional<QByteArray> &served = std::nullopt,
               const char *minimum = nullptr)
    {
        // The digest and size are taken from these bytes even when served holds others; the
        // refusal tests rely on that difference.
        const QByteArray bytes = installerBytes(version);
        Json manifest{
            {"platform", "windows"},
            {"version", version},
            {"url", server.base(QStringLiteral("/files/lumaro-%1.exe").arg(QString::fromLatin1(version)))
                        .toStdString()},
            {"sha256", serviceSha256Hex(bytes).toStdString()},
            {"sizeBytes", bytes.size()}};
        if (minimum != nullptr) {
            manifest["minSupportedVersion"] = minimum;
        }
        // Status, body and file change under one lock, so a manifest request meets either the
        // former offer or the new one. Files of earlier versions stay in the map.
        std::lock_guard lock(mutex);
        manifestStatus = 200;
        manifestBody = manifest.dump();
        files[std::string("lumaro-") + version + ".exe"] = served.value_or(bytes).toStdString();
    }

    // Services built in one test share the fixture's folder, server, timers and clock, so a second
    // one sees what the first left on disk. Without an installer the platform stays unset as well.
    std::unique_ptr<UpdateService> makeService(AppVersion running = AppVersion(0, 6, 1),
                                               bool withInstaller = true)
    {
        UpdateService::Parts parts;
        parts.running = running;
        parts.updatesFolder = updates();
        parts.releases = std::make_unique<HttpReleaseSource>(server.url({}), timers);
        parts.downloader = std::make_unique<UpdateDownloader>(timers);
        parts.incidents = std::make_unique<UpdateIncidentLog>(incidentLog(), clock);
        if (withInstaller) {
            parts.installer = std::make_unique<WindowsUpdateInstaller>(
                WindowsUpdateInstaller::BeforeExit{}, [this] { ++exits; },
                [this](const QString &, const QStringList &arguments) {
                    started.append(arguments);
                    return startSucceeds;
                },
                QStringLiteral("C:\\Lumaro\\lumaro_app.exe"));
            parts.platform = QStringLiteral("windows");
        }
        parts.reportError = [this](const QString &code) { reports.append(code); };
        auto service = std::make_unique<UpdateService>(std::move(parts), timers);
        service->setSaleInProgressCheck([this] { return saleOpen; });
        return service;
    }

    QString updates() const { return dir.filePath(QStringLiteral("updates")); }
    QString incidentLog() const { return dir.filePath(QStringLiteral("updates/update_incidents.log")); }
    QString stateFile() const { return dir.filePath(QStringLiteral("updates/update_state.json")); }
    QString installerFile(const char *version) const
    {
        return dir.filePath(QStringLiteral("updates/lumaro-%1.exe").arg(QString::fromLatin1(version)));
    }
    int downloadCount()
    {
        std::lock_guard lock(mutex);
        return downloads;
    }

    QTemporaryDir dir;
    LocalHttpServer server;
    FakeClock clock;
    FakeTimerFactory timers;
    std::mutex mutex;
    int manifestStatus = 404;
    std::string manifestBody = "{}";
    std::map<std::string, std::string> files;
    // Atomic because tests compare it directly, without taking the mutex that the handler holds
    // while counting.
    std::atomic<int> manifestRequests{0};
    std::atomic<int> downloads{0};
    QStringList reports;
    QStringList started;
    int exits = 0;
    bool startSucceeds = true;
    bool saleOpen = false;
};

} // namespace

TEST_F(UpdateServiceTest, downloadsANewerReleaseAndRemembersIt)
{
    serviceWriteFile(installerFile("0.6.5"), "an older download");
    // The minimum 0.6.0 lies below the running 0.6.1, so the update is offered but not mandatory.
    offer("0.7.0", std::nullopt, "0.6.0");
    auto service = makeService();
    std::vector<UpdatePhase> phases;
    QObject::connect(service.get(), &UpdateService::stateChanged,
                     [&] { phases.push_back(service->state().phase); });
    waitForTask(service->checkNow());

    const UpdateState &state = service->state();
    EXPECT_EQ(state.phase, UpdatePhase::ready);
    ASSERT_TRUE(state.release);
    EXPECT_EQ(state.release->version, AppVersion(0, 7, 0));
    EXPECT_EQ(state.progress, 1.0);
    EXPECT_FALSE(state.mandatory);
    // Just the first and last phases are compared, so progress notices in between may come in any
    // number.
    EXPECT_EQ(phases.front(), UpdatePhase::downloading);
    EXPECT_EQ(phases.back(), UpdatePhase::ready);
    EXPECT_TRUE(QFile::exists(installerFile("0.7.0")));
    EXPECT_FALSE(QFile::exists(installerFile("0.6.5")));
    const Json stored = readJsonFile(stateFile()).value();
    EXPECT_EQ(stored["release"], state.release->toJson());
    EXPECT_EQ(stored["installAtShiftClose"], false);
    EXPECT_TRUE(reports.isEmpty());

    // The same release again: nothing new is downloaded.
    waitForTask(service->checkNow());
    EXPECT_EQ(downloadCount(), 1);
}

TEST_F(UpdateServiceTest, noNewerReleaseChangesNothing)
{
    struct Row
    {
        const char *name;
        int status;
        const char *version;
    };
    // The service runs as 0.6.1: an equal version is not newer, and neither is 0.5.0.
    const Row rows[] = {
        {"no release", 404, nullptr}, {"same version", 200, "0.6.1"}, {"older", 200, "0.5.0"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.version != nullptr) {
            offer(row.version);
        } else {
            // The guard ends with this branch. Held during checkNow, it would block the handler,
            // which takes the same mutex.
            std::lock_guard lock(mutex);
            manifestStatus = row.status;
        }
        auto service = makeService();
        waitForTask(service->checkNow());
        EXPECT_EQ(service->state(), UpdateState{});
        EXPECT_TRUE(reports.isEmpty());
        EXPECT_EQ(downloadCount(), 0);
    }
}

TEST_F(UpdateServiceTest, aRefusedDownloadIsLoggedReportedAndSkippedUntilRestart)
{
    QByteArray changed = installerBytes("0.7.0");
    // One byte differs and the length stays the same, so the size check passes and the digest is
    // what fails.
    changed[5] = 'X';
    offer("0.7.0", changed);
    auto service = makeService();
    waitForTask(service->checkNow());

    EXPECT_EQ(service->state(), UpdateState{});
    EXPECT_EQ(reports, QStringList{QStringLiteral("update.sha256_mismatch")});
    const QStringList lines = linesOf(incidentLog());
    ASSERT_EQ(lines.size(), 1);
    const Json incident = Json::parse(lines[0].toStdString());
    std::vector<std::string> keys;
    for (const auto &[key, value] : incident.items()) {
        keys.push_back(key);
    }
    // Vectors compare in order, so this fixes the sequence of the keys in the log line as well as
    // their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"at", "kind", "version", "url", "expectedSha256",
                                              "actualSha256", "expectedBytes", "actualBytes"}));
    EXPECT_EQ(incident["kind"], "sha256_mismatch");
    EXPECT_EQ(incident["at"], clock.now().toIso().toStdString());
    EXPECT_EQ(incident["actualSha256"], serviceSha256Hex(changed).toStdString());

    // The service remembers the refused release: the second check neither fetches it nor reports
    // it again, which spares repeated downloads of a file known to be wrong.
    waitForTask(service->checkNow());
    EXPECT_EQ(downloadCount(), 1);
    EXPECT_EQ(reports.size(), 1);

    // A new run of the program tries it again.
    auto restarted = makeService();
    // That memory is not on disk, so a new service over the same folder downloads once more.
    waitForTask(restarted->checkNow());
    EXPECT_EQ(downloadCount(), 2);
}

TEST_F(UpdateServiceTest, aDownloadOneByteTooLongLeavesOneIncidentAndNoPart)
{
    offer("0.7.0", installerBytes("0.7.0") + "!");
    auto service = makeService();
    waitForTask(service->checkNow());
    EXPECT_EQ(reports, QStringList{QStringLiteral("update.size_mismatch")});
    const QStringList lines = linesOf(incidentLog());
    ASSERT_EQ(lines.size(), 1);
    const Json incident = Json::parse(lines[0].toStdString());
    EXPECT_EQ(incident["kind"], "size_mismatch");
    // The key is present but null: a download refused for its size, here 2019 bytes against 2018
    // announced, is logged without a digest.
    EXPECT_TRUE(incident["actualSha256"].is_null());
    EXPECT_FALSE(QFile::exists(installerFile("0.7.0") + QStringLiteral(".part")));
    EXPECT_FALSE(QFile::exists(installerFile("0.7.0")));
}

TEST_F(UpdateServiceTest, aFailedNewerDownloadKeepsTheReadyRelease)
{
    offer("0.7.0");
    auto service = makeService();
    waitForTask(service->checkNow());
    // A copy, not a reference, so the later comparison is with the state before the failed
    // download.
    const UpdateState ready = service->state();

    QByteArray changed = installerBytes("0.8.0");
    changed[0] = 'X';
    offer("0.8.0", changed);
    waitForTask(service->checkNow());
    EXPECT_EQ(service->state(), ready);
    EXPECT_TRUE(QFile::exists(installerFile("0.7.0")));

    // Offline: nothing changes and nobody is told.
    reports.clear();
    auto offline = makeService();
    {
        std::lock_guard lock(mutex);
        manifestStatus = 503;
    }
    waitForTask(offline->checkNow());
    // start() was not called on this service, so the stored 0.7.0 is not restored and the state is
    // still the initial one.
    EXPECT_EQ(offline->state(), UpdateState{});
    EXPECT_TRUE(reports.isEmpty());
}

TEST_F(UpdateServiceTest, aBrokenManifestIsReportedAsACheckFailure)
{
    {
        std::lock_guard lock(mutex);
        manifestStatus = 200;
        manifestBody = R"({"version":"0.7"})";
    }
    auto service = makeService();
    waitForTask(service->checkNow());
    // Unlike a 404 or 503, which pass in silence, an answer of 200 with an unusable manifest is
    // reported.
    EXPECT_EQ(reports, QStringList{QStringLiteral("update.check_failed")});
    EXPECT_EQ(service->state(), UpdateState{});
}

TEST_F(UpdateServiceTest, aRaisedMinimumMakesTheReadyReleaseMandatory)
{
    offer("0.7.0");
    auto service = makeService();
    waitForTask(service->checkNow());
    service->dismiss();
    EXPECT_TRUE(service->state().dismissed);

    // The version is the same but the minimum is higher: the running 0.6.1 is below 0.6.5, so the
    // release already on disk turns mandatory without a second download.
    offer("0.7.0", std::nullopt, "0.6.5");
    waitForTask(service->checkNow());
    EXPECT_TRUE(service->state().mandatory);
    EXPECT_FALSE(service->state().dismissed);
    // Dismissing has no effect on a mandatory update; otherwise the user could hide it again.
    service->dismiss();
    EXPECT_FALSE(service->state().dismissed);
    EXPECT_EQ(downloadCount(), 1);
}

TEST_F(UpdateServiceTest, theScheduleCarriesOverToANewerRelease)
{
    offer("0.7.0");
    auto service = makeService();
    waitForTask(service->checkNow());
    service->scheduleAtShiftClose();
    EXPECT_EQ(readJsonFile(stateFile()).value()["installAtShiftClose"], true);

    offer("0.8.0");
    waitForTask(service->checkNow());
    // The schedule is not tied to one version, so the flag moves to 0.8.0 while the 0.7.0 file is
    // deleted.
    EXPECT_EQ(service->state().release->version, AppVersion(0, 8, 0));
    EXPECT_TRUE(service->state().installAtShiftClose);
    EXPECT_FALSE(QFile::exists(installerFile("0.7.0")));

    service->cancelSchedule();
    EXPECT_EQ(readJsonFile(stateFile()).value()["installAtShiftClose"], false);
}

TEST_F(UpdateServiceTest, installsAtShiftCloseOnlyWithoutAnOpenSale)
{
    auto service = makeService();
    EXPECT_EQ(waitForTask(service->installNow()), InstallOutcome::notReady);
    // No value means there was nothing to do at this close: here there is no release, and further
    // down a ready one without a schedule. installNow is an explicit request and answers notReady
    // instead.
    EXPECT_EQ(waitForTask(service->onShiftClosed()), std::nullopt);

    offer("0.7.0");
    waitForTask(service->checkNow());
    EXPECT_EQ(waitForTask(service->onShiftClosed()), std::nullopt);
    service->scheduleAtShiftClose();

    saleOpen = true;
    // An open sale blocks both ways in, and the schedule stays set, so a later close can still
    // install.
    EXPECT_EQ(waitForTask(service->onShiftClosed()), InstallOutcome::saleInProgress);
    EXPECT_EQ(waitForTask(service->installNow()), InstallOutcome::saleInProgress);
    EXPECT_TRUE(service->state().installAtShiftClose);
    EXPECT_TRUE(started.isEmpty());

    saleOpen = false;
    EXPECT_EQ(waitForTask(service->onShiftClosed()), InstallOutcome::started);
    EXPECT_EQ(exits, 1);
    // One start adds two entries, /c and the script path, since the arguments are appended flat.
    ASSERT_EQ(started.size(), 2);
    EXPECT_TRUE(started[1].endsWith(QStringLiteral("install-update.cmd")));
    EXPECT_FALSE(service->state().installAtShiftClose);
    // Cleared in memory and on disk once the console has started; left set, the flag would ask for
    // the same install again at a later close.
    EXPECT_EQ(readJsonFile(stateFile()).value()["installAtShiftClose"], false);
}

TEST_F(UpdateServiceTest, anInstallerThatDoesNotStartShowsTheFailure)
{
    offer("0.7.0");
    auto service = makeService();
    waitForTask(service->checkNow());
    startSucceeds = false;
    EXPECT_EQ(waitForTask(service->installNow()), InstallOutcome::failed);
    // The release stays ready so that the user can try again. The message tells them what
    // happened, and the program does not exit.
    EXPECT_EQ(service->state().phase, UpdatePhase::ready);
    EXPECT_EQ(service->state().message,
              QStringLiteral("No se pudo abrir el instalador. Inténtalo de nuevo o avisa a soporte."));
    EXPECT_EQ(reports, QStringList{QStringLiteral("update.install_failed")});
    EXPECT_EQ(exits, 0);
}

TEST_F(UpdateServiceTest, neverRunsAnInstallerChangedOnDisk)
{
    offer("0.7.0");
    auto service = makeService();
    waitForTask(service->checkNow());
    // The file is replaced after the download was checked, so that check no longer describes it;
    // installNow has to hash it again before starting it.
    serviceWriteFile(installerFile("0.7.0"), "tampered");

    EXPECT_EQ(waitForTask(service->installNow()), InstallOutcome::failed);
    EXPECT_TRUE(started.isEmpty());
    // Release, installer file and stored state go together: a state file left behind would name an
    // installer that is no longer there.
    EXPECT_EQ(service->state(), UpdateState{});
    EXPECT_EQ(reports, QStringList{QStringLiteral("update.sha256_mismatch")});
    EXPECT_FALSE(QFile::exists(installerFile("0.7.0")));
    EXPECT_FALSE(QFile::exists(stateFile()));
    const QStringList lines = linesOf(incidentLog());
    ASSERT_EQ(lines.size(), 1);
    const Json incident = Json::parse(lines[0].toStdString());
    // The kind tells when the mismatch was found: sha256_mismatch at download,
    // sha256_mismatch_on_disk at start and this one just before installing. The reported code is
    // the same for a download and for this case.
    EXPECT_EQ(incident["kind"], "sha256_mismatch_before_install");
    EXPECT_EQ(incident["actualSha256"], serviceSha256Hex("tampered").toStdString());
}

TEST_F(UpdateServiceTest, startRestoresAnIntactStoredRelease)
{
    offer("0.7.0");
    {
        // This service is destroyed at the end of the block, so the ones below get the release
        // from disk and not from its memory.
        auto first = makeService();
        waitForTask(first->checkNow());
        first->scheduleAtShiftClose();
    }
    struct Row
    {
        const char *name;
        AppVersion running;
        bool tamper;
        UpdatePhase phase;
        bool filesKept;
        const char *incident;
    };
    // filesKept covers the state file and the installer alike. In the last row the running 0.7.0
    // equals the stored release, so there is nothing left to install and both files are cleared
    // without an incident.
    const Row rows[] = {
        {"intact and newer", AppVersion(0, 6, 1), false, UpdatePhase::ready, true, nullptr},
        {"changed on disk", AppVersion(0, 6, 1), true, UpdatePhase::idle, false, "sha256_mismatch_on_disk"},
        {"installed meanwhile", AppVersion(0, 7, 0), false, UpdatePhase::idle, false, nullptr},
    };
    // QByteArray copies the characters while the temporary string still exists. The copy is needed
    // because the rows that end idle delete the state file.
    const QByteArray storedState = readJsonFile(stateFile()).value().dump().c_str();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row puts both files back and removes the log, so neither deletions nor incidents of
        // one row reach the next.
        serviceWriteFile(stateFile(), storedState);
        serviceWriteFile(installerFile("0.7.0"),
                         row.tamper ? QByteArray("tampered") : installerBytes("0.7.0"));
        QFile::remove(incidentLog());
        auto service = makeService(row.running);
        waitForTask(service->start());
        EXPECT_EQ(service->state().phase, row.phase);
        if (row.phase == UpdatePhase::ready) {
            EXPECT_TRUE(service->state().installAtShiftClose);
            EXPECT_FALSE(service->state().dismissed);
        }
        EXPECT_EQ(QFile::exists(stateFile()), row.filesKept);
        EXPECT_EQ(QFile::exists(installerFile("0.7.0")), row.filesKept);
        const QStringList lines = linesOf(incidentLog());
        EXPECT_EQ(lines.size(), row.incident ? 1 : 0);
        if (row.incident) {
            EXPECT_EQ(Json::parse(lines[0].toStdString())["kind"], row.incident);
        }
    }

    // An unreadable state file leaves the service idle and the files in place.
    serviceWriteFile(stateFile(), "{not json");
    serviceWriteFile(installerFile("0.7.0"), installerBytes("0.7.0"));
    auto service = makeService();
    waitForTask(service->start());
    EXPECT_EQ(service->state(), UpdateState{});
    EXPECT_TRUE(QFile::exists(stateFile()));
}

TEST_F(UpdateServiceTest, checksTwoMinutesAfterStartAndEverySixHours)
{
    offer("0.7.0");
    auto service = makeService();
    waitForTask(service->start());
    EXPECT_EQ(timers.activeIntervals(), (std::vector<std::chrono::milliseconds>{
                                            std::chrono::seconds(120), std::chrono::seconds(21600)}));
    timers.advance(std::chrono::seconds(119));
    EXPECT_EQ(manifestRequests, 0);
    timers.advance(std::chrono::seconds(1));
    // The timer fires in fake time but the request is a real one, so the event loop has to run
    // until the download is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->state().phase == UpdatePhase::ready; }));
    // 119 + 1 + 21480 seconds reach exactly 21600, so the six hours count from start() and not
    // from the first check.
    timers.advance(std::chrono::hours(6) - std::chrono::seconds(120));
    ASSERT_TRUE(QTest::qWaitFor([&] { return manifestRequests == 2; }));
    // Only the six-hour timer runs once that request has its answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return timers.activeCount() == 1; }));
    service->stop();
    EXPECT_EQ(timers.activeCount(), 0);
}

TEST_F(UpdateServiceTest, withoutAnInstallerUpdatesAreOff)
{
    offer("0.7.0");
    auto service = makeService(AppVersion(0, 6, 1), false);
    EXPECT_FALSE(service->isEnabled());
    waitForTask(service->start());
    waitForTask(service->checkNow());
    // Without an installer neither start() nor checkNow() sets a timer or asks the server.
    EXPECT_EQ(timers.activeCount(), 0);
    EXPECT_EQ(manifestRequests, 0);
    EXPECT_EQ(waitForTask(service->installNow()), InstallOutcome::notReady);
}

TEST_F(UpdateServiceTest, aDisposedServicePublishesNothing)
{
    offer("0.7.0");
    auto service = makeService();
    int notices = 0;
    QObject::connect(service.get(), &UpdateService::stateChanged, [&notices] { ++notices; });
    service->dispose();
    waitForTask(service->checkNow());
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(manifestRequests, 0);
}

TEST(UpdateIncidentLog, dropsTheOlderHalfPastItsLimit)
{
    QTemporaryDir dir;
    FakeClock clock;
    const QString path = dir.filePath(QStringLiteral("nested/update_incidents.log"));
    UpdateIncidentLog log(path, clock, 262144);
    // 1,001 lines, 262,145 bytes: one past the limit.
    QByteArray content;
    for (int i = 0; i < 1001; ++i) {
        QByteArray line = QByteArray::number(i).rightJustified(6, '0');
        // Each of the first 1000 lines has 6 + 255 + 1 = 262 bytes and the last one 6 + 138 + 1 =
        // 145, together 262145.
        line += QByteArray(i < 1000 ? 255 : 138, 'x');
        content += line + '\n';
    }
    ASSERT_EQ(content.size(), 262145);
    serviceWriteFile(path, content);
    log.record(QStringLiteral("sha256_mismatch"), Json{{"version", "0.7.0"}});
    const QStringList lines = linesOf(path);
    EXPECT_EQ(lines.size(), 501);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("000501")));
    EXPECT_EQ(Json::parse(lines.last().toStdString())["kind"], "sha256_mismatch");

    UpdateIncidentLog small(dir.filePath(QStringLiteral("small.log")), clock);
    small.record(QStringLiteral("size_mismatch"), Json{{"version", "0.7.0"}, {"actualSha256", nullptr}});
    // The raw text is compared: at and kind come first, then the caller's fields in their order,
    // and a null is written out, not left out.
    EXPECT_EQ(linesOf(dir.filePath(QStringLiteral("small.log"))),
              QStringList{QStringLiteral(
                              R"({"at":"%1","kind":"size_mismatch","version":"0.7.0","actualSha256":null})")
                              .arg(clock.now().toIso())});
}
