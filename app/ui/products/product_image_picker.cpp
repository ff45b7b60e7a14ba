/*
 * Shows a product's photo in a square with links to choose, change or remove it. Construction
 * starts a detached load that asks the look-ups for a file; a press starts a detached pick that
 * opens a file, encodes it on a worker and hands the result to onPicked. Both end in showImage,
 * and refresh then redraws everything from the image, its origin, the busy flag and the error.
 * Either task can outlive the widget, so each checks a QPointer after waiting before it touches a
 * member.
 */
#include "ui/products/product_image_picker.h"

#include "platform/host_plugins.h"
#include "services/detached_task.h"
#include "services/product_image_store.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_tap.h"
#include "ui/design/frames/l_wrap.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/product_icon/product_icon.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr QRgb removeRed = 0xFFA82626;
constexpr qreal linkSize = 12.5;

} // namespace

// The square itself: the photo fitted inside, or an invitation to add one.
class PhotoSquare final : public LTapSurface
{
public:
    PhotoSquare(const Product &product, qreal size, QWidget *parent)
        : LTapSurface(parent)
        , _product(product)
        , _size(size)
    {
        setObjectName(QStringLiteral("foto-cuadro"));
        setFixedSize(qRound(size), qRound(size));
    }

    // A null image brings the invitation back.
    void setImage(const QImage &image)
    {
        _image = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath frame;
        // The half-pixel inset keeps the one-pixel outline on whole pixels and inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        frame.addRoundedRect(box, LRadius::control, LRadius::control);
        painter.fillPath(frame, QColor::fromRgba(LPalette::surface));
        painter.setPen(QColor::fromRgba(LPalette::line));
        painter.drawPath(frame);
        if (!_image.isNull()) {
            // Leaves 4 pixels free on each side and keeps the proportions; smaller images are
            // enlarged. In a square of 120 the box is 119, so a 200 by 100 image is drawn at 111
            // by 55.5.
            const QSizeF fitted =
                QSizeF(_image.size()).scaled(box.size() - QSizeF(8, 8), Qt::KeepAspectRatio);
            const QRectF target(box.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted);
            painter.setClipPath(frame);
            painter.drawImage(target, _image);
            return;
        }
        // Everything scales with the square: at size 100 the glyph is 28 wide, spans 36 to 64
        // across and 26 to 54 down, and the text takes the band from 60 to 80.
        const qreal glyph = _size * 0.28;
        const QRectF iconBox(QPointF((_size - glyph) / 2, _size * 0.26), QSizeF(glyph, glyph));
        QPen pen(QColor::fromRgba(LPalette::muted), 1.6);
        painter.setPen(pen);
        painter.drawRoundedRect(iconBox.adjusted(0, glyph * 0.15, 0, 0), 3, 3);
        painter.drawEllipse(iconBox.center() + QPointF(0, glyph * 0.08), glyph * 0.2, glyph * 0.2);
        LTextStyle style{.size = 12, .weight = 600, .colour = QColor::fromRgba(LPalette::muted)};
        painter.setFont(style.font());
        painter.drawText(QRectF(0, _size * 0.6, _size, _size * 0.2), Qt::AlignCenter,
                         QStringLiteral("Agregar foto"));
    }

private:
    Product _product;
    qreal _size;
    QImage _image;
};

// The look-ups may be kept longer than the store. Once it is destroyed they answer none, or false
// for the download.
ProductPhotoLookups photoLookupsOf(ProductImageStore &store)
{
    QPointer<ProductImageStore> alive(&store);
    return {[alive](const Product &product) { return alive ? alive->fileFor(product) : std::nullopt; },
            [alive](const Product &product) { return alive ? alive->catalogFileFor(product) : std::nullopt; },
            [alive](Product product) -> QCoro::Task<bool> {
                // The look-up is an ordinary function that returns a task, so `alive` is read
                // before any coroutine starts and no coroutine frame depends on the lambda's
                // captures.
                if (!alive) {
                    return []() -> QCoro::Task<bool> { co_return false; }();
                }
                return alive->ensureCatalogDownloaded(std::move(product));
            }};
}

ProductImagePicker::ProductImagePicker(ProductImagePickerSpec spec, QWidget *parent)
    : QWidget(parent)
    , _spec(std::move(spec))
    , _square(new PhotoSquare(_spec.product, _spec.size, this))
    , _links(new QWidget(this))
    , _linkRow(new LWrapLayout(10, 2, _links))
    , _errorLabel(
          new LTextLabel(QString(), LTextStyle{.size = 12, .colour = QColor::fromRgba(removeRed)}, this))
{
    setObjectName(QStringLiteral("foto-") + _spec.product.id);
    // As wide as the photo, or as its link when that is wider: "Elegir archivo" is read whole.
    qreal widestLink = 0;
    for (const QString &label : {QStringLiteral("Elegir archivo"), QStringLiteral("Cambiar foto")}) {
        // Both labels are measured, so the width does not change when one replaces the other after
        // a pick.
        widestLink = std::max<qreal>(widestLink, LLinkButton({.label = label}).sizeHint().width());
    }
    setFixedWidth(qRound(std::max(_spec.size, widestLink)));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(_square, 0, Qt::AlignHCenter);
    _linkRow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_links);
    _errorLabel->setAlignment(Qt::AlignHCenter);
    _errorLabel->setObjectName(QStringLiteral("foto-error"));
    column->addWidget(_errorLabel);
    column->addStretch();
    refresh();
    // Started last because a QCoro task runs at once up to its first wait: load may reach refresh
    // before the constructor returns, and that needs the square, links and error label in place.
    runDetached(load(_spec.product), QStringLiteral("foto del producto"));
}

QCoro::Task<> ProductImagePicker::load(Product product)
{
    QPointer<ProductImagePicker> alive(this);
    // Copied into the coroutine, because the look-ups are used after a wait during which the
    // widget and its _spec may be gone.
    const ProductPhotoLookups lookups = _spec.lookups;
    std::optional<QString> file = lookups.ownFile ? lookups.ownFile(product) : std::nullopt;
    bool fromCatalogue = false;
    // The catalogue is asked only for a product without a digest of its own. If the product has
    // one but its file is not found, the square keeps the invitation instead of showing a
    // different photo.
    if (!file && !product.imageSha256 && lookups.catalogFile) {
        file = lookups.catalogFile(product);
        // A catalogue photo not yet at hand is fetched and then looked up again. `alive` is tested
        // after the wait, so a destroyed picker skips the second look-up.
        if (!file && lookups.fetchCatalogPhoto && co_await lookups.fetchCatalogPhoto(product) && alive) {
            file = lookups.catalogFile(product);
        }
        fromCatalogue = file.has_value();
    }
    // A load that ends after a new pick, or for another code, changes nothing.
    if (!alive || !file || showsPhoto() || _spec.product.code != product.code) {
        co_return;
    }
    showImage(QImage(*file), fromCatalogue);
}

void ProductImagePicker::pick()
{
    if (_busy) {
        return;
    }
    runDetached(pickAsync(), QStringLiteral("elegir foto"));
}

QCoro::Task<> ProductImagePicker::pickAsync()
{
    QPointer<ProductImagePicker> alive(this);
    // Set before the file is asked for: until the encoding ends, refresh shows the waiting text in
    // place of the links and pick() ignores presses.
    _busy = true;
    _error.reset();
    refresh();
    const std::optional<QString> path =
        _spec.files ? _spec.files->openFile(QStringLiteral("Elegir foto"),
                                            QStringLiteral("Imagen (*.jpg *.jpeg *.png *.webp)"))
                    : std::nullopt;
    std::optional<EncodedProductImage> encoded;
    // Stays true when no file was chosen, so cancelling shows no error; without a file selector
    // the pick ends the same way.
    bool readable = true;
    if (path) {
        QFile file(*path);
        readable = file.open(QIODevice::ReadOnly);
        if (readable) {
            encoded = co_await encodeProductImageOnWorker(file.readAll());
        }
    }
    // Must come before any member is used, since the widget may have been destroyed during the
    // encoding.
    if (!alive) {
        co_return;
    }
    _busy = false;
    if (path && !readable) {
        _error = QStringLiteral("No se pudo guardar la foto.");
    } else if (path && !encoded) {
        _error = QStringLiteral("No pude leer esa imagen. Prueba con otra.");
    }
    // After a cancelled or failed pick the earlier photo stays, and refresh brings the links back
    // along with any error.
    if (!encoded) {
        refresh();
        co_return;
    }
    // Shows the encoded bytes, the same ones handed to onPicked, not the chosen file. Passing
    // false marks the photo as the product's own, which allows "Quitar".
    showImage(QImage::fromData(encoded->bytes), false);
    if (_spec.onPicked) {
        _spec.onPicked(*encoded);
    }
}

// No new look-up follows, so a catalogue photo does not take the removed one's place.
void ProductImagePicker::remove()
{
    showImage(QImage(), false);
    if (_spec.onRemoved) {
        _spec.onRemoved();
    }
}

void ProductImagePicker::showImage(QImage image, bool fromCatalogue)
{
    _image = std::move(image);
    _fromCatalogue = fromCatalogue;
    refresh();
}

void ProductImagePicker::refresh()
{
    _square->setImage(_image);
    _square->setAction(_busy ? std::function<void()>() : [this] { pick(); });
    // A link may be the sender of this very refresh: it goes once its press has returned.
    while (QLayoutItem *item = _linkRow->takeAt(0)) {
        if (QWidget *link = item->widget()) {
            // Deletion waits for the event loop, so the old link is hidden now to keep it from
            // showing beside the new ones.
            link->hide();
            link->deleteLater();
        }
        // takeAt hands over the layout item but not its widget, so the item is deleted separately.
        delete item;
    }
    if (_busy) {
        _linkRow->addWidget(
            new LTextLabel(QStringLiteral("Preparando…"),
                           LTextStyle{.size = linkSize, .colour = QColor::fromRgba(LPalette::muted)}));
    } else {
        _linkRow->addWidget(new LLinkButton(
            {.key = QStringLiteral("foto-elegir"),
             .label = showsPhoto() ? QStringLiteral("Cambiar foto") : QStringLiteral("Elegir archivo"),
             .onPressed = [this] { pick(); }}));
        // A catalogue photo is not the product's own, so it can be changed but not removed.
        if (showsPhoto() && !_fromCatalogue) {
            _linkRow->addWidget(new LLinkButton({.key = QStringLiteral("foto-quitar"),
                                                 .label = QStringLiteral("Quitar"),
                                                 .onPressed = [this] { remove(); },
                                                 .colour = QColor::fromRgba(removeRed)}));
        }
    }
    _errorLabel->setText(_error.value_or(QString()));
    _errorLabel->setVisible(_error.has_value());
}
