#pragma once

#include "domain/business/cashier.h"
#include "domain/catalog/product.h"
#include "ui/products/products_callbacks.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

struct ProductDraft;

// The permission a save needs: creating for a new product or one whose prices stay as shown,
// changing the price otherwise. A deactivation never changes a price.
CashierPermission permissionForSaving(const std::optional<Product> &product, const ProductDraft &draft);

// Asks the acting cashier's permission at `place`, then saves. False when refused or when the
// place went away meanwhile; nothing is saved then. Saving failures reach the caller.
QCoro::Task<bool> saveWithPermission(QPointer<QWidget> place,
                                     std::function<Product(const ProductFormResult &)> save,
                                     std::optional<Product> product, ProductFormResult result);
