/*
 * Runs a BaseCatalogLoader against a local HTTP server and a temporary data folder, so both of its
 * sources, the file on disk and the download, are under the test's control. A test sets the next
 * reply with answer() and the file with writeLocal(), calls the loader through waitForTask(), then
 * checks the result, the bytes on disk and the number of requests. Until answer() is called the
 * server replies 404, which stands for having no network. Files are compared as whole gzip
 * streams, so a download has to be stored exactly as it was received.
 */
#include "services/base_catalog_loader.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/database/app_database.h"
#include "services/data_location.h"
#include "support/fake_platform.h"
#include "support/fake_timers.h"
#include "support/local_http_server.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <mutex>
#include <zlib.h>

namespace {

// Deflates `repeat` copies of the text as one gzip member, piece by piece.
QByteArray gzip(const QByteArray &text, int repeat = 1)
{
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    // Equal input gives equal bytes, which the comparisons with local() depend on.
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray output;
    char buffer[64 * 1024];
    for (int i = 0; i < repeat; ++i) {
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.constData()));
        stream.avail_in = static_cast<uInt>(text.size());
        // Only the last copy finishes the stream, so the copies form one member: with repeat 70,
        // rounds 0 to 68 pass Z_NO_FLUSH and round 69 passes Z_FINISH.
        const int flush = i + 1 == repeat ? Z_FINISH : Z_NO_FLUSH;
        int status = Z_OK;
        // A completely filled buffer may mean that more output is pending, so deflate is called
        // again. The last round also goes on until the trailer is out, which Z_STREAM_END tells.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof(buffer);
            status = deflate(&stream, flush);
            output.append(buffer, static_cast<qsizetype>(sizeof(buffer) - stream.avail_out));
        } while (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    }
    deflateEnd(&stream);
    return output;
}

// The third line holds only blanks and tabs, which sets two counts apart: defaultSetCount() and
// length() are expected to give 4, the entries and the summary 3.
const QByteArray catalogText = "7501000111112\tFrijol bayo\tAbarrotes\t1 kg\n"
                               "7501000111113\tArroz\tAbarrotes\t900 g\n"
                               "  \t  \t\t\n"
                               "7501000111114\tAceite\tAbarrotes\t1 l\n";

class BaseCatalogLoaderTest : public ::testing::Test
{
protected:
    BaseCatalogLoaderTest()
        : folders(dir.path())
        , location(folders)
    {
        // httplib calls this handler on a worker thread while the test changes the reply on its
        // own, hence the lock. The counter is atomic because tests read it without the lock.
        server.server().Get("/web/datos/abarrotes-mx.tsv.gz",
                            [this](const httplib::Request &, httplib::Response &response) {
                                std::lock_guard lock(mutex);
                                ++requests;
                                response.status = status;
                                response.set_content(body, "application/gzip");
                            });
        server.start();
    }

    // A second loader from here shares only the folder, the server and the timers with the first,
    // so what it knows without a request must come from the local file.
    std::unique_ptr<BaseCatalogLoader> makeLoader()
    {
        return std::make_unique<BaseCatalogLoader>(server.url(QStringLiteral("/web/")), location, timers);
    }
    // Status and body change under one lock, so a request cannot get the new status with the old
    // body.
    void answer(int newStatus, const QByteArray &newBody)
    {
        std::lock_guard lock(mutex);
        status = newStatus;
        body = newBody.toStdString();
    }
    QByteArray local()
    {
        QFile file(location.archivo(QStringLiteral("catalogo-abarrotes-mx.tsv.gz")));
        // The marker is not gzip, so a missing file cannot pass for a stored catalogue in a
        // comparison.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void writeLocal(const QByteArray &bytes)
    {
        QFile file(location.archivo(QStringLiteral("catalogo-abarrotes-mx.tsv.gz")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Members are built in the order declared here: folders needs the path of dir, and location
    // needs folders.
    QTemporaryDir dir;
    FakePlatformFolders folders;
    DataLocation location;
    FakeTimerFactory timers;
    LocalHttpServer server;
    std::mutex mutex;
    int status = 404;
    std::string body;
    std::atomic<int> requests{0};
};

} // namespace

TEST_F(BaseCatalogLoaderTest, withoutFileOrNetworkTheCatalogueIsEmptyAndTriedAgain)
{
    auto loader = makeLoader();
    EXPECT_TRUE(waitForTask(loader->load())->isEmpty());
    EXPECT_EQ(waitForTask(loader->defaultSetCount()), std::nullopt);
    // One request for load() and one for defaultSetCount(): an empty result from a failed download
    // is not kept, so the same loader succeeds below once the server answers.
    EXPECT_EQ(requests, 2);

    answer(200, gzip(catalogText));
    EXPECT_EQ(waitForTask(loader->defaultSetCount()), 4);
    EXPECT_EQ(local(), gzip(catalogText));
    // The file with the extra suffix must be gone once the download is complete.
    EXPECT_FALSE(QFile::exists(loader->localFile() + QStringLiteral(".parcial")));
}

TEST_F(BaseCatalogLoaderTest, aDamagedLocalFileIsDownloadedAgainAndReplaced)
{
    writeLocal("not gzip at all");
    answer(200, gzip(catalogText));
    auto loader = makeLoader();
    EXPECT_EQ(waitForTask(loader->defaultSetEntries()).size(), 3u);
    EXPECT_EQ(local(), gzip(catalogText));

    // A good local file is used without asking the network.
    auto again = makeLoader();
    // The first loader's download was counted too, so the count starts again from zero here.
    requests = 0;
    EXPECT_EQ(waitForTask(again->defaultSetEntries()).size(), 3u);
    EXPECT_EQ(requests, 0);
}

TEST_F(BaseCatalogLoaderTest, aRefusedDownloadLeavesTheLocalFileAlone)
{
    writeLocal(gzip(catalogText));
    struct Row
    {
        const char *name;
        int status;
        QByteArray body;
    };
    // Each row is refused for its own reason. The 404 comes with a valid body, so only its status
    // can rule it out. 40 * 1024 * 1024 is 41943040, and the second row is one byte more. The last
    // row unpacks to 70 MiB but travels as a small fraction of that, so it has to be caught while
    // unpacking.
    const Row rows[] = {
        {"not found", 404, gzip("x\ty\n")},
        {"one byte over 40 MiB", 200, QByteArray(41943041, 'a')},
        {"not gzip", 200, QByteArray("<html>")},
        {"no entries", 200, gzip("\n\n")},
        {"grows past the limit once unpacked", 200, gzip(QByteArray(qsizetype{1024} * 1024, 'z'), 70)}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        answer(row.status, row.body);
        auto loader = makeLoader();
        EXPECT_FALSE(waitForTask(loader->download()));
        EXPECT_EQ(local(), gzip(catalogText));
    }
}

TEST_F(BaseCatalogLoaderTest, screensAskingAtOnceShareOneDownload)
{
    answer(200, gzip(catalogText));
    auto loader = makeLoader();
    // Both tasks are started before either is waited for, so the second call meets a download
    // under way. Equal pointers below show that both callers get the same catalogue object.
    auto first = loader->load();
    auto second = loader->load();
    const auto a = waitForTask(std::move(first));
    const auto b = waitForTask(std::move(second));
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a->length(), 4);
    EXPECT_EQ(requests, 1);
}

TEST_F(BaseCatalogLoaderTest, countsPresenceAndSeedsTheMissingEntries)
{
    answer(200, gzip(catalogText));
    auto loader = makeLoader();
    AppDatabase database = AppDatabase::inMemory();
    CatalogSqlite shop(database.connection());
    EXPECT_EQ(waitForTask(loader->defaultSetEntries()).size(), 3u);
    EXPECT_EQ(waitForTask(loader->defaultSetSummary()).entryCount, 3);

    BaseCatalogPresence presence = waitForTask(loader->defaultSetPresence(shop));
    EXPECT_EQ(presence.total, 3);
    EXPECT_EQ(presence.present, 0);
    EXPECT_FALSE(presence.partial());

    // The codes given are left out: 3 entries less 1 makes 2 added. The next call leaves out none
    // and adds the remaining 1, and a further call finds nothing to add.
    EXPECT_EQ(waitForTask(loader->seedDefaultSet(shop, {QStringLiteral("7501000111113")})), 2);
    EXPECT_EQ(shop.findByCode(QStringLiteral("7501000111112"))->id, QStringLiteral("base-7501000111112"));
    presence = waitForTask(loader->defaultSetPresence(shop));
    EXPECT_TRUE(presence.partial());
    EXPECT_EQ(waitForTask(loader->seedDefaultSet(shop, {})), 1);
    EXPECT_EQ(waitForTask(loader->seedDefaultSet(shop, {})), 0);
    EXPECT_TRUE(waitForTask(loader->defaultSetPresence(shop)).complete());

    // With a total of zero neither answer is true, so an empty catalogue does not count as fully
    // present.
    EXPECT_FALSE((BaseCatalogPresence{0, 0}.complete()));
    EXPECT_FALSE((BaseCatalogPresence{0, 0}.partial()));
    EXPECT_TRUE((BaseCatalogPresence{10, 10}.complete()));
    EXPECT_TRUE((BaseCatalogPresence{10, 3}.partial()));
}
