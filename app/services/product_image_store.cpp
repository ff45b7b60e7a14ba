/*
 * Keeps product photos in one folder and moves them to and from the server. For a product the
 * folder may hold a photo, a .sha file with its digest and a .pendiente marker for an upload still
 * owed; catalogue photos lie beside them under their own prefix. New photos enter through keep,
 * which leaves the marker that upload clears once the server accepts. Downloads run from
 * sourceFor, which picks the address and decides about the token, through fetch, which checks the
 * answer, to the disk. The coroutines hold a QPointer to the store and test it after a wait,
 * before touching members again.
 */
#include "product_image_store.h"

#include "domain/base/format_error.h"
#include "net/http_exchange.h"
#include "net/network_errors.h"
#include "services/data_location.h"
#include "services/detached_task.h"
#include "services/product_photo_catalog.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPixmapCache>
#include <QPointer>
#include <QRegularExpression>

namespace {

constexpr std::chrono::seconds stepLimit{20};
constexpr qint64 maxPhotoDownload = 184320;
// Counted by backfill: a success sets the count back to zero, and products it skips leave the
// count as it is.
constexpr int maxFailuresInARow = 5;

const QString webp = QStringLiteral("webp");
const QString jpg = QStringLiteral("jpg");
const QString shaSuffix = QStringLiteral(".sha");
const QString pendingSuffix = QStringLiteral(".pendiente");
const QString partialSuffix = QStringLiteral(".parcial");

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw UserError(
            QStringLiteral("No se pudo leer %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    }
    return file.readAll();
}

void writeWhole(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // QFile buffers writes, so a full disk may show only at the flush; the count from write alone
    // could report success too early.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush()) {
        throw UserError(QStringLiteral("No se pudo guardar %1: %2")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    }
}

// Readers see the old file or the whole new one, never half of it.
void writeThroughPartial(const QString &path, const QByteArray &bytes)
{
    const QString partial = path + partialSuffix;
    writeWhole(partial, bytes);
    // QFile::rename does not overwrite an existing file, so the old one has to go first. By then
    // the new bytes are complete in the partial file.
    if (QFile::exists(path) && !QFile::remove(path)) {
        throw UserError(QStringLiteral("No se pudo reemplazar %1").arg(QDir::toNativeSeparators(path)));
    }
    if (!QFile::rename(partial, path)) {
        throw UserError(QStringLiteral("No se pudo guardar %1").arg(QDir::toNativeSeparators(path)));
    }
}

QString withoutTrailingSlash(QString text)
{
    // Callers append paths that begin with a slash, so a base ending in one or more would give
    // doubled slashes.
    while (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    return text;
}

} // namespace

ProductImageStore::ProductImageStore(ProductPhotoCatalog &catalog, std::optional<QString> token,
                                     QUrl serverBase, QUrl publicBase, const DataLocation &location,
                                     MissingCatalogPhotos &missing, TimerFactory &timers, QObject *parent)
    : QObject(parent)
    , _catalog(catalog)
    , _token(std::move(token))
    , _serverBase(std::move(serverBase))
    , _publicBase(std::move(publicBase))
    , _location(location)
    , _missing(missing)
    , _timers(timers)
    , _network(std::make_unique<QNetworkAccessManager>())
{
    // An empty token counts as none, so the other methods need only test whether _token is set.
    if (_token && _token->isEmpty()) {
        _token.reset();
    }
}

// Defined here because the header only forward-declares QNetworkAccessManager, and unique_ptr
// needs the complete type to delete it.
ProductImageStore::~ProductImageStore() = default;

QString ProductImageStore::fileName(const QString &productId, const QString &extension)
{
    return productId + QLatin1Char('.') + extension;
}

bool ProductImageStore::isSafeProductId(const QString &productId)
{
    // One to 128 characters, the first a letter or digit, with no dot, slash or space: "a_1"
    // passes, "../a" and "_a" do not.
    static const QRegularExpression rule(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]{0,127}$"));
    return rule.match(productId).hasMatch();
}

bool ProductImageStore::isShelfCode(const QString &code)
{
    // Accepts 8, 12, 13 or 14 ASCII digits; 9 to 11 digits fit neither alternative.
    static const QRegularExpression rule(QStringLiteral("^[0-9]{8}$|^[0-9]{12,14}$"));
    return rule.match(code).hasMatch();
}

QString ProductImageStore::directory()
{
    // The folder is remembered only after mkpath succeeds, so a failed attempt is repeated at the
    // next call. mkpath also succeeds when the folder already exists.
    if (!_directory) {
        const QString folder = DataLocation::join(_location.base(), QStringLiteral("imagenes"));
        if (!QDir().mkpath(folder)) {
            throw UserError(
                QStringLiteral("No se pudo crear la carpeta %1").arg(QDir::toNativeSeparators(folder)));
        }
        _directory = folder;
    }
    return *_directory;
}

QString ProductImageStore::pathOf(const QString &name)
{
    return QDir(directory()).filePath(name);
}

std::optional<QString> ProductImageStore::ownPhoto(const QString &productId)
{
    if (!isSafeProductId(productId)) {
        return std::nullopt;
    }
    // WebP is looked for first and wins if both files exist, which is why storePhoto has to delete
    // the other format.
    for (const QString &extension : {webp, jpg}) {
        const QString path = pathOf(fileName(productId, extension));
        if (QFile::exists(path)) {
            return path;
        }
    }
    return std::nullopt;
}

std::optional<QString> ProductImageStore::localFile(const QString &productId)
{
    return ownPhoto(productId);
}

// Reads the digest from the .sha file when there is one, which spares hashing the photo at each
// check. Otherwise the photo is hashed and the result written for later calls. Code that replaces
// a photo must therefore also call writeDigest, or fileFor goes on comparing against the old
// digest.
QString ProductImageStore::recordedDigest(const QString &photo, const QString &productId)
{
    const QString shaPath = pathOf(productId + shaSuffix);
    if (QFile::exists(shaPath)) {
        return QString::fromLatin1(readWhole(shaPath)).trimmed();
    }
    QString digest = sha256OfBytes(readWhole(photo));
    writeDigest(productId, digest);
    return digest;
}

void ProductImageStore::writeDigest(const QString &productId, const QString &digest)
{
    writeWhole(pathOf(productId + shaSuffix), digest.toLatin1());
}

// Without a digest on the product the answer is empty even when a photo lies on disk; localFile
// still finds such a photo. A digest that differs from the recorded one means the disk holds
// another photo, and ensureDownloaded then tries to fetch the wanted one.
std::optional<QString> ProductImageStore::fileFor(const Product &product)
{
    if (!product.imageSha256 || product.imageSha256->isEmpty()) {
        return std::nullopt;
    }
    std::optional<QString> photo = ownPhoto(product.id);
    if (!photo || recordedDigest(*photo, product.id) != *product.imageSha256) {
        return std::nullopt;
    }
    return photo;
}

std::optional<QString> ProductImageStore::catalogFileFor(const Product &product)
{
    // Reaching the folder can throw UserError, so the whole check runs inside the try and such a
    // failure reads as no photo.
    try {
        if (!isShelfCode(product.code)) {
            return std::nullopt;
        }
        const QString path = pathOf(QStringLiteral("catalogo-") + product.code + QLatin1Char('.') + webp);
        return QFile::exists(path) ? std::optional(path) : std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// A replaced photo can keep its path, and a view would then go on showing the cached pixmap. Both
// formats are dropped because the earlier photo may have been in the other one.
void ProductImageStore::forgetOnScreen(const QString &productId)
{
    // Photo views keep decoded photos in the pixmap cache under their file's path.
    for (const QString &extension : {webp, jpg}) {
        QPixmapCache::remove(pathOf(fileName(productId, extension)));
    }
}

// Writes the new photo before deleting the one in the other format, so a failed write does not
// cost that older file. The deletion matters when the format changes: with a1.webp left behind,
// ownPhoto would never return a newly stored a1.jpg. Recording the digest is left to the caller.
void ProductImageStore::storePhoto(const QString &productId, const QString &extension,
                                   const QByteArray &bytes)
{
    writeThroughPartial(pathOf(fileName(productId, extension)), bytes);
    const QString other = pathOf(fileName(productId, extension == webp ? jpg : webp));
    if (QFile::exists(other)) {
        QFile::remove(other);
    }
}

// The parameters are taken by value because they must live across the wait, when the caller's own
// variables may be gone.
QCoro::Task<EncodedProductImage> ProductImageStore::save(QString productId, QByteArray bytes)
{
    if (!isSafeProductId(productId)) {
        throw FormatError(QStringLiteral("no se pudo guardar la foto de este producto"));
    }
    QPointer<ProductImageStore> alive(this);
    const std::optional<EncodedProductImage> encoded = co_await encodeProductImageOnWorker(bytes);
    if (!encoded) {
        throw FormatError(QStringLiteral("no se pudo leer esa imagen"));
    }
    // The store may have been destroyed during the encoding. The caller still gets the encoded
    // photo, but nothing is written to disk.
    if (!alive) {
        co_return *encoded;
    }
    keep(productId, *encoded);
    co_return *encoded;
}

void ProductImageStore::keep(const QString &productId, const EncodedProductImage &photo)
{
    if (!isSafeProductId(productId)) {
        throw FormatError(QStringLiteral("no se pudo guardar la foto de este producto"));
    }
    // Any content type other than image/webp is stored with the jpg extension.
    storePhoto(productId, photo.contentType == QLatin1String("image/webp") ? webp : jpg, photo.bytes);
    writeDigest(productId, photo.digest);
    // Only the marker's name is used later: uploadPending takes the product id from it. The marker
    // comes after the photo because uploadPending deletes a marker whose photo it cannot find.
    writeWhole(pathOf(productId + pendingSuffix), photo.digest.toLatin1());
    forgetOnScreen(productId);
}

// Sends one photo with PUT and answers true only for a status from 200 to 299. Other statuses and
// exceptions give false and leave the marker in place, so uploadPending can try again. Without a
// token nothing is sent.
QCoro::Task<bool> ProductImageStore::upload(QString productId, EncodedProductImage photo)
{
    if (!_token || !isSafeProductId(productId)) {
        co_return false;
    }
    QPointer<ProductImageStore> alive(this);
    try {
        const QUrl url(withoutTrailingSlash(_serverBase.toString(QUrl::FullyEncoded))
                       + QStringLiteral("/products/")
                       + QString::fromLatin1(QUrl::toPercentEncoding(productId)) + QStringLiteral("/image"));
        QNetworkRequest request(url);
        request.setRawHeader("authorization", "Bearer " + _token->toUtf8());
        request.setRawHeader("content-type", photo.contentType.toLatin1());
        request.setRawHeader("x-image-sha256", photo.digest.toLatin1());
        // The token never follows a redirect to another origin.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::SameOriginRedirectPolicy);
        const std::unique_ptr<HttpExchange> exchange = HttpExchange::send(
            *_network, request, "PUT", photo.bytes, HttpLimits{stepLimit, stepLimit, stepLimit}, _timers);
        const int status = co_await exchange->head();
        co_await exchange->discard();
        if (!alive || status < 200 || status > 299) {
            co_return false;
        }
        QFile::remove(pathOf(productId + pendingSuffix));
        co_return true;
    } catch (const std::exception &) {
        co_return false;
    }
}

// Works through the markers one after another and counts the accepted uploads. The list is read
// once at the start, so a product first marked during the run is left to a later call. An
// exception ends the run but keeps the count reached so far.
QCoro::Task<int> ProductImageStore::uploadPending()
{
    if (!_token) {
        co_return 0;
    }
    QPointer<ProductImageStore> alive(this);
    int uploaded = 0;
    try {
        const QStringList markers =
            QDir(directory()).entryList({QStringLiteral("*") + pendingSuffix}, QDir::Files, QDir::NoSort);
        for (const QString &marker : markers) {
            if (!alive) {
                co_return uploaded;
            }
            // "a1.pendiente" loses the 10 characters of the suffix and gives "a1".
            const QString productId = marker.chopped(pendingSuffix.size());
            const std::optional<QString> photo = ownPhoto(productId);
            if (!photo) {
                // Nothing is left to send for this id; without the removal the marker would turn
                // up again at every run.
                QFile::remove(pathOf(marker));
                continue;
            }
            const QByteArray bytes = readWhole(*photo);
            const QString type = photo->endsWith(QLatin1Char('.') + webp) ? QStringLiteral("image/webp")
                                                                          : QStringLiteral("image/jpeg");
            // The digest is computed from the bytes just read, so the x-image-sha256 header
            // describes what is sent, whatever the .sha file holds.
            const EncodedProductImage pending{bytes, sha256OfBytes(bytes), type};
            if (co_await upload(productId, pending)) {
                ++uploaded;
            }
        }
    } catch (const std::exception &) {
        // Listing or reading failed: the next pull tries again.
    }
    co_return uploaded;
}

bool ProductImageStore::isServerOrigin(const QUrl &url) const
{
    // Scheme, host and port must all agree. The scheme's default port is filled in, so an https
    // address without a port equals the same address with port 443.
    return url.scheme() == _serverBase.scheme() && url.host() == _serverBase.host()
           && url.port(url.scheme() == QLatin1String("https") ? 443 : 80)
                  == _serverBase.port(_serverBase.scheme() == QLatin1String("https") ? 443 : 80);
}

// Code "123456789012" gives the file name "0123456789012.webp". Only the address changes: the file
// on disk and the list of missing codes use the code as the product has it.
QUrl ProductImageStore::catalogPhotoUrl(const QString &code) const
{
    // The public site names 12-digit codes with a leading zero (their 13-digit form).
    const QString name = code.size() == 12 && isShelfCode(code) ? QLatin1Char('0') + code : code;
    // The encoding matters for products whose id starts with "base-": their code need not be a
    // shelf code and may hold other characters.
    return QUrl(withoutTrailingSlash(_publicBase.toString(QUrl::FullyEncoded))
                + QStringLiteral("/datos/imagenes/")
                + QString::fromLatin1(QUrl::toPercentEncoding(name + QStringLiteral(".webp"))));
}

// An address set on the product takes precedence, and an invalid one ends the search without
// falling back to the catalogue. An empty result means there is nothing to ask for.
std::optional<ProductImageStore::Source> ProductImageStore::sourceFor(const Product &product) const
{
    if (product.imageUrl && !product.imageUrl->isEmpty()) {
        const QUrl given(*product.imageUrl);
        if (!given.isValid()) {
            return std::nullopt;
        }
        QUrl url = given;
        if (given.isRelative()) {
            // Resolved as an address under the server's base, never glued on as text.
            QUrl base = _serverBase;
            // Resolving replaces whatever follows the last slash of the base path. With base path
            // "/api" and the address "/products/a1/image", the slash added here and the leading
            // one stripped below give "/api/products/a1/image"; without both steps "/api" would be
            // lost.
            if (!base.path().endsWith(QLatin1Char('/'))) {
                base.setPath(base.path() + QLatin1Char('/'));
            }
            QString relative = *product.imageUrl;
            // All leading slashes go, since two of them would make the next part a host name.
            while (relative.startsWith(QLatin1Char('/'))) {
                relative.remove(0, 1);
            }
            url = base.resolved(QUrl(relative));
        }
        // The token goes to the server's own origin only, and there only to its photo addresses
        // or to addresses it gave relative to itself.
        const bool ownPhotoAddress = url.path().startsWith(QStringLiteral("/products/"))
                                     && url.path().endsWith(QStringLiteral("/image"));
        // The origin is tested on the resolved address, because that is where the request and its
        // token would go.
        const bool withToken = isServerOrigin(url) && (given.isRelative() || ownPhotoAddress);
        return Source{url, withToken};
    }
    // Without the public site's address there is no catalogue photo to fetch.
    const bool fromCatalog = !_publicBase.isEmpty()
                             && (product.id.startsWith(QStringLiteral("base-")) || isShelfCode(product.code));
    // A product with a "base-" id can get here with an empty code, which would ask for a file
    // named just ".webp".
    if (fromCatalog && !product.code.isEmpty() && !_missing.contains(product.code)) {
        return Source{catalogPhotoUrl(product.code), false};
    }
    return std::nullopt;
}

// Gives the body only for status 200, and only when it can be read within maxPhotoDownload bytes
// and looks like a supported image. Exceptions pass through to the two callers, which turn them
// into false.
QCoro::Task<std::optional<QByteArray>> ProductImageStore::fetch(Source source,
                                                                std::optional<QString> missingCode)
{
    QPointer<ProductImageStore> alive(this);
    QNetworkRequest request(source.url);
    if (source.withToken && _token) {
        request.setRawHeader("authorization", "Bearer " + _token->toUtf8());
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::SameOriginRedirectPolicy);
    } else {
        // Without a token, redirects to other hosts are followed, but not from https down to http.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    const std::unique_ptr<HttpExchange> exchange = HttpExchange::send(
        *_network, request, "GET", {}, HttpLimits{stepLimit, stepLimit, stepLimit}, _timers);
    const int status = co_await exchange->head();
    if (status != 200) {
        co_await exchange->discard();
        // Only a 404 marks the code as missing. Other statuses may be passing trouble, so they
        // leave the code open for another attempt.
        if (alive && status == 404 && missingCode) {
            _missing.add(*missingCode);
        }
        co_return std::nullopt;
    }
    std::optional<QByteArray> body = co_await exchange->readAtMost(maxPhotoDownload);
    if (!body || !looksLikeSupportedImage(*body)) {
        co_return std::nullopt;
    }
    co_return body;
}

// Answers true without any request when the wanted photo is already on disk. A download writes the
// photo and its digest but no marker, since a photo that came from the network owes no upload.
QCoro::Task<bool> ProductImageStore::ensureDownloaded(Product product)
{
    if (fileFor(product)) {
        co_return true;
    }
    QPointer<ProductImageStore> alive(this);
    try {
        const std::optional<Source> source = sourceFor(product);
        if (!source || !isSafeProductId(product.id)) {
            co_return false;
        }
        // A 404 on the product's own address says nothing about its catalogue photo, so the code
        // is passed on only when sourceFor had to turn to the catalogue.
        const std::optional<QString> missingCode =
            product.imageUrl && !product.imageUrl->isEmpty() ? std::nullopt : std::optional(product.code);
        const std::optional<QByteArray> body = co_await fetch(*source, missingCode);
        if (!alive || !body) {
            co_return false;
        }
        const QString digest = sha256OfBytes(*body);
        if (product.imageSha256 && !product.imageSha256->isEmpty() && digest != *product.imageSha256) {
            co_return false; // a stale server photo never replaces a newer local one
        }
        // fetch has already refused unsupported images. A JPEG starts with byte 0xFF and a WebP
        // with the letter R (0x52), so the first byte settles the extension.
        storePhoto(product.id, static_cast<unsigned char>(body->at(0)) == 0xFF ? jpg : webp, *body);
        writeDigest(product.id, digest);
        forgetOnScreen(product.id);
        co_return true;
    } catch (const std::exception &) {
        co_return false;
    }
}

// The photo goes under its "catalogo-" name, so the product's own photo stays untouched, and
// neither digest nor marker is written. A file already there is accepted as it is.
QCoro::Task<bool> ProductImageStore::ensureCatalogDownloaded(Product product)
{
    if (_publicBase.isEmpty() || !isShelfCode(product.code) || _missing.contains(product.code)) {
        co_return false;
    }
    if (catalogFileFor(product)) {
        co_return true;
    }
    QPointer<ProductImageStore> alive(this);
    try {
        const Source source{catalogPhotoUrl(product.code), false};
        const std::optional<QString> missingCode = product.code;
        const std::optional<QByteArray> body = co_await fetch(source, missingCode);
        if (!alive || !body) {
            co_return false;
        }
        writeThroughPartial(pathOf(QStringLiteral("catalogo-") + product.code + QLatin1Char('.') + webp),
                            *body);
        co_return true;
    } catch (const std::exception &) {
        co_return false;
    }
}

QCoro::Task<int> ProductImageStore::backfill()
{
    QPointer<ProductImageStore> alive(this);
    int downloaded = 0;
    try {
        // Not awaited: uploads and downloads go side by side.
        runDetached(uploadPending(), QStringLiteral("photo upload"));
        int failuresInARow = 0;
        const std::vector<ImageTarget> targets = _catalog.imageTargets();
        for (const ImageTarget &target : targets) {
            if (!alive) {
                co_return downloaded;
            }
            // The targets were listed before the first download, so each product is read anew: it
            // may have changed or gone during the waits.
            const std::optional<Product> product = _catalog.findActiveById(target.id);
            if (!product) {
                continue;
            }
            const bool hasDigest = product->imageSha256 && !product->imageSha256->isEmpty();
            // Without a digest only "base-" products are tried; sourceFor can send those to the
            // catalogue even when their code is not a shelf code.
            if (!hasDigest && !product->id.startsWith(QStringLiteral("base-"))) {
                continue;
            }
            if (fileFor(*product)) {
                continue;
            }
            const Product &wanted = *product;
            // Four failures followed by a success start again from zero, while a fifth failure in
            // a row ends the loop. An unreachable server thus costs five attempts instead of one
            // for each product.
            if (co_await ensureDownloaded(wanted)) {
                ++downloaded;
                failuresInARow = 0;
            } else if (++failuresInARow >= maxFailuresInARow) {
                break;
            }
        }
    } catch (const std::exception &) {
        co_return 0;
    }
    co_return downloaded;
}

// The marker goes too, so uploadPending has nothing left to do for this id. A catalogue photo
// stays, since it belongs to the code and not to the product id.
void ProductImageStore::remove(const QString &productId)
{
    if (!isSafeProductId(productId)) {
        return;
    }
    for (const QString &name : {fileName(productId, webp), fileName(productId, jpg), productId + shaSuffix,
                                productId + pendingSuffix}) {
        const QString path = pathOf(name);
        if (QFile::exists(path)) {
            QFile::remove(path);
        }
    }
    forgetOnScreen(productId);
}
