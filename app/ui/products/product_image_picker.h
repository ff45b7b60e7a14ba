#pragma once

#include "domain/catalog/product.h"
#include "services/product_image.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class FileSelectorPlugin;
class ProductImageStore;
class LWrapLayout;
class LTextLabel;
class PhotoSquare;

// What the picker asks of the photo store: files it already holds, and the catalogue photo of a
// shelf code fetched when missing.
struct ProductPhotoLookups
{
    std::function<std::optional<QString>(const Product &)> ownFile{};
    std::function<std::optional<QString>(const Product &)> catalogFile{};
    std::function<QCoro::Task<bool>(Product)> fetchCatalogPhoto{};
};

ProductPhotoLookups photoLookupsOf(ProductImageStore &store);

struct ProductImagePickerSpec
{
    Product product;
    ProductPhotoLookups lookups;
    FileSelectorPlugin *files = nullptr;
    // A decoded and encoded photo; nothing is stored until the product itself is saved.
    std::function<void(const EncodedProductImage &)> onPicked{};
    std::function<void()> onRemoved{};
    qreal size = 112;
};

// The photo square of the product form: the current photo, and links to pick another file or
// remove it. A picked file is decoded and encoded at once, so an unreadable one is refused before
// anything is kept; the photo is handed to the form, which keeps it only if it is saved.
class ProductImagePicker final : public QWidget
{
    Q_OBJECT

public:
    explicit ProductImagePicker(ProductImagePickerSpec spec, QWidget *parent = nullptr);

    bool isBusy() const { return _busy; }
    const std::optional<QString> &error() const { return _error; }
    bool showsPhoto() const { return !_image.isNull(); }
    bool showsCataloguePhoto() const { return _fromCatalogue && showsPhoto(); }
    const QImage &image() const { return _image; }

    void pick();
    void remove();

private:
    QCoro::Task<> load(Product product);
    QCoro::Task<> pickAsync();
    void showImage(QImage image, bool fromCatalogue);
    void refresh();

    ProductImagePickerSpec _spec;
    QImage _image;
    bool _fromCatalogue = false;
    bool _busy = false;
    std::optional<QString> _error;
    PhotoSquare *_square;
    QWidget *_links;
    LWrapLayout *_linkRow;
    LTextLabel *_errorLabel;
};
