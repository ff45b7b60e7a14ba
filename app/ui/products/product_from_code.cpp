/*
 * Opens the new product form with the given code, passes the finished draft to saveWithPermission
 * and reads the stored product back by its id. Cancelling, refusal and failure all end in none.
 */
#include "ui/products/product_from_code.h"

#include "data/catalog/catalog_sqlite.h"
#include "domain/base/user_error.h"
#include "domain/catalog/product_draft.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/products/product_form_dialog.h"
#include "ui/products/product_save_flow.h"
#include "ui/products/products_callbacks.h"

QCoro::Task<std::optional<Product>> createProductWithCode(QPointer<QWidget> place, ProductsStores stores,
                                                          ProductImageStore *photos, QString code)
{
    const ProductsScreenInputs inputs = productsScreenInputs(stores, nullptr, photos, nullptr);
    QCoro::Task<std::optional<ProductFormResult>> asking =
        showProductForm(place, productFormInputs(inputs, std::nullopt, code), productFormExtras(inputs));
    std::optional<ProductFormResult> result = co_await std::move(asking);
    // The widget may be destroyed while the form is open; the QPointer is then null and nothing is
    // saved.
    if (!place || !result) {
        co_return std::nullopt;
    }
    // Taken before the result is moved into the save: its id drives the final look-up, and it is
    // returned itself if that finds nothing.
    const Product drafted = result->draft.toProduct();
    try {
        QCoro::Task<bool> saving = saveWithPermission(place, inputs.save, std::nullopt, std::move(*result));
        if (!co_await std::move(saving)) {
            co_return std::nullopt;
        }
    } catch (const UserError &error) {
        if (place) {
            showLToast(place, error.userMessage(), LTone::red);
        }
        co_return std::nullopt;
    } catch (const std::exception &) {
        if (place) {
            showLToast(place, QStringLiteral("No se pudo guardar el producto."), LTone::red);
        }
        co_return std::nullopt;
    }
    co_return stores.catalog.findById(drafted.id).value_or(drafted);
}
