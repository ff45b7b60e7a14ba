#pragma once

#include "domain/catalog/product.h"
#include "session/products_stores.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class ProductImageStore;

// A product created on the spot for a code the catalogue does not know: the new product form with
// that code, the acting cashier's permission, then the product as saved. None when the form was
// left, the permission refused or the saving failed (said in a toast).
QCoro::Task<std::optional<Product>> createProductWithCode(QPointer<QWidget> place, ProductsStores stores,
                                                          ProductImageStore *photos, QString code);
