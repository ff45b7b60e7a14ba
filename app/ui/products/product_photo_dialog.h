#pragma once

#include "domain/catalog/product.h"
#include "services/product_image.h"
#include "ui/products/product_image_picker.h"

#include <QCoro/QCoroTask>

#include <optional>

class FileSelectorPlugin;
class QWidget;

// What the photo dialog chose: a new photo (kept in memory until the product is saved) with its
// digest, or the removal of the photo (an empty digest and no photo).
struct ProductPhotoChoice
{
    std::optional<EncodedProductImage> photo;
    QString digest;
};

// "Foto del producto": the product's photo square with its links; picking or removing a photo
// closes it with the choice, "Cerrar" closes it with none.
QCoro::Task<std::optional<ProductPhotoChoice>> showProductPhotoDialog(QWidget *context, Product product,
                                                                      ProductPhotoLookups lookups,
                                                                      FileSelectorPlugin *files);
