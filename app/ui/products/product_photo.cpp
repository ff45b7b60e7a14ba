/*
 * Shows a product's photo in a rounded square, with the product icon standing in until an image
 * has been decoded. The first show event starts a search as a detached coroutine, which looks for
 * a file and may download one. A change of product raises a generation number, which makes
 * searches still under way drop their result. The thumb wraps such a photo, or paints a plain grey
 * square when no product is known.
 */
#include "ui/products/product_photo.h"

#include "net/timer_factory.h"
#include "services/detached_task.h"
#include "services/product_image_store.h"
#include "ui/product_icon/product_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace {

constexpr QRgb emptyGrey = 0xFFF3F5F9;
constexpr qreal cornerRadius = 8;

// Gives the download callbacks a task to return once the store is gone, so their callers can await
// them either way.
QCoro::Task<bool> answerFalse()
{
    co_return false;
}

} // namespace

// The store is held weakly and may be destroyed first; the timer factory is a plain pointer and
// must outlive the source.
ProductPhotoSource photoSourceOf(ProductImageStore &store, TimerFactory &timers)
{
    QPointer<ProductImageStore> alive(&store);
    ProductPhotoSource source;
    source.ownFile = [alive](const Product &product) {
        return alive ? alive->fileFor(product) : std::nullopt;
    };
    source.downloadOwn = [alive](Product product) {
        return alive ? alive->ensureDownloaded(std::move(product)) : answerFalse();
    };
    source.catalogFile = [alive](const Product &product) {
        return alive ? alive->catalogFileFor(product) : std::nullopt;
    };
    source.downloadCatalog = [alive](Product product) {
        return alive ? alive->ensureCatalogDownloaded(std::move(product)) : answerFalse();
    };
    source.timers = &timers;
    return source;
}

// The icon is built from `_product` because the parameter has already been moved from.
ProductPhoto::ProductPhoto(Product product, std::optional<ProductPhotoSource> source, qreal size,
                           QWidget *parent)
    : QWidget(parent)
    , _product(std::move(product))
    , _source(std::move(source))
    , _size(size)
    , _icon(new ProductIcon(_product, size, std::nullopt, this))
{
    setFixedSize(qRound(size), qRound(size));
    _icon->setGeometry(rect());
}

ProductPhoto::~ProductPhoto() = default;

void ProductPhoto::setProduct(const Product &product)
{
    // Only the id and the image digest decide which photo is shown; any other change is stored
    // without a new search.
    const bool same = product.id == _product.id && product.imageSha256 == _product.imageSha256;
    _product = product;
    if (same) {
        return;
    }
    ++_generation;
    _file.reset();
    _image = QImage();
    _retryCount = 0;
    if (_retry) {
        // A retry left running would start an extra search for the new product.
        _retry->stop();
    }
    delete _icon;
    _icon = new ProductIcon(_product, _size, std::nullopt, this);
    _icon->setGeometry(rect());
    // A child created after its parent is visible stays hidden until shown explicitly.
    _icon->show();
    if (_searched) {
        startSearch();
    }
}

bool ProductPhoto::isRetryPending() const
{
    return _retry && _retry->isActive();
}

QSize ProductPhoto::sizeHint() const
{
    return {qRound(_size), qRound(_size)};
}

void ProductPhoto::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!_searched) {
        _searched = true;
        startSearch();
    }
}

void ProductPhoto::startSearch()
{
    if (!_source) {
        return;
    }
    runDetached(search(_product, _generation), QStringLiteral("foto del producto"));
}

// A product with a digest tries its own file, then its download, and never falls back to the
// catalogue photo; one without a digest goes on to the catalogue. `ownFile` and `catalogFile` must
// be set, while the downloads and timers are optional.
QCoro::Task<> ProductPhoto::search(Product product, int generation)
{
    QPointer<ProductPhoto> alive(this);
    // A copy, so the callbacks outlive the widget if it is destroyed during a download.
    const ProductPhotoSource source = *_source;
    ++_searches;
    const bool hasDigest = !product.imageSha256.value_or(QString()).isEmpty();
    std::optional<QString> file = source.ownFile(product);
    if (!file && hasDigest && source.downloadOwn) {
        const bool downloaded = co_await source.downloadOwn(product);
        if (downloaded && alive) {
            file = source.ownFile(product);
        }
    }
    if (!file && !hasDigest) {
        file = source.catalogFile(product);
        if (!file && source.downloadCatalog) {
            const bool downloaded = co_await source.downloadCatalog(product);
            if (downloaded && alive) {
                file = source.catalogFile(product);
            }
        }
    }
    // `alive` is tested first, since `_generation` is a member of a widget that may be gone.
    if (!alive || generation != _generation) {
        co_return;
    }
    if (!file) {
        // The old count is compared, so with a limit of 3 the counts 0, 1 and 2 schedule a retry
        // and 3 gives up.
        if (hasDigest && _retryCount++ < retries && source.timers) {
            if (!_retry) {
                // One timer, restarted for each retry: it may fire while a search replaces nothing.
                _retry = source.timers->create([this] {
                    if (!_file) {
                        startSearch();
                    }
                });
            }
            _retry->start(std::chrono::duration_cast<std::chrono::milliseconds>(retryDelay),
                          TimerMode::singleShot);
        }
        co_return;
    }
    _file = file;
    QImage image(*file);
    if (image.isNull()) {
        co_return; // an undecodable file keeps the icon
    }
    _image = std::move(image);
    // The icon is a child widget and would be drawn over the photo.
    _icon->hide();
    update();
}

void ProductPhoto::paintEvent(QPaintEvent *)
{
    if (_image.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.setClipPath(frame);
    // Cut to fill the square.
    const QSizeF filled = QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    // Centres the overflow: a 200x100 image in a 50x50 square scales to 100x50 and starts at x =
    // -25, so 25 is clipped on each side.
    const QRectF target(QPointF((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled);
    painter.drawImage(target, _image);
}

// `lookup` runs only here, and only when an id came without a product.
ProductThumb::ProductThumb(std::optional<Product> product, std::optional<QString> productId,
                           const Lookup &lookup, std::optional<ProductPhotoSource> source, qreal size,
                           QWidget *parent)
    : QWidget(parent)
    , _size(size)
{
    setFixedSize(qRound(size), qRound(size));
    if (!product && productId && lookup) {
        product = lookup(*productId);
    }
    if (product) {
        _photo = new ProductPhoto(*product, std::move(source), size, this);
    }
}

void ProductThumb::paintEvent(QPaintEvent *)
{
    if (_photo) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(square, QColor::fromRgba(emptyGrey));
}
