#pragma once

#include "domain/catalog/product.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ProductImageStore;
class Timer;
class TimerFactory;

// What a product photo asks of the photo store: the files it holds, and the downloads of a missing
// own photo or a public catalogue photo (each answers false when it could not be had).
struct ProductPhotoSource
{
    std::function<std::optional<QString>(const Product &)> ownFile{};
    std::function<QCoro::Task<bool>(Product)> downloadOwn{};
    std::function<std::optional<QString>(const Product &)> catalogFile{};
    std::function<QCoro::Task<bool>(Product)> downloadCatalog{};
    // Schedules the retries of a missing own photo.
    TimerFactory *timers = nullptr;
};

ProductPhotoSource photoSourceOf(ProductImageStore &store, TimerFactory &timers);

// A product's photo in a square: its own photo, else the catalogue's photo of its bar code, with
// the drawn icon until one is there. A missing own photo is searched for four times in all, 20 s
// apart; a product without one is searched for once.
class ProductPhoto final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int retries = 3;
    static constexpr std::chrono::seconds retryDelay{20};

    // Without a source only the icon is shown.
    ProductPhoto(Product product, std::optional<ProductPhotoSource> source, qreal size,
                 QWidget *parent = nullptr);
    ~ProductPhoto() override;

    // Another id or digest forgets the file found and searches again from the start.
    void setProduct(const Product &product);
    const std::optional<QString> &file() const { return _file; }
    bool showsImage() const { return !_image.isNull(); }
    int searches() const { return _searches; }
    bool isRetryPending() const;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void startSearch();
    QCoro::Task<> search(Product product, int generation);

    Product _product;
    std::optional<ProductPhotoSource> _source;
    qreal _size;
    std::optional<QString> _file;
    QImage _image;
    int _retryCount = 0;
    int _searches = 0;
    int _generation = 0;
    bool _searched = false;
    std::unique_ptr<Timer> _retry;
    QWidget *_icon;
};

// A square thumbnail for lists, given a product or only its id.
class ProductThumb final : public QWidget
{
    Q_OBJECT

public:
    using Lookup = std::function<std::optional<Product>(const QString &productId)>;

    ProductThumb(std::optional<Product> product, std::optional<QString> productId, const Lookup &lookup,
                 std::optional<ProductPhotoSource> source, qreal size, QWidget *parent = nullptr);

    // The photo shown; none while the grey square stands in.
    ProductPhoto *photo() const { return _photo; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ProductPhoto *_photo = nullptr;
    qreal _size;
};
