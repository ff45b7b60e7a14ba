/*
 * Makes sure a product has a price before it is sold, asking the cashier when it has none.
 * ensurePricedForSale() opens the dialog, merges the answer through pricedProductFor(), and saves
 * only when the cashier asked for it and may create products.
 */
#include "unpriced_product.h"

#include <QPointer>
#include <QWidget>

Product pricedProductFor(const Product &product, const UnknownCodeDraft &draft)
{
    // Starts from a fresh Product, so a field not copied below keeps its default instead of the
    // source's value.
    Product priced;
    priced.id = product.id;
    priced.code = product.code;
    priced.description = draft.description;
    priced.price = draft.price;
    priced.cost = draft.cost;
    priced.wholesalePrice = draft.wholesalePrice;
    priced.wholesaleMinQuantity = draft.wholesaleMinQuantity;
    priced.minStock = draft.minStock;
    // A draft without a department keeps the product's own, which may also be unset.
    priced.department = draft.department ? draft.department : product.department;
    priced.unit = product.unit;
    priced.taxRate = product.taxRate;
    priced.taxExempt = product.taxExempt;
    return priced;
}

QCoro::Task<std::optional<Product>> ensurePricedForSale(QWidget *place, Product product,
                                                        UnpricedProductPrompt prompt)
{
    if (product.price > 0) {
        co_return product;
    }
    UnknownCodeRequest request;
    request.code = product.code;
    request.found =
        BaseCatalogEntry{product.code, product.description, product.department.value_or(QString()), {}};
    request.departments = prompt.departments;
    request.wholesaleOn = prompt.wholesaleOn;
    request.inventoryOn = prompt.inventoryOn;
    const std::optional<UnknownCodeResult> answer = co_await prompt.openDialog(place, request);
    if (!answer) {
        co_return std::nullopt;
    }
    const Product priced = pricedProductFor(product, answer->draft);
    if (!answer->save) {
        co_return priced;
    }
    // Asked only after the cashier chose to save, so a one-time sale never brings up the
    // permission check.
    const bool allowed = co_await prompt.mayCreateProducts();
    if (!allowed) {
        // Refused: sold once at the stated price; the catalogue keeps it unpriced.
        co_return priced;
    }
    co_return prompt.saveProduct(priced);
}
