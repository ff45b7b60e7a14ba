#include "services/product_image_store.h"

#include "domain/base/format_error.h"
#include "services/data_location.h"
#include "services/product_photo_catalog.h"
#include "support/fake_platform.h"
#include "support/fake_timers.h"
#include "support/local_http_server.h"
#include "support/qt_printers.h"
#include "support/wait_for_task.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace {

class FakeCatalog final : public ProductPhotoCatalog
{
public:
    std::vector<ImageTarget> imageTargets() override
    {
        std::vector<ImageTarget> targets;
        for (const Product &product : products) {
            targets.push_back(
                {product.code, product.price > 0, product.id, product.imageSha256, product.imageUrl});
        }
        return targets;
    }
    std::optional<Product> findActiveById(const QString &id) override
    {
        for (const Product &product : products) {
            if (product.id == id) {
                return product;
            }
        }
        return std::nullopt;
    }
    std::vector<Product> products;
};

QByteArray jpegLike(int size, char fill = 'j')
{
    QByteArray bytes("\xFF\xD8\xFF\xE0", 4);
    bytes += QByteArray(size - 4, fill);
    return bytes;
}

QByteArray webpLike(char fill = 'w')
{
    return QByteArray("RIFF\x20\x00\x00\x00WEBPVP8 ", 16) + QByteArray(500, fill);
}

QByteArray pngPhoto()
{
    QImage image(200, 150, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

Product productWith(const QString &id, const QString &code, std::optional<QString> sha = std::nullopt,
                    std::optional<QString> url = std::nullopt)
{
    Product product;
    product.id = id;
    product.code = code;
    product.imageSha256 = std::move(sha);
    product.imageUrl = std::move(url);
    product.price = 1000;
    return product;
}

struct Served
{
    int status = 200;
    std::string body;
};

class ProductImageStoreTest : public ::testing::Test
{
protected:
    ProductImageStoreTest()
        : folders(root.path() + QStringLiteral("/support"))
        , location(folders)
    {
        const auto answer = [this](const httplib::Request &request, httplib::Response &response) {
            std::lock_guard lock(mutex);
            requests.push_back(request.method + " " + request.path);
            authorizations.push_back(request.get_header_value("authorization"));
            queries.push_back(request.has_param("v") ? "v=" + request.get_param_value("v") : "");
            if (request.method == "PUT") {
                uploadTypes.push_back(request.get_header_value("content-type"));
                uploadDigests.push_back(request.get_header_value("x-image-sha256"));
                response.status = uploadStatus;
                return;
            }
            const auto found = served.find(request.path);
            if (found == served.end()) {
                response.status = 404;
                return;
            }
            response.status = found->second.status;
            response.set_content(found->second.body, "application/octet-stream");
        };
        server.server().Get(".*", answer);
        server.server().Put(".*", answer);
        server.start();
        store = makeStore(QStringLiteral("tok-9"));
    }

    std::unique_ptr<ProductImageStore> makeStore(std::optional<QString> token)
    {
        return std::make_unique<ProductImageStore>(
            catalog, std::move(token), server.url(QStringLiteral("/api")),
            server.url(QStringLiteral("/public/")), location, missing, timers);
    }

    void serve(const std::string &path, const QByteArray &body, int status = 200)
    {
        std::lock_guard lock(mutex);
        served[path] = Served{status, body.toStdString()};
    }

    QString photoPath(const QString &name) { return QDir(store->directory()).filePath(name); }
    QByteArray read(const QString &name)
    {
        QFile file(photoPath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile file(photoPath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    std::vector<std::string> takeRequests()
    {
        std::lock_guard lock(mutex);
        std::vector<std::string> taken = requests;
        requests.clear();
        return taken;
    }

    QTemporaryDir root;
    FakePlatformFolders folders;
    DataLocation location;
    FakeCatalog catalog;
    MissingCatalogPhotos missing;
    FakeTimerFactory timers;
    LocalHttpServer server;
    std::mutex mutex;
    std::map<std::string, Served> served;
    std::vector<std::string> requests;
    std::vector<std::string> authorizations;
    std::vector<std::string> queries;
    std::vector<std::string> uploadTypes;
    std::vector<std::string> uploadDigests;
    int uploadStatus = 201;
    std::unique_ptr<ProductImageStore> store;
};

} // namespace

TEST_F(ProductImageStoreTest, showsAStoredPhotoWhoseDigestMatchesWithoutTheNetwork)
{
    const QByteArray photo = webpLike();
    const QString digest = sha256OfBytes(photo);
    write(QStringLiteral("p1.webp"), photo);
    write(QStringLiteral("p1.sha"), digest.toLatin1() + "\n");
    EXPECT_EQ(store->fileFor(productWith(QStringLiteral("p1"), QStringLiteral("A1"), digest)),
              photoPath(QStringLiteral("p1.webp")));
    EXPECT_EQ(store->fileFor(
                  productWith(QStringLiteral("p1"), QStringLiteral("A1"), QString(64, QLatin1Char('0')))),
              std::nullopt);
    EXPECT_EQ(store->fileFor(productWith(QStringLiteral("p1"), QStringLiteral("A1"))), std::nullopt);

    // Without its digest file the digest is computed once and written down.
    write(QStringLiteral("p2.jpg"), jpegLike(100));
    const QString jpegDigest = sha256OfBytes(jpegLike(100));
    EXPECT_EQ(store->fileFor(productWith(QStringLiteral("p2"), QStringLiteral("A2"), jpegDigest)),
              photoPath(QStringLiteral("p2.jpg")));
    EXPECT_EQ(read(QStringLiteral("p2.sha")), jpegDigest.toLatin1());
    EXPECT_TRUE(takeRequests().empty());
}

TEST_F(ProductImageStoreTest, savesAPickedPhotoMarkedForUpload)
{
    write(QStringLiteral("p1.jpg"), jpegLike(50));
    const EncodedProductImage saved = waitForTask(store->save(QStringLiteral("p1"), pngPhoto()));
    EXPECT_EQ(saved.contentType, QStringLiteral("image/webp"));
    EXPECT_EQ(read(QStringLiteral("p1.webp")), saved.bytes);
    EXPECT_FALSE(QFile::exists(photoPath(QStringLiteral("p1.jpg"))));
    EXPECT_FALSE(QFile::exists(photoPath(QStringLiteral("p1.webp.parcial"))));
    EXPECT_EQ(read(QStringLiteral("p1.sha")), saved.digest.toLatin1());
    EXPECT_EQ(read(QStringLiteral("p1.pendiente")), saved.digest.toLatin1());
    EXPECT_EQ(store->localFile(QStringLiteral("p1")), photoPath(QStringLiteral("p1.webp")));

    try {
        waitForTask(store->save(QStringLiteral("p2"), QByteArray("no es una imagen")));
        FAIL() << "expected a format error";
    } catch (const FormatError &error) {
        EXPECT_EQ(error.userMessage(), QStringLiteral("no se pudo leer esa imagen"));
    }
}

TEST_F(ProductImageStoreTest, uploadsWithTheTokenAndClearsTheMarkOnlyOnSuccess)
{
    const EncodedProductImage saved = waitForTask(store->save(QStringLiteral("p1"), pngPhoto()));
    uploadStatus = 500;
    EXPECT_FALSE(waitForTask(store->upload(QStringLiteral("p1"), saved)));
    EXPECT_TRUE(QFile::exists(photoPath(QStringLiteral("p1.pendiente"))));
    uploadStatus = 201;
    EXPECT_TRUE(waitForTask(store->upload(QStringLiteral("p1"), saved)));
    EXPECT_FALSE(QFile::exists(photoPath(QStringLiteral("p1.pendiente"))));
    EXPECT_EQ(takeRequests(),
              (std::vector<std::string>{"PUT /api/products/p1/image", "PUT /api/products/p1/image"}));
    std::lock_guard lock(mutex);
    EXPECT_EQ(authorizations.back(), "Bearer tok-9");
    EXPECT_EQ(uploadTypes.back(), "image/webp");
    EXPECT_EQ(uploadDigests.back(), saved.digest.toStdString());
}

TEST_F(ProductImageStoreTest, uploadsPendingPhotosAndDropsMarksWithoutPhoto)
{
    write(QStringLiteral("p1.jpg"), jpegLike(80));
    write(QStringLiteral("p1.pendiente"), "stale digest");
    write(QStringLiteral("gone.pendiente"), "x");
    EXPECT_EQ(waitForTask(store->uploadPending()), 1);
    EXPECT_FALSE(QFile::exists(photoPath(QStringLiteral("gone.pendiente"))));
    EXPECT_FALSE(QFile::exists(photoPath(QStringLiteral("p1.pendiente"))));
    std::lock_guard lock(mutex);
    EXPECT_EQ(uploadTypes, std::vector<std::string>{"image/jpeg"});
    EXPECT_EQ(uploadDigests, std::vector<std::string>{sha256OfBytes(jpegLike(80)).toStdString()});

    auto anonymous = makeStore(std::nullopt);
    EXPECT_EQ(waitForTask(anonymous->uploadPending()), 0);
}

TEST_F(ProductImageStoreTest, downloadsAnOwnPhotoSendingTheTokenOnlyToTheServer)
{
    const QByteArray photo = webpLike();
    const QString digest = sha256OfBytes(photo);
    serve("/api/products/p1/image", photo);
    EXPECT_TRUE(waitForTask(store->ensureDownloaded(productWith(
        QStringLiteral("p1"), QStringLiteral("A1"), digest, QStringLiteral("/products/p1/image")))));
    EXPECT_EQ(read(QStringLiteral("p1.webp")), photo);
    EXPECT_EQ(read(QStringLiteral("p1.sha")), digest.toLatin1());
    EXPECT_FALSE(QFile::exists(photoPath(QStringLiteral("p1.pendiente"))));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(requests.back(), "GET /api/products/p1/image");
        EXPECT_EQ(authorizations.back(), "Bearer tok-9");
    }

    // The same path on another host (here: another port) never gets the token.
    LocalHttpServer elsewhere;
    std::string seenAuthorization = "<none>";
    elsewhere.server().Get(".*", [&](const httplib::Request &request, httplib::Response &response) {
        seenAuthorization = request.get_header_value("authorization");
        response.set_content(photo.toStdString(), "image/webp");
    });
    elsewhere.start();
    EXPECT_TRUE(waitForTask(
        store->ensureDownloaded(productWith(QStringLiteral("p2"), QStringLiteral("A2"), digest,
                                            elsewhere.base(QStringLiteral("/products/p2/image"))))));
    EXPECT_EQ(seenAuthorization, "");

    // A relative address naming another host ("//host:port/…") stays under the server: the
    // other host is never asked, let alone given the token.
    seenAuthorization = "<none>";
    QString hostRelative = elsewhere.base(QStringLiteral("/products/p3/image"));
    hostRelative.remove(0, hostRelative.indexOf(QStringLiteral("//")));
    waitForTask(store->ensureDownloaded(
        productWith(QStringLiteral("p3"), QStringLiteral("A3"), digest, hostRelative)));
    EXPECT_EQ(seenAuthorization, "<none>");

    // A relative address keeps its own query as an address does.
    serve("/api/photos/p4.webp", photo);
    EXPECT_TRUE(waitForTask(store->ensureDownloaded(productWith(
        QStringLiteral("p4"), QStringLiteral("A4"), digest, QStringLiteral("photos/p4.webp?v=2")))));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(requests.back(), "GET /api/photos/p4.webp");
        EXPECT_EQ(queries.back(), "v=2");
        EXPECT_EQ(authorizations.back(), "Bearer tok-9");
    }
}

TEST_F(ProductImageStoreTest, refusesDownloadsThatAreTooBigForeignOrStale)
{
    const QByteArray exact = jpegLike(184320);
    serve("/api/big", jpegLike(184321));
    serve("/api/exact", exact);
    serve("/api/text", QByteArray("<html>not a photo</html>"));
    serve("/api/other", webpLike('o'));
    write(QStringLiteral("p1.webp"), webpLike());

    EXPECT_FALSE(waitForTask(store->ensureDownloaded(
        productWith(QStringLiteral("p1"), QStringLiteral("A"), std::nullopt, QStringLiteral("big")))));
    EXPECT_FALSE(waitForTask(store->ensureDownloaded(
        productWith(QStringLiteral("p1"), QStringLiteral("A"), std::nullopt, QStringLiteral("text")))));
    // The server's photo is not the one the product names.
    EXPECT_FALSE(waitForTask(store->ensureDownloaded(productWith(
        QStringLiteral("p1"), QStringLiteral("A"), sha256OfBytes(webpLike('q')), QStringLiteral("other")))));
    EXPECT_EQ(read(QStringLiteral("p1.webp")), webpLike());

    EXPECT_TRUE(waitForTask(store->ensureDownloaded(
        productWith(QStringLiteral("p1"), QStringLiteral("A"), std::nullopt, QStringLiteral("exact")))));
    EXPECT_EQ(read(QStringLiteral("p1.jpg")), exact);
    EXPECT_FALSE(QFile::exists(photoPath(QStringLiteral("p1.webp"))));
}

TEST_F(ProductImageStoreTest, fetchesCatalogPhotosByShelfCodeAndRemembersMisses)
{
    const QByteArray photo = webpLike('c');
    serve("/public/datos/imagenes/0750100001234.webp", photo);
    const Product seeded = productWith(QStringLiteral("base-750100001234"), QStringLiteral("750100001234"));
    EXPECT_TRUE(waitForTask(store->ensureCatalogDownloaded(seeded)));
    EXPECT_EQ(read(QStringLiteral("catalogo-750100001234.webp")), photo);
    EXPECT_EQ(store->catalogFileFor(seeded), photoPath(QStringLiteral("catalogo-750100001234.webp")));
    EXPECT_TRUE(waitForTask(store->ensureDownloaded(seeded)));
    EXPECT_EQ(read(QStringLiteral("base-750100001234.webp")), photo);
    EXPECT_EQ(takeRequests(), (std::vector<std::string>{"GET /public/datos/imagenes/0750100001234.webp",
                                                        "GET /public/datos/imagenes/0750100001234.webp"}));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(authorizations.back(), "");
    }

    const Product unknown = productWith(QStringLiteral("base-75010000999"), QStringLiteral("7501000099999"));
    EXPECT_FALSE(waitForTask(store->ensureCatalogDownloaded(unknown)));
    EXPECT_FALSE(waitForTask(store->ensureCatalogDownloaded(unknown)));
    EXPECT_FALSE(waitForTask(store->ensureDownloaded(unknown)));
    EXPECT_EQ(takeRequests().size(), 1u);

    EXPECT_FALSE(
        waitForTask(store->ensureCatalogDownloaded(productWith(QStringLiteral("x"), QStringLiteral("ABC")))));
    EXPECT_TRUE(takeRequests().empty());
}

TEST_F(ProductImageStoreTest, withoutThePublicSiteAddressNoCatalogPhotoIsAskedFor)
{
    serve("/public/datos/imagenes/0750100001234.webp", webpLike('c'));
    ProductImageStore noPublicSite(catalog, QStringLiteral("tok-9"), server.url(QStringLiteral("/api")),
                                   QUrl(), location, missing, timers);
    const Product seeded = productWith(QStringLiteral("base-750100001234"), QStringLiteral("750100001234"));
    EXPECT_FALSE(waitForTask(noPublicSite.ensureCatalogDownloaded(seeded)));
    EXPECT_FALSE(waitForTask(noPublicSite.ensureDownloaded(seeded)));
    EXPECT_TRUE(takeRequests().empty());
}

TEST_F(ProductImageStoreTest, backfillStopsAfterFiveFailuresInARow)
{
    const QByteArray photo = webpLike();
    const QString digest = sha256OfBytes(photo);
    struct Row
    {
        const char *name;
        std::vector<bool> available;
        int downloaded;
        std::size_t asked;
    };
    const Row rows[] = {
        {"five failures first", {false, false, false, false, false, true}, 0, 5},
        {"a success in between", {false, false, false, false, true, false, false, false, false}, 1, 9}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        catalog.products.clear();
        {
            std::lock_guard lock(mutex);
            served.clear();
        }
        for (std::size_t i = 0; i < row.available.size(); ++i) {
            const QString id = QStringLiteral("%1-%2")
                                   .arg(QString::fromLatin1(row.name).left(4).remove(QLatin1Char(' ')))
                                   .arg(i);
            catalog.products.push_back(productWith(id, QStringLiteral("C%1").arg(i), digest,
                                                   QStringLiteral("/products/%1/image").arg(id)));
            if (row.available[i]) {
                serve(QStringLiteral("/api/products/%1/image").arg(id).toStdString(), photo);
            }
        }
        takeRequests();
        EXPECT_EQ(waitForTask(store->backfill()), row.downloaded);
        EXPECT_EQ(takeRequests().size(), row.asked);
    }
}

TEST_F(ProductImageStoreTest, removeForgetsEverything)
{
    waitForTask(store->save(QStringLiteral("p1"), pngPhoto()));
    const QString digest = QString::fromLatin1(read(QStringLiteral("p1.sha")));
    store->remove(QStringLiteral("p1"));
    EXPECT_EQ(store->fileFor(productWith(QStringLiteral("p1"), QStringLiteral("A"), digest)), std::nullopt);
    EXPECT_EQ(QDir(store->directory()).entryList(QDir::Files), QStringList());
}

TEST_F(ProductImageStoreTest, anIdThatCouldLeaveTheFolderIsNeverUsed)
{
    for (const char *id : {"../escape", "a/b", "..", "", ".hidden", "a\\b"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(ProductImageStore::isSafeProductId(QString::fromLatin1(id)));
        EXPECT_THROW(waitForTask(store->save(QString::fromLatin1(id), pngPhoto())), FormatError);
        EXPECT_EQ(store->localFile(QString::fromLatin1(id)), std::nullopt);
        EXPECT_FALSE(waitForTask(store->upload(QString::fromLatin1(id), EncodedProductImage{})));
    }
    EXPECT_TRUE(ProductImageStore::isSafeProductId(QStringLiteral("base-7501000012345")));
    EXPECT_TRUE(ProductImageStore::isSafeProductId(QStringLiteral("01hq3k5v0c9x7m2n4p6r8t0w2y")));
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("support/lumaro/escape.webp"))));
    EXPECT_TRUE(takeRequests().empty());
}
