#pragma once

#include "domain/catalog/product.h"
#include "services/product_image.h"
#include "session/product_photos.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <optional>

class DataLocation;
class HttpExchange;
class MissingCatalogPhotos;
class ProductPhotoCatalog;
class QNetworkAccessManager;
class TimerFactory;

// The photos of the catalogue's products on disk ("imagenes" in the data folder) and in step with
// the server. A product's own photo is identified by its digest; photos taken here are uploaded,
// photos a register lacks are downloaded, and products with a shelf code may show the public
// starter catalogue's photo. The network operations never throw: they answer false or a count.
class ProductImageStore final : public QObject, public ProductPhotos
{
    Q_OBJECT

public:
    ProductImageStore(ProductPhotoCatalog &catalog, std::optional<QString> token, QUrl serverBase,
                      QUrl publicBase, const DataLocation &location, MissingCatalogPhotos &missing,
                      TimerFactory &timers, QObject *parent = nullptr);
    ~ProductImageStore() override;

    // The photo folder, created on first use. Throws UserError when it cannot be.
    QString directory();
    // The product's own photo when it is the one its digest names.
    std::optional<QString> fileFor(const Product &product);
    // The own photo of an id as it is on disk, unchecked.
    std::optional<QString> localFile(const QString &productId);
    // The public catalogue photo of a shelf code, when downloaded.
    std::optional<QString> catalogFileFor(const Product &product);

    // Encodes a picked photo on a worker thread and stores it, marked for upload. Throws
    // FormatError "no se pudo leer esa imagen", or UserError when it cannot be written.
    QCoro::Task<EncodedProductImage> save(QString productId, QByteArray bytes);
    // Stores an already encoded photo as the product's own, marked for upload. Throws FormatError
    // for an id that cannot name a file, UserError when it cannot be written.
    void keep(const QString &productId, const EncodedProductImage &photo);
    QCoro::Task<bool> upload(QString productId, EncodedProductImage photo);
    QCoro::Task<int> uploadPending() override;
    QCoro::Task<bool> ensureDownloaded(Product product);
    QCoro::Task<bool> ensureCatalogDownloaded(Product product);
    // Fetches missing photos of the catalogue; stops after five failures in a row.
    QCoro::Task<int> backfill();
    void remove(const QString &productId);

    static QString fileName(const QString &productId, const QString &extension);
    // Only such ids name a file or an address: nothing can leave the photo folder.
    static bool isSafeProductId(const QString &productId);
    static bool isShelfCode(const QString &code);

private:
    struct Source
    {
        QUrl url;
        bool withToken = false;
    };

    std::optional<Source> sourceFor(const Product &product) const;
    QUrl catalogPhotoUrl(const QString &code) const;
    bool isServerOrigin(const QUrl &url) const;
    QCoro::Task<std::optional<QByteArray>> fetch(Source source, std::optional<QString> missingCode);
    std::optional<QString> ownPhoto(const QString &productId);
    QString recordedDigest(const QString &photo, const QString &productId);
    void writeDigest(const QString &productId, const QString &digest);
    void storePhoto(const QString &productId, const QString &extension, const QByteArray &bytes);
    void forgetOnScreen(const QString &productId);
    QString pathOf(const QString &name);

    ProductPhotoCatalog &_catalog;
    std::optional<QString> _token;
    QUrl _serverBase;
    QUrl _publicBase;
    const DataLocation &_location;
    MissingCatalogPhotos &_missing;
    TimerFactory &_timers;
    std::unique_ptr<QNetworkAccessManager> _network;
    std::optional<QString> _directory;
};
