/*
 * Puts the catalogue on screen as a header with count and tools, a list, and a drawer for one
 * product, and ties them to the callbacks in _inputs. Work that waits for a dialog or a permission
 * runs as coroutines; those that touch the screen afterwards hold a QPointer to it, since it may
 * be destroyed during the wait, and refresh list and count through rebuild() after a change. One
 * drawer is open at a time: openDrawer closes the previous one, and placeDrawer sets it beside the
 * list or in its place. buildProductsModule prepares the callbacks and list sources before it
 * creates the screen.
 */
#include "ui/products/products_module.h"

#include "data/settings/business_settings_repository.h"
#include "data/stock/stock_types.h"
#include "domain/base/user_error.h"
#include "domain/catalog/product_draft.h"
#include "services/detached_task.h"
#include "ui/access/permission_gate.h"
#include "ui/design/buttons/export_menu_button.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/overlay/l_focus_hold.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/signal/l_signal_tools.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/products/product_drawer.h"
#include "ui/products/product_insights.h"
#include "ui/products/product_save_flow.h"
#include "ui/products/products_export.h"
#include "ui/products/products_list_view.h"
#include "ui/products/stock_adjustment.h"
#include "ui/starter_catalog/base_catalog_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

ProductsModuleScreen::ProductsModuleScreen(ProductsScreenInputs inputs,
                                           std::function<QCoro::Task<>(Product)> continueToStock,
                                           QWidget *parent, ProductsListSources list)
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
    if (_inputs.files != nullptr && _inputs.clock != nullptr && _inputs.exportBranding) {
        // The document is put together when an export is asked for, so it follows the list's
        // filter and search at that moment. _list is still null here, which is fine because the
        // lambda reads it only when run. The button itself stays hidden; the tools menu drives it
        // through choose().
        _export = new ExportMenuButton(
            _inputs.exportBranding(),
            [this] {
                return productsExportDocument(_inputs, _list->logic().filter(), _list->logic().search());
            },
            {ExportFormat::xlsx, ExportFormat::pdf}, *_inputs.files, *_inputs.clock, this);
        _export->hide();
    }
    // addTools() places its button in _header, so the field must be set before the call.
    _header = header;
    addTools();
    column->addLayout(header);
    // Without sources from the caller, the list reads through _inputs but with an empty
    // ProductInsights, so the insights in _inputs do not reach these sources.
    if (!list.list) {
        list = productsListSources(_inputs, ProductInsights{});
    }
    _list = new ProductsListView(
        std::move(list),
        ProductsListView::Actions{.onRow = [this](const Product &product) { openDrawer(product); },
                                  .onNewProduct = [this] { openNewProduct(); },
                                  .formatPrice = _inputs.moneyCode,
                                  .inventoryEnabled = _inputs.inventoryEnabled,
                                  .insights = _inputs.insights,
                                  .onApprove =
                                      [this](const Product &product) {
                                          // approve() takes the product by value, so the coroutine
                                          // keeps its own copy and does not depend on the row's
                                          // reference while it waits.
                                          runDetached(approve(product), QStringLiteral("aprobar sugerencia"));
                                      },
                                  .primary = _inputs.primary});
    _body = new QHBoxLayout;
    _body->setSpacing(16);
    _body->addWidget(_list, 1);
    column->addLayout(_body, 1);
    // The list built its first page as it was made: the header only shows the total it read.
    showTotal();
}

void ProductsModuleScreen::rebuild()
{
    _list->rebuild();
    showTotal();
}

// Builds the tools button afresh from whatever is available now. It runs in the constructor and
// again when the departments opener arrives, so it must cope with a button already in the header.
void ProductsModuleScreen::addTools()
{
    QList<STool> tools;
    if (_inputs.loadBaseCatalog) {
        tools.append(STool{
            .id = QStringLiteral("products-base-catalog"),
            .label = QStringLiteral("Traer catálogo base"),
            .action = [this] { runDetached(loadBaseCatalog(), QStringLiteral("traer catálogo base")); }});
    }
    if (_inputs.removeUnpriced) {
        tools.append(
            STool{.id = QStringLiteral("products-remove-unpriced"),
                  .label = QStringLiteral("Quitar los que no tienen precio"),
                  .action = [this] { runDetached(removeUnpriced(), QStringLiteral("quitar sin precio")); }});
    }
    if (_openDepartments) {
        tools.append(STool{.id = QStringLiteral("products-departments"),
                           .label = QStringLiteral("Departamentos"),
                           .action = [this] { openDepartments(); }});
    }
    if (_export != nullptr) {
        tools.append(STool{
            .id = QStringLiteral("products-export"), .label = QStringLiteral("Exportar"), .action = [this] {
                runDetached(_export->choose(this), QStringLiteral("exportar productos"));
            }});
    }
    if (_tools != nullptr) {
        _header->removeWidget(_tools);
        _tools->deleteLater();
        // Cleared here because tools may be empty, in which case nothing below assigns _tools and
        // it would keep pointing at the deleted button.
        _tools = nullptr;
    }
    if (!tools.isEmpty()) {
        _tools = new SToolsButton(SToolsButtonSpec{.tools = tools, .name = QStringLiteral("products")});
        _header->addWidget(_tools, 0, Qt::AlignTop);
    }
}

void ProductsModuleScreen::setDepartmentsOpener(std::function<void()> open)
{
    _openDepartments = std::move(open);
    addTools();
}

void ProductsModuleScreen::openDepartments()
{
    runDetached(showDepartments(), QStringLiteral("departamentos"));
}

QCoro::Task<> ProductsModuleScreen::showDepartments()
{
    QPointer<ProductsModuleScreen> alive(this);
    // Departments group the catalogue: the same permission as creating a product, as from the tools.
    const bool allowed =
        co_await requirePermission(QPointer<QWidget>(this), CashierPermission::createProduct);
    // The screen is tested before the opener: _openDepartments is a member and may only be read if
    // the screen outlived the permission request.
    if (allowed && alive && _openDepartments) {
        _openDepartments();
    }
}

void ProductsModuleScreen::showTotal()
{
    const qint64 total = _list->page().total;
    // One product takes the singular; 0 gives "0 productos" and 12 gives "12 productos".
    _count->setText(total == 1 ? QStringLiteral("1 producto") : QStringLiteral("%1 productos").arg(total));
}

ProductsListSources productsListSources(const ProductsScreenInputs &inputs, const ProductInsights &insights)
{
    ProductsListSources sources;
    sources.list = inputs.list;
    sources.listByDepartment = inputs.listByDepartment;
    sources.countBy = inputs.countBy;
    // With inventory off, these three are left unset. The list view tests runningOut and expiring
    // before it offers their pills, so those views disappear too.
    if (inputs.inventoryEnabled) {
        sources.stockOf = inputs.stockOf;
        sources.runningOut = insights.runningOut;
        sources.expiring = insights.expiring;
    }
    sources.dailyRates = insights.dailyRates;
    if (insights.siCell) {
        // The function is copied into each lambda, so the sources do not depend on insights after
        // this call. A product without a cell counts as having no suggestion.
        sources.hasActionableSuggestion = [cell = insights.siCell](const Product &product) {
            const std::optional<SiProductCell> found = cell(product);
            return found && found->actionable;
        };
        sources.hasMarkdownSuggestion = [cell = insights.siCell](const Product &product) {
            const std::optional<SiProductCell> found = cell(product);
            return found && found->kind == SiCellKind::markdown;
        };
    }
    return sources;
}

void ProductsModuleScreen::openNewProduct()
{
    runDetached(newProduct(), QStringLiteral("nuevo producto"));
}

QCoro::Task<> ProductsModuleScreen::newProduct()
{
    QPointer<ProductsModuleScreen> alive(this);
    // Copied into the coroutine frame so that the save callback stays valid if the screen is
    // destroyed while the form or the permission request is open.
    const ProductsScreenInputs inputs = _inputs;
    std::optional<ProductFormResult> result =
        co_await showProductForm(this, productFormInputs(inputs, std::nullopt), productFormExtras(inputs));
    if (!alive || !result) {
        co_return;
    }
    // Both values are taken from the draft now because result is moved into the save below and
    // must not be read after it.
    const Product product = result->draft.toProduct();
    const bool continues = result->draft.continueToStock;
    try {
        // False ends the flow without a message. A failed save arrives as an exception instead: a
        // UserError shows its own text, other exceptions a general one, and neither reaches the
        // list redraw or the stock step.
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
    // The new product is listed before the stock step starts, so it shows even if that step is
    // dismissed.
    rebuild();
    if (continues && _continueToStock) {
        QCoro::Task<> receiving = _continueToStock(product);
        co_await std::move(receiving);
        // The entry shows in the list at once, so nobody enters the same stock twice.
        if (alive) {
            rebuild();
        }
    }
}

namespace {

// A task with nothing to wait for, for onClose, which has to return one although closing the
// drawer is immediate.
QCoro::Task<> finished()
{
    co_return;
}

QCoro::Task<bool> mayUnlinkSuppliers(QPointer<QWidget> place)
{
    // Which supplier brings a product is part of the catalogue: the same permission as editing it.
    co_return co_await requirePermission(place, CashierPermission::createProduct);
}

} // namespace

void ProductsModuleScreen::openDrawer(Product product)
{
    // Held by value: closing the drawer first redraws the list that may own the caller's copy.
    QWidget *focus = QApplication::focusWidget();
    // Read before closeDrawer(), because hiding the old drawer can move the focus. No focus widget
    // at all counts as the keys being in the page.
    const bool keysInPage = focus == nullptr || isAncestorOf(focus);
    closeDrawer();
    ProductDrawerInputs given;
    // Points at the screen's own member, so the same object serves one drawer after another and
    // outlasts each of them.
    given.link = &_link;
    given.product = product;
    given.insights = _inputs.insights;
    // The drawer gets moveStock() in place of the plain action, so a movement also refreshes list
    // and stock. It is replaced only when present, which keeps a missing action missing.
    // moveStock() calls the one in _inputs, so this does not loop.
    if (given.insights.stockAction) {
        given.insights.stockAction = [this](QPointer<QWidget> context, Product moved,
                                            ProductStockAction action) {
            return moveStock(std::move(context), std::move(moved), action);
        };
    }
    given.departments = _inputs.departments;
    given.storeTax = _inputs.storeTax;
    given.bulkAllowed = _inputs.bulkAllowed;
    given.wholesaleEnabled = _inputs.wholesaleEnabled;
    if (_inputs.inventoryEnabled && _inputs.stockOf) {
        given.stock = _inputs.stockOf(product);
    }
    // The same 500 px bound as in hasRoomBeside(): at 500 or less the drawer is compact and not
    // beside the list. It is set as the drawer is made and not updated by a later resize.
    given.compact = width() <= 500;
    given.onClose = [this] {
        closeDrawer();
        return finished();
    };
    // The product is captured as it was when the drawer opened, and saveFromDrawer() weighs the
    // draft against it to choose the permission.
    given.onSave = [this, product](ProductDraft draft) { return saveFromDrawer(product, std::move(draft)); };
    given.allowUnlink = mayUnlinkSuppliers;
    if (_inputs.kitEditor) {
        // No kit id means a new kit, while openKit passes the id of an existing one; both share
        // editKit().
        given.newKit = [this, product] { return editKit(std::nullopt, product); };
        given.openKit = [this, product](QString kitProductId) {
            return editKit(std::move(kitProductId), product);
        };
    }
    given.photoPicker = _inputs.photos;
    given.files = _inputs.files;
    given.moneyText = _inputs.moneyCode;
    if (_promotionEditor) {
        given.promoEditor = [editor = _promotionEditor, product] { return editor(product); };
    }
    if (_promotionsPage) {
        given.openPromotions = [open = _promotionsPage, product] { return open(product); };
    }
    _drawer = new ProductDrawer(std::move(given));
    // Comes after closeDrawer(), which clears the selection. The drawer has no parent yet; it gets
    // one when placeDrawer() adds it to the layout.
    _list->setSelected(product.id);
    placeDrawer(keysInPage);
}

namespace {

constexpr int drawerWidth = 420;

} // namespace

// Beside the list only while the page holds the list at its least width and the drawer whole; at
// 800 px the rail leaves too little, and a drawer placed beside anyway lay past the window's edge.
bool ProductsModuleScreen::hasRoomBeside() const
{
    const QMargins margins = layout()->contentsMargins();
    // With margins of 24 on each side and a spacing of 16, a width of 1000 leaves 1000 - 48 - 16 -
    // 420 = 516 for the list, and 800 leaves 316. The list fits if the larger of its minimum size
    // hint and its set minimum is no wider than that.
    const int room = width() - margins.left() - margins.right() - _body->spacing() - drawerWidth;
    return width() > 500 && room >= _list->minimumSizeHint().expandedTo(_list->minimumSize()).width();
}

void ProductsModuleScreen::placeDrawer(bool keysInPage)
{
    if (_drawer == nullptr) {
        return;
    }
    const bool beside = hasRoomBeside();
    // A visible list means the drawer stands beside it, a hidden one that the drawer has its
    // place. If that already matches, nothing is moved, so ordinary resizes do not disturb the
    // layout. A new drawer is not in _body yet and goes on.
    if (_body->indexOf(_drawer) >= 0 && _list->isVisibleTo(this) == beside) {
        return;
    }
    _body->removeWidget(_drawer);
    if (beside) {
        _drawer->setFixedWidth(drawerWidth);
        _body->addWidget(_drawer);
        _list->show();
    } else {
        // Lifts the fixed width left from standing beside the list; otherwise the drawer would
        // stay 420 px wide when it takes the whole body.
        _drawer->setMinimumWidth(0);
        _drawer->setMaximumWidth(QWIDGETSIZE_MAX);
        _body->addWidget(_drawer, 1);
        // Over the list it takes the keyboard from, as a layer does: the row redrawn as it was chosen
        // and the list going would hand the keys to whatever stood in the row's place.
        if (keysInPage) {
            _drawer->show();
            LFocusHold::focusFirstIn(_drawer);
        }
        _list->hide();
    }
}

void ProductsModuleScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Uses the default keysInPage of false, so a resize that puts the drawer over the list does
    // not pull the focus into it.
    placeDrawer();
}

// The parameters are taken by value so that they last until the editor is called. Its result is
// dropped and nothing of the screen is used after the wait, so no QPointer is needed.
QCoro::Task<> ProductsModuleScreen::editKit(std::optional<QString> kitProductId, Product product)
{
    QCoro::Task<bool> editing =
        _inputs.kitEditor(QPointer<QWidget>(this), std::move(kitProductId), std::move(product));
    co_await std::move(editing);
}

// Also called with no drawer open, as openDrawer() does the first time. It clears the selection
// and shows the list again, which placeDrawer() may have hidden.
void ProductsModuleScreen::closeDrawer()
{
    if (_drawer != nullptr) {
        _drawer->hide();
        // The drawer's own onClose leads here, so it must survive until that callback returns.
        // Hiding it first frees its place at once, and the cleared pointer tells the other methods
        // there is none.
        _drawer->deleteLater();
        _drawer = nullptr;
    }
    _list->setSelected(std::nullopt);
    _list->show();
}

QCoro::Task<bool> ProductsModuleScreen::saveFromDrawer(Product stored, ProductDraft draft)
{
    QPointer<ProductsModuleScreen> alive(this);
    QPointer<QWidget> place(this);
    // Worked out from both the stored product and the draft, so the permission asked for depends
    // on what is being changed.
    const CashierPermission permission = permissionForSaving(stored, draft);
    const bool allowed = co_await requirePermission(place, permission);
    if (!allowed || !alive) {
        co_return false;
    }
    // A photo picked in the drawer's photo dialog is kept only now, with the product.
    const std::optional<EncodedProductImage> photo =
        _drawer != nullptr ? _drawer->pickedPhoto() : std::optional<EncodedProductImage>();
    // Exceptions are not caught here: if save throws, the redraw is skipped and the error passes
    // to whoever awaits this task. _drawer may have been closed during the wait, hence the null
    // tests around this call.
    const Product saved = _inputs.save(ProductFormResult{draft, photo});
    rebuild();
    // A draft saved as inactive leaves the drawer's product as it was.
    if (_drawer != nullptr && draft.active) {
        _drawer->setProduct(saved);
    }
    co_return true;
}

QCoro::Task<> ProductsModuleScreen::moveStock(QPointer<QWidget> context, Product product,
                                              ProductStockAction action)
{
    QPointer<ProductsModuleScreen> alive(this);
    // The product is copied, not moved, into the action because it is needed below to read the
    // stock again.
    QCoro::Task<> moving = _inputs.insights.stockAction(std::move(context), product, action);
    co_await std::move(moving);
    if (!alive) {
        co_return;
    }
    rebuild();
    if (_drawer != nullptr && _inputs.inventoryEnabled && _inputs.stockOf) {
        _drawer->setStock(_inputs.stockOf(product));
    }
}

QCoro::Task<> ProductsModuleScreen::approve(Product product)
{
    if (!_inputs.insights.approveSi) {
        co_return;
    }
    QPointer<ProductsModuleScreen> alive(this);
    QCoro::Task<std::optional<QString>> approving =
        _inputs.insights.approveSi(QPointer<QWidget>(this), product);
    const std::optional<QString> message = co_await std::move(approving);
    // No message means nothing is reported and the list is not read again.
    if (alive && message) {
        showLToast(this, *message, LTone::green);
        rebuild();
    }
}

QCoro::Task<> ProductsModuleScreen::loadBaseCatalog()
{
    QPointer<ProductsModuleScreen> alive(this);
    // Called without testing the function, because addTools() offers this tool only when
    // _inputs.loadBaseCatalog is set. The list is read again only if the dialog answers true.
    QCoro::Task<bool> loading = _inputs.loadBaseCatalog(QPointer<QWidget>(this));
    const bool brought = co_await std::move(loading);
    if (alive && brought) {
        rebuild();
    }
}

QCoro::Task<> ProductsModuleScreen::removeUnpriced()
{
    QPointer<ProductsModuleScreen> alive(this);
    // This task gives no result, so the list is read again however it ended, short of an
    // exception. As with the base catalogue, the tool exists only when the function is set.
    QCoro::Task<> removing = _inputs.removeUnpriced(QPointer<QWidget>(this));
    co_await std::move(removing);
    if (alive) {
        rebuild();
    }
}

namespace {

// Receiving stock right after a new product was saved; a failure is told, the product stays saved.
QCoro::Task<> receiveStock(QPointer<QWidget> place, ProductsStores stores, Product product)
{
    // Errors stop here, so newProduct() carries on to its second redraw. place may have become
    // null during the wait, in which case the failure goes without a toast.
    try {
        co_await adjustStock(place, stores, std::move(product), InventoryMovementType::inbound);
    } catch (const UserError &error) {
        if (place) {
            showLToast(place, error.userMessage(), LTone::red);
        }
    } catch (const std::exception &) {
        if (place) {
            showLToast(place, QStringLiteral("No se pudo registrar el movimiento de inventario."),
                       LTone::red);
        }
    }
}

} // namespace

ProductsModuleScreen *buildProductsModule(const ProductsStores &stores, const BaseCatalog *baseCatalog,
                                          ProductImageStore *photos, FileSelectorPlugin *files,
                                          QWidget *parent, ThermalPrinter *printer,
                                          BaseCatalogLoader *starterCatalog, ProductKitEditor kitEditor,
                                          SupplierFormOpener supplierForm, ProductSuggestions suggestions)
{
    ProductsScreenInputs inputs = productsScreenInputs(stores, baseCatalog, photos, files, printer,
                                                       std::move(supplierForm), std::move(suggestions));
    inputs.kitEditor = std::move(kitEditor);
    // The setting is read once, as the module is built, so a later change does not add or remove
    // the tool on this screen. The loader and the catalogue are captured as plain pointers and
    // must outlive it.
    if (starterCatalog != nullptr && offersStarterCatalog(stores.settings.read())) {
        CatalogSqlite *catalog = &stores.catalog;
        inputs.loadBaseCatalog = [starterCatalog, catalog](QPointer<QWidget> context) {
            return showBaseCatalogDialog(context, *starterCatalog, *catalog);
        };
    }
    // Has to be built before inputs is moved into the screen below.
    ProductsListSources list = productsListSources(inputs, inputs.insights);
    // The stock callback needs the screen as its place, but is created before the screen exists.
    // Both share this holder, which is filled once the constructor returns and read only when the
    // callback runs. receiveStock() takes its arguments by value, so its coroutine does not rely
    // on the lambda's captures.
    auto place = std::make_shared<QPointer<QWidget>>();
    auto *screen = new ProductsModuleScreen(
        std::move(inputs),
        [stores, place](Product product) { return receiveStock(*place, stores, std::move(product)); }, parent,
        std::move(list));
    *place = screen;
    return screen;
}
