/*
 * Checks how a product's photo is looked for, downloaded and tried again, and when a thumbnail has
 * a photo at all. FakeStore answers the lookups and counts the downloads, while FakeTimerFactory
 * moves time forward by hand, so waits of minutes take no real time. A product with a digest is
 * searched for among its own photos; one without turns to the catalogue.
 */
#include "ui/products/product_photo.h"

#include "support/fake_timers.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Finishes without waiting for anything, so a test can check the outcome right after show().
QCoro::Task<bool> photoAnswer(bool value)
{
    co_return value;
}

Product withDigest(const QString &digest)
{
    Product product;
    product.id = QStringLiteral("p1");
    product.code = QStringLiteral("PAN-1");
    product.description = QStringLiteral("Pan dulce");
    // An empty digest leaves the field unset, which is how a product without a photo of its own
    // looks.
    if (!digest.isEmpty()) {
        product.imageSha256 = digest;
    }
    return product;
}

// A photo store that holds the files the test puts in it and counts what it was asked.
struct FakeStore
{
    std::optional<QString> own;
    std::optional<QString> catalogue;
    std::optional<QString> catalogueAfterDownload;
    int ownDownloads = 0;
    int catalogueDownloads = 0;

    // The lambdas point back to this store, so it has to outlive the photo that uses them; the
    // tests declare it first.
    ProductPhotoSource source(TimerFactory &timers)
    {
        ProductPhotoSource made;
        made.ownFile = [this](const Product &) { return own; };
        made.downloadOwn = [this](const Product &) {
            // The download of an own photo always fails here, which keeps the search going until
            // its tries run out.
            ++ownDownloads;
            return photoAnswer(false);
        };
        made.catalogFile = [this](const Product &) { return catalogue; };
        made.downloadCatalog = [this](const Product &) {
            ++catalogueDownloads;
            // The file turns up only through a download, as the lookup above gives whatever is
            // held at that moment.
            catalogue = catalogueAfterDownload;
            return photoAnswer(catalogue.has_value());
        };
        made.timers = &timers;
        return made;
    }
};

} // namespace

TEST(ProductPhoto, aMissingOwnPhotoIsSearchedFourTimesTwentySecondsApart)
{
    FakeTimerFactory timers;
    FakeStore store;
    ProductPhoto photo(withDigest(QStringLiteral("abc")), store.source(timers), 36);
    photo.show();
    EXPECT_EQ(photo.searches(), 1);
    // The first search runs on show() and three more follow. Each round checks both sides of the
    // limit: nothing new after 19 s, one more search at 20 s.
    for (int round = 2; round <= 4; ++round) {
        EXPECT_TRUE(photo.isRetryPending());
        timers.advance(std::chrono::seconds(19));
        EXPECT_EQ(photo.searches(), round - 1) << "not before 20 s";
        timers.advance(std::chrono::seconds(1));
        EXPECT_EQ(photo.searches(), round);
    }
    EXPECT_FALSE(photo.isRetryPending());
    // Far more than another 20 s passes, to show that the fourth search was the last.
    timers.advance(std::chrono::minutes(5));
    EXPECT_EQ(photo.searches(), 4);
    EXPECT_EQ(store.ownDownloads, 4);
    EXPECT_EQ(store.catalogueDownloads, 0) << "a product with its own photo never shows the catalogue's";

    photo.setProduct(withDigest(QStringLiteral("abc")));
    EXPECT_EQ(photo.searches(), 4) << "the same product is not searched again";
    photo.setProduct(withDigest(QStringLiteral("def")));
    EXPECT_EQ(photo.searches(), 5) << "another digest starts again";
    EXPECT_TRUE(photo.isRetryPending());
}

TEST(ProductPhoto, withoutDigestTriesTheCatalogueOnceAndShowsWhatArrives)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("7501.jpg"));
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(file));

    struct Row
    {
        const char *name;
        std::optional<QString> arriving;
        bool shows;
    };
    // In the last row the download reports success, yet "nada.jpg" was never written, so the path
    // leads to nothing that can be shown. No row may leave a retry behind.
    const Row rows[] = {{"nothing to download", std::nullopt, false},
                        {"the catalogue photo arrives", file, true},
                        {"a file that is no image", folder.filePath(QStringLiteral("nada.jpg")), false}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        FakeTimerFactory timers;
        FakeStore store;
        store.catalogueAfterDownload = row.arriving;
        ProductPhoto photo(withDigest(QString()), store.source(timers), 36);
        photo.show();
        EXPECT_EQ(store.catalogueDownloads, 1);
        EXPECT_EQ(photo.showsImage(), row.shows);
        EXPECT_FALSE(photo.isRetryPending());
        EXPECT_EQ(timers.activeCount(), 0);
    }
}

TEST(ProductThumb, standsInWithAGreySquareWhenNoProductIsFound)
{
    // Knows only "p1", so "p9" stands for an id whose product cannot be found.
    const ProductThumb::Lookup lookup = [](const QString &id) -> std::optional<Product> {
        return id == QLatin1String("p1") ? std::optional(withDigest(QString())) : std::nullopt;
    };
    EXPECT_EQ(ProductThumb(std::nullopt, QStringLiteral("p1"), {}, std::nullopt, 36).photo(), nullptr)
        << "an id without a lookup";
    EXPECT_EQ(ProductThumb(std::nullopt, QStringLiteral("p9"), lookup, std::nullopt, 36).photo(), nullptr);
    EXPECT_NE(ProductThumb(std::nullopt, QStringLiteral("p1"), lookup, std::nullopt, 36).photo(), nullptr);
    // A product handed over directly needs neither id nor lookup.
    EXPECT_NE(ProductThumb(withDigest(QString()), std::nullopt, {}, std::nullopt, 36).photo(), nullptr);
}
