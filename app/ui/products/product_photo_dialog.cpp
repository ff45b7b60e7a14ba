/*
 * Shows a dialog around a photo picker and hands the result back to the awaiting coroutine. The
 * coroutine and the dialog's callbacks share one optional on the heap: picking or removing a photo
 * fills it and then closes the route, while the close button only closes. An optional left empty
 * means that nothing was chosen, which is not the same as a filled one with an empty digest, the
 * removal.
 */
#include "ui/products/product_photo_dialog.h"

#include "ui/design/buttons/l_buttons.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/tokens/l_icons.h"

#include <QHBoxLayout>
#include <QPointer>

#include <memory>

namespace {

using SharedPhotoChoice = std::shared_ptr<std::optional<ProductPhotoChoice>>;

// Made outside the coroutine: a lambda that captures inside a coroutine is not safe to keep.
LDialogBuilder productPhotoBuilder(Product product, ProductPhotoLookups lookups, FileSelectorPlugin *files,
                                   const SharedPhotoChoice &choice)
{
    // The lambda is not mutable, so the picker gets copies of the product and the lookups, and the
    // captured ones stay whole if the builder runs again.
    return [product = std::move(product), lookups = std::move(lookups), files,
            choice](LRoute &route) -> QWidget * {
        // A QPointer turns null once the route is destroyed, so a late callback skips the close
        // instead of using a dead reference.
        QPointer<LRoute> target(&route);
        // The choice is stored before the close, because closing can let the waiting coroutine go
        // on and read it.
        const auto choose = [target, choice](ProductPhotoChoice chosen) {
            *choice = std::move(chosen);
            if (target) {
                target->close(true);
            }
        };
        auto *holder = new QWidget;
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(
            new ProductImagePicker(ProductImagePickerSpec{.product = product,
                                                          .lookups = lookups,
                                                          .files = files,
                                                          .onPicked =
                                                              [choose](const EncodedProductImage &image) {
                                                                  choose({image, image.digest});
                                                              },
                                                          .onRemoved =
                                                              [choose] {
                                                                  choose({std::nullopt, QString()});
                                                              },
                                                          .size = 96}),
            0, Qt::AlignLeft);
        row->addStretch(1);
        LDialogSpec spec;
        spec.key = QStringLiteral("drawer-foto-dialogo");
        spec.title = QStringLiteral("Foto del producto");
        spec.icon = LIcons::camera();
        spec.tone = LTone::neutral;
        spec.maxWidth = 520;
        spec.body = {holder};
        spec.actions = {new LSecondaryButton(LSecondaryButtonSpec{
            .key = QStringLiteral("foto-cerrar"), .label = QStringLiteral("Cerrar"), .onPressed = [target] {
                if (target) {
                    target->close();
                }
            }})};
        return new LDialog(spec);
    };
}

} // namespace

QCoro::Task<std::optional<ProductPhotoChoice>> showProductPhotoDialog(QWidget *context, Product product,
                                                                      ProductPhotoLookups lookups,
                                                                      FileSelectorPlugin *files)
{
    const SharedPhotoChoice choice = std::make_shared<std::optional<ProductPhotoChoice>>();
    LDialogBuilder builder = productPhotoBuilder(std::move(product), std::move(lookups), files, choice);
    co_await showLDialogAsync(context, std::move(builder));
    // The dialog's own result is not looked at: however it ended, an untouched optional comes back
    // as no choice.
    co_return std::move(*choice);
}
