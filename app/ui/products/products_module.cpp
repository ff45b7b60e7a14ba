#include "ui/products/products_module.h"

#include "domain/product_draft.h"
#include "domain/user_error.h"
#include "services/detached_task.h"
#include "ui/design/l_buttons.h"
#include "ui/design/l_icons.h"
#include "ui/design/l_text_label.h"
#include "ui/design/l_toast.h"
#include "ui/design/l_tokens.h"
#include "ui/products/product_save_flow.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

ProductsModuleScreen::ProductsModuleScreen(ProductsScreenInputs inputs,
                                           std::function<void(const Product &)> continueToStock,
                                           QWidget *parent)
    : QWidget(parent)
    , _inputs(std::move(inputs))
    , _continueToStock(std::move(continueToStock))
    , _count(new LTextLabel(QString(), LTextStyle{.size = 13, .colour = QColor::fromRgba(LPalette::muted)}))
{
    setObjectName(QStringLiteral("products"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->addWidget(new LTextLabel(QStringLiteral("Productos"), LTextStyle{.size = 22, .weight = 800}));
    _count->setObjectName(QStringLiteral("products-count"));
    titles->addWidget(_count);
    header->addLayout(titles, 1);
    header->addWidget(
        new LPrimaryButton({.key = QStringLiteral("products-new"),
                            .label = QStringLiteral("Nuevo producto"),
                            .onPressed = [this] { openNewProduct(); },
                            .icon = LIconRef{.markup = QStringLiteral("<path d=\"M12 5v14M5 12h14\"/>")}}),
        0, Qt::AlignTop);
    column->addLayout(header);
    column->addStretch();
    rebuild();
}

void ProductsModuleScreen::rebuild()
{
    const qint64 total = _inputs.countBy ? _inputs.countBy(CatalogFilter::all, QString()) : 0;
    _count->setText(total == 1 ? QStringLiteral("1 producto") : QStringLiteral("%1 productos").arg(total));
}

void ProductsModuleScreen::openNewProduct()
{
    runDetached(newProduct(), QStringLiteral("nuevo producto"));
}

QCoro::Task<> ProductsModuleScreen::newProduct()
{
    QPointer<ProductsModuleScreen> alive(this);
    const ProductsScreenInputs inputs = _inputs;
    std::optional<ProductFormResult> result =
        co_await showProductForm(this, productFormInputs(inputs, std::nullopt), productFormExtras(inputs));
    if (!alive || !result) {
        co_return;
    }
    const Product product = result->draft.toProduct();
    const bool continues = result->draft.continueToStock;
    try {
        if (!co_await saveWithPermission(QPointer<QWidget>(this), inputs.save, std::nullopt,
                                         std::move(*result))) {
            co_return;
        }
    } catch (const UserError &error) {
        if (alive) {
            showLToast(this, error.userMessage(), LTone::red);
        }
        co_return;
    } catch (const std::exception &) {
        if (alive) {
            showLToast(this, QStringLiteral("No se pudo guardar el producto."), LTone::red);
        }
        co_return;
    }
    if (!alive) {
        co_return;
    }
    rebuild();
    if (continues && _continueToStock) {
        _continueToStock(product);
    }
}

ProductsModuleScreen *buildProductsModule(Register &open, const BaseCatalog *baseCatalog,
                                          ProductImageStore *photos, FileSelectorPlugin *files,
                                          QWidget *parent)
{
    return new ProductsModuleScreen(productsScreenInputs(open, baseCatalog, photos, files), {}, parent);
}
