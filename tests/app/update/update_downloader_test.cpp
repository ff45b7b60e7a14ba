/*
 * Downloads an installer from a local server and checks that the target file appears only after
 * its size and digest match the release. Data goes first to a file beside the target with ".part"
 * added, and every failure tested here must leave no such file behind. The fixture describes the
 * release from its own installer bytes, so a test provokes a mismatch by serving a different body.
 * Server handlers run on other threads, and fake timers drive the stall time-out.
 */
#include "update/update_downloader.h"

#include "net/network_errors.h"
#include "support/fake_timers.h"
#include "support/local_http_server.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // The marker keeps a missing file from looking like an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper, not
    // the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

class UpdateDownloaderTest : public ::testing::Test
{
protected:
    UpdateDownloaderTest()
    {
        // 3000 bytes make three pieces of 1000 when served. The values run through 0 to 250 (i =
        // 35 gives 245, i = 36 gives 1), so the content is binary and includes zero bytes.
        for (int i = 0; i < 3000; ++i) {
            installer.append(static_cast<char>(i * 7 % 251));
        }
        // The "updates" folder doesn't exist yet. Tests that need an older file create it
        // themselves; in the others the downloader has to.
        target = dir.filePath(QStringLiteral("updates/lumaro-0.7.0.exe"));
    }

    // Serves the body in pieces of 1000 bytes, or answers the status with a short body.
    void serve(const std::string &body, int status = 200)
    {
        // The handler copies the body because it runs after serve() has returned.
        server.server().Get(
            "/lumaro.exe", [this, body, status](const httplib::Request &, httplib::Response &response) {
                ++requests;
                response.status = status;
                if (status != 200) {
                    response.set_content("no", "text/plain");
                    return;
                }
                // A chunked answer carries no Content-Length, so the client learns the size only
                // by counting. For 3000 bytes the provider is called at offsets 0, 1000 and 2000,
                // and at 3000 it ends the answer.
                response.set_chunked_content_provider(
                    "application/octet-stream", [this, body](size_t offset, httplib::DataSink &sink) {
                        if (offset >= body.size()) {
                            sink.done();
                            return true;
                        }
                        // Stalls only from the second call on, so the client has already been sent
                        // 1000 bytes. Returning false then breaks off the answer instead of
                        // completing it.
                        if (offset > 0 && holdAfterFirstPiece) {
                            server.holdUntilReleased();
                            return false;
                        }
                        sink.write(body.data() + offset, std::min<size_t>(1000, body.size() - offset));
                        return true;
                    });
            });
        server.start();
    }

    ReleaseInfo release() const
    {
        ReleaseInfo info;
        info.platform = QStringLiteral("windows");
        info.version = AppVersion(0, 7, 0);
        info.url = server.url(QStringLiteral("/lumaro.exe"));
        // Digest and size describe the installer, not the body given to serve(), which is what
        // makes a changed body detectable.
        info.sha256 = sha256Hex(installer);
        info.sizeBytes = installer.size();
        return info;
    }

    // Returns the error by value so the test can inspect it after the downloader is gone. FAIL()
    // can't be used in a function that returns a value, hence ADD_FAILURE and a dummy error.
    IntegrityError integrityErrorOf(const std::string &body)
    {
        serve(body);
        UpdateDownloader downloader(timers);
        try {
            waitForTask(downloader.download(release(), target, {}));
        } catch (const IntegrityError &error) {
            return error;
        }
        ADD_FAILURE() << "expected an integrity error";
        return IntegrityError({}, {}, 0, {}, 0);
    }

    QTemporaryDir dir;
    LocalHttpServer server;
    FakeTimerFactory timers;
    QByteArray installer;
    QString target;
    // Atomic because the server's threads use these while the test sets or reads them.
    std::atomic<int> requests{0};
    std::atomic<bool> holdAfterFirstPiece{false};
};

} // namespace

TEST_F(UpdateDownloaderTest, storesAVerifiedInstallerReportingProgressUpToOne)
{
    serve(installer.toStdString());
    QDir().mkpath(QFileInfo(target).absolutePath());
    // An older file at the target must be replaced by the verified one, not block the download.
    writeFile(target, "older installer");

    UpdateDownloader downloader(timers);
    std::vector<double> progress;
    const QString stored = waitForTask(
        downloader.download(release(), target, [&progress](double value) { progress.push_back(value); }));

    EXPECT_EQ(stored, target);
    EXPECT_EQ(readFile(target), installer);
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
    ASSERT_FALSE(progress.empty());
    // Equal neighbours are allowed: progress may repeat a value but never go back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

TEST_F(UpdateDownloaderTest, oneByteTooManyStopsAtThatPieceWithoutADigest)
{
    const IntegrityError error = integrityErrorOf(installer.toStdString() + "x");
    EXPECT_EQ(error.kind(), QStringLiteral("size_mismatch"));
    // Passing the expected 3000 bytes is enough to refuse the file, so no digest is computed; the
    // message below shows "-" in its place.
    EXPECT_EQ(error.actualSha256(), std::nullopt);
    EXPECT_EQ(error.actualBytes(), installer.size() + 1);
    EXPECT_EQ(error.expectedBytes(), installer.size());
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(QString::fromUtf8(error.what()),
              QStringLiteral("IntegrityError(size_mismatch: esperado %1/3000 B, llegó -/3001 B)")
                  .arg(sha256Hex(installer)));
}

TEST_F(UpdateDownloaderTest, aShortOrChangedBodyIsADigestMismatchAndKeepsTheOldTarget)
{
    struct Row
    {
        const char *name;
        QByteArray body;
    };
    QByteArray changed = installer;
    // Flips one bit and leaves the size at 3000, so only the digest can reveal the change. The
    // short body, with 2999 bytes, never exceeds the limit and is reported as a digest mismatch
    // too, not as a size mismatch.
    changed[1500] = static_cast<char>(changed[1500] ^ 0x01);
    const Row rows[] = {{"one byte short", installer.left(installer.size() - 1)},
                        {"one byte changed", changed}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        LocalHttpServer local;
        local.server().Get("/lumaro.exe", [&row](const httplib::Request &, httplib::Response &response) {
            response.set_content(row.body.toStdString(), "application/octet-stream");
        });
        local.start();
        QDir().mkpath(QFileInfo(target).absolutePath());
        writeFile(target, "older installer");
        ReleaseInfo info = release();
        info.url = local.url(QStringLiteral("/lumaro.exe"));

        UpdateDownloader downloader(timers);
        try {
            waitForTask(downloader.download(info, target, {}));
            // ADD_FAILURE lets the loop go on to the next row, where FAIL() would end the test.
            ADD_FAILURE() << "expected an integrity error";
        } catch (const IntegrityError &error) {
            EXPECT_EQ(error.kind(), QStringLiteral("sha256_mismatch"));
            EXPECT_EQ(error.actualSha256(), sha256Hex(row.body));
            EXPECT_EQ(error.actualBytes(), row.body.size());
        }
        EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
        // The old installer survives because the target isn't touched until the new file has been
        // verified.
        EXPECT_EQ(readFile(target), "older installer");
    }
}

TEST_F(UpdateDownloaderTest, anotherStatusWritesNothingAndClearsALeftoverPart)
{
    serve({}, 404);
    QDir().mkpath(QFileInfo(target).absolutePath());
    // A leftover from an earlier attempt must go even though this attempt receives no installer
    // data.
    writeFile(target + QStringLiteral(".part"), "from an earlier attempt");

    UpdateDownloader downloader(timers);
    try {
        waitForTask(downloader.download(release(), target, {}));
        FAIL() << "expected an HTTP error";
    } catch (const HttpError &error) {
        EXPECT_EQ(error.userMessage(), QStringLiteral("la descarga respondió 404"));
        EXPECT_EQ(error.url(), release().url);
    }
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(UpdateDownloaderTest, aStallBetweenPiecesTimesOutAndLeavesNothing)
{
    // Has to be set before the download starts, since the handler reads it while sending.
    holdAfterFirstPiece = true;
    serve(installer.toStdString());
    UpdateDownloader downloader(timers);
    bool firstPiece = false;
    auto task = downloader.download(release(), target, [&firstPiece](double) { firstPiece = true; });
    // Waits for both sides: the client has handled the first piece and the server is holding back
    // the second. Only then is the simulated stall one between pieces.
    ASSERT_TRUE(QTest::qWaitFor([&] { return firstPiece && server.isHolding(); }));
    // Brackets the limit: after 59 seconds the download is still alive with its partial file, and
    // the 60th ends it.
    timers.advance(std::chrono::seconds(59));
    EXPECT_TRUE(QFile::exists(target + QStringLiteral(".part")));
    timers.advance(std::chrono::seconds(1));
    try {
        waitForTask(std::move(task));
        FAIL() << "expected a time-out";
    } catch (const NetworkError &error) {
        EXPECT_EQ(error.kind(), NetworkError::Kind::timeout);
    }
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(UpdateDownloaderTest, refusesAPlainHttpAddressElsewhere)
{
    ReleaseInfo info = release();
    info.url = QUrl(QStringLiteral("http://descargas.example.com/lumaro.exe"));
    UpdateDownloader downloader(timers);
    // The downloader reports a refused address as a NetworkError, whereas the manifest checks use
    // a FormatError for the same rule.
    EXPECT_THROW(waitForTask(downloader.download(info, target, {})), NetworkError);
    EXPECT_EQ(requests, 0);
}

// Needs no fixture because sha256OfFile is called without a downloader. The expected digests are
// written out, which checks the hashing independently of the sha256Hex helper.
TEST(UpdateDownloaderDigest, hashesAFileAsPublishedAndFailsForAMissingOne)
{
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty"));
    writeFile(empty, {});
    EXPECT_EQ(waitForTask(UpdateDownloader::sha256OfFile(empty)),
              QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    const QString abc = dir.filePath(QStringLiteral("abc"));
    writeFile(abc, "abc");
    EXPECT_EQ(waitForTask(UpdateDownloader::sha256OfFile(abc)),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // A file that can't be read must raise an error; returning the digest of no data would make it
    // look like the empty file above.
    EXPECT_THROW(waitForTask(UpdateDownloader::sha256OfFile(dir.filePath(QStringLiteral("missing")))),
                 UserError);
}
