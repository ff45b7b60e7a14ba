#pragma once

#include "data/starter_catalog/base_catalog_types.h"
#include "domain/catalog/product.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

// What the unknown-code dialog is opened with.
struct UnknownCodeRequest
{
    QString code;
    // Shown as found, so that the dialog asks only for the price and the optional fields.
    BaseCatalogEntry found;
    QStringList departments;
    bool wholesaleOn = false;
    bool inventoryOn = false;
};

// What the cashier stated in the dialog.
struct UnknownCodeDraft
{
    QString description;
    qint64 price = 0;
    qint64 cost = 0;
    std::optional<qint64> wholesalePrice;
    double wholesaleMinQuantity = 0;
    double minStock = 0;
    std::optional<QString> department;
};

struct UnknownCodeResult
{
    UnknownCodeDraft draft;
    bool save = false; // "Dar de alta y cobrar"; false for "Sólo en esta venta"
};

// What the prompt needs from the sale screen and the shell.
struct UnpricedProductPrompt
{
    // Opens the sale screen's unknown-code dialog over the given place; none when it was closed
    // without a result (Esc).
    std::function<QCoro::Task<std::optional<UnknownCodeResult>>(QWidget *place, UnknownCodeRequest request)>
        openDialog;
    // Whether the signed-in cashier may create products; may ask another person for their PIN.
    std::function<QCoro::Task<bool>()> mayCreateProducts;
    // Records product.saved for the product and applies it to the catalogue; returns the saved
    // product. Throws when recording or applying fails.
    std::function<Product(const Product &priced)> saveProduct;
    QStringList departments;
    bool wholesaleOn = false;
    bool inventoryOn = false;
};

// The product as it will be sold (and saved): identity, unit and tax from the product; what the
// cashier stated from the draft; its department unless the dialog chose one.
Product pricedProductFor(const Product &product, const UnknownCodeDraft &draft);

// A priced product goes on unchanged. An unpriced one (taken from the starter catalogue) is never
// sold at zero: the cashier states its price, to sell it once or to add it to the catalogue.
// None when the cashier cancelled. Throws when saving fails.
QCoro::Task<std::optional<Product>> ensurePricedForSale(QWidget *place, Product product,
                                                        UnpricedProductPrompt prompt);
