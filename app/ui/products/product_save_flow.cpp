/*
 * Works out which cashier permission a product save needs, waits for it to be granted, and only
 * then runs the save callback.
 */
#include "ui/products/product_save_flow.h"

#include "domain/catalog/product_draft.h"
#include "ui/access/permission_gate.h"

CashierPermission permissionForSaving(const std::optional<Product> &product, const ProductDraft &draft)
{
    if (!product || !draft.active) {
        return CashierPermission::createProduct;
    }
    // A missing wholesale price counts as 0, so going from none to 0 is no price change.
    const bool samePrices = draft.price == product->price
                            && draft.wholesalePrice.value_or(0) == product->wholesalePrice.value_or(0);
    return samePrices ? CashierPermission::createProduct : CashierPermission::changePrice;
}

QCoro::Task<bool> saveWithPermission(QPointer<QWidget> place,
                                     std::function<Product(const ProductFormResult &)> save,
                                     std::optional<Product> product, ProductFormResult result)
{
    const CashierPermission permission = permissionForSaving(product, result.draft);
    // The place is tested again after the wait, since the widget can be destroyed while the
    // coroutine is suspended.
    if (!co_await requirePermission(place, permission) || !place) {
        co_return false;
    }
    save(result);
    co_return true;
}
