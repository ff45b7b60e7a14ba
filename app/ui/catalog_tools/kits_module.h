#pragma once

#include "ui/catalog_tools/kits_screen.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

struct ProductsStores;

// The kits screen's and editor's parts over the register's stores. New kit products take internal
// codes of the block of this register's receipt prefix.
KitsScreenInputs kitsScreenInputsFor(const ProductsStores &stores, const QString &receiptPrefix);
KitsScreen *kitsScreenFor(const ProductsStores &stores, const QString &receiptPrefix);
// The editor alone, for the product screens: a product's kit, or a new kit that starts with a
// product. True once saved.
QCoro::Task<bool> showKitEditorFor(QWidget *context, const ProductsStores &stores,
                                   const QString &receiptPrefix, std::optional<Kit> kit,
                                   std::optional<Product> withComponent);
