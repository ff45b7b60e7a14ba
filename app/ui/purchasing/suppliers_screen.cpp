/*
 * Shows the suppliers in a searchable table together with the account of the chosen one, in a
 * panel beside the list on a wide window and in a side sheet on a narrow one. redraw is the
 * centre: it reads the suppliers, filters them into _shown, rebuilds the table and panel and
 * refills an open sheet. The table's callbacks address suppliers by their index in _shown, so list
 * and table must be replaced together. Editing, paying, receiving and deactivating wait for a
 * dialog or callback, check that the screen still exists, and end in another redraw.
 */
#include "ui/purchasing/suppliers_screen.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/stock/stock_sqlite.h"
#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/supplier_repository.h"
#include "domain/base/clock.h"
#include "domain/base/ulid.h"
#include "domain/base/user_error.h"
#include "domain/cash/currency_catalog.h"
#include "l10n/money_format.h"
#include "services/detached_task.h"
#include "ui/design/buttons/export_menu_button.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_focus_hold.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/signal/l_signal.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/signal/l_signal_figures.h"
#include "ui/design/signal/l_signal_tools.h"
#include "ui/design/table/l_data_table.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/purchasing/supplier_form_dialog.h"
#include "ui/purchasing/suppliers_screen_logic.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Wider than this, a supplier's account stands beside the list; otherwise it opens in a side sheet.
constexpr int suppliersPanelFrom = 1100;
constexpr int suppliersPanelWidth = 320;
// These two limits cut only the lines drawn. With 9 products, six get a line while the count above
// them still says 9.
constexpr int suppliersProductLines = 6;
constexpr int suppliersMovementLines = 8;

const QString &supplierTruckIcon()
{
    static const QString icon =
        QStringLiteral("<path d=\"M2 6h11v10H2z\"/><path d=\"M13 9h4l4 4v3h-8z\"/>"
                       "<circle cx=\"6\" cy=\"18\" r=\"2\"/><circle cx=\"17\" cy=\"18\" r=\"2\"/>");
    return icon;
}

// Takes a widget off the screen at once but deletes it from the event loop, because a redraw can
// start from a click inside the very widget being dropped. Clearing the parent also removes it
// from its layout and from lookups by object name, so old and new content never stand side by
// side. Null is accepted, as layout stretches have no widget.
void dropSupplierWidget(QWidget *widget)
{
    if (widget) {
        widget->hide();
        widget->setParent(nullptr);
        widget->deleteLater();
    }
}

LTextLabel *supplierText(const QString &text, qreal size, int weight, QRgb colour, int maxLines = 1)
{
    auto *label =
        new LTextLabel(text, LTextStyle{.size = size, .weight = weight, .colour = QColor::fromRgba(colour)});
    label->setMaxLines(maxLines);
    return label;
}

// Joins the parts that are present, so a supplier with only a phone gets the phone without a
// separator. With neither, the result is empty and the callers leave the line out.
QString contactLine(const Supplier &supplier)
{
    QStringList parts;
    for (const std::optional<QString> &part : {supplier.contact, supplier.phone}) {
        if (Supplier::has(part)) {
            parts.append(*part);
        }
    }
    return parts.join(QStringLiteral(" · "));
}

} // namespace

// A product found by its code is returned alone, without looking at descriptions. Only the code
// lookup trims the text; the description search gets it as typed.
std::vector<Product> supplierProductSearch(const CatalogSqlite &catalog, const QString &text)
{
    if (std::optional<Product> byCode = catalog.findByCode(text.trimmed())) {
        return {std::move(*byCode)};
    }
    return catalog.findByDescription(text, 8);
}

SuppliersScreen::SuppliersScreen(PurchasingStores stores, SuppliersScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
    , _stores(stores)
    , _inputs(std::move(inputs))
    , _search(new LTextController({}, this))
{
    setObjectName(QStringLiteral("suppliers-screen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    _toolbar = new QHBoxLayout;
    QHBoxLayout *toolbar = _toolbar;
    toolbar->setSpacing(8);
    // Each keystroke calls redraw, which replaces _content but leaves the toolbar alone, so the
    // field keeps its text and the focus while the list below changes.
    _searchField = new SField({.controller = _search,
                               .fieldKey = QStringLiteral("tabla-buscar"),
                               .hint = QStringLiteral("Buscar proveedor"),
                               .icon = LIcons::search(),
                               .onChanged = [this](const QString &) { redraw(); }});
    _searchField->setObjectName(QStringLiteral("tabla-buscar"));
    toolbar->addWidget(_searchField);
    toolbar->addStretch(1);
    toolbar->addWidget(new SBtn({.key = QStringLiteral("new-supplier"),
                                 .label = QStringLiteral("Nuevo proveedor"),
                                 .icon = QStringLiteral("<path d=\"M12 5v14M5 12h14\"/>"),
                                 .onPressed = [this] { edit(std::nullopt); },
                                 .tone = SBtnTone::primary}));
    // Stays empty when no file service was handed in, and the export button then gets no action.
    std::function<void()> exporting;
    if (_inputs.files != nullptr) {
        // The menu button itself stays hidden and only lends its format choice to the icon button
        // below. The document is made from _shown and the search text at the time of the call, so
        // an export holds the filtered suppliers and not the whole list.
        auto *menu = new ExportMenuButton(
            _inputs.branding ? _inputs.branding() : ExportBranding{},
            [this] { return suppliersDocument(_shown, _search->text()); },
            {ExportFormat::xlsx, ExportFormat::pdf}, *_inputs.files, _stores.clock, this);
        menu->hide();
        QPointer<ExportMenuButton> button(menu);
        exporting = [this, button] {
            if (button) {
                runDetached(button->choose(window()), QStringLiteral("exportar proveedores"));
            }
        };
    }
    toolbar->addWidget(new SBtn({.key = QStringLiteral("suppliers-export"),
                                 .icon = LIcons::download(),
                                 .onPressed = exporting,
                                 .tooltip = QStringLiteral("Exportar")}));
    column->addLayout(toolbar);
    redraw();
}

// An open sheet shows content built by this screen, so it is closed along with it.
SuppliersScreen::~SuppliersScreen()
{
    if (_sheet) {
        _sheet->close();
    }
}

bool SuppliersScreen::isWide() const
{
    // Measures the whole window and not this widget, which may be narrower. The limit itself
    // counts as narrow: 1100 gives the side sheet, 1101 the panel.
    return window()->width() > suppliersPanelFrom;
}

void SuppliersScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rebuilds only when the layout changes sides. Going from 1300 to 1200 pixels leaves the table
    // alone; going on to 1100 rebuilds it without the panel.
    if (int(isWide()) != _wide) {
        redraw();
    }
    // A phone gives the search the whole width; elsewhere it keeps to 220 pixels.
    const bool roomy = window()->width() > 500;
    if (roomy) {
        _searchField->setFixedWidth(220);
    } else {
        _searchField->setMinimumWidth(0);
        _searchField->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // Item 0 is the search field and item 1 the empty stretch after it. The spare width goes to
    // one or the other, never to both.
    _toolbar->setStretch(0, roomy ? 0 : 1);
    _toolbar->setStretch(1, roomy ? 1 : 0);
}

void SuppliersScreen::redraw()
{
    const std::vector<Supplier> active = _stores.suppliers.list();
    _shown = suppliersShown(active, _search->text());
    // Must be set before the table is built: buildRow reads it to decide how many cells a row has,
    // and that number has to match the columns chosen below.
    _wide = int(isWide());
    const bool wide = _wide == 1;
    std::optional<int> selected;
    for (std::size_t index = 0; index < _shown.size(); ++index) {
        if (_selectedId && _shown[index].id == *_selectedId) {
            selected = int(index);
        }
    }
    // A wide window always has an account to show if the list has rows, so it falls back to the
    // first one. _selectedId is left as it was: if a search hides the chosen supplier, the first
    // match is shown meanwhile, and clearing the search brings the choice back. A narrow window
    // selects nothing by itself.
    if (!selected && wide && !_shown.empty()) {
        selected = 0;
    }
    dropSupplierWidget(_content);
    // Both pointed into the content just dropped. The panel is not always built again, so it would
    // otherwise keep an old address.
    _table = nullptr;
    _panel = nullptr;
    _content = new QWidget;
    _row = new QHBoxLayout(_content);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(16);
    static_cast<QVBoxLayout *>(layout())->addWidget(_content, 1);
    // Tests the list before filtering. A search without matches goes on to the table, which has
    // its own text for that case.
    if (active.empty()) {
        auto *empty = new LEmpty(supplierTruckIcon(), QStringLiteral("Todavía no tienes proveedores"),
                                 QStringLiteral("Da de alta a quien te surte y cada cuándo pasa: la caja te "
                                                "avisará el día que toca."));
        empty->setObjectName(QStringLiteral("proveedores-vacio"));
        _row->addWidget(empty, 1);
        // Needed before this early return as well, so that an open sheet does not keep showing an
        // outdated account.
        redrawSheet();
        return;
    }
    const QString query = _search->text().trimmed().toLower();
    QList<LDataColumn> columns{{.label = QStringLiteral("Proveedor"), .sortKey = [this](int row) {
                                    return QVariant(_shown.at(std::size_t(row)).name.toLower());
                                }}};
    if (wide) {
        // As wide as its longest phrase ("Pedro · surte el sábado"), so that none is cut.
        const QDate today = _stores.clock.now().toDateTime().toLocalTime().date();
        qreal widest = 0;
        for (const Supplier &supplier : _shown) {
            widest = std::max(widest, naturalTextWidth(visitPhrase(supplier, today),
                                                       {.size = 14, .figures = LFigures::tabular}));
        }
        // The result is held between 150 and 260. A widest phrase of 120.4 gives 121 + 32 + 2 =
        // 155; one of 90 gives 124 and is raised to 150; one of 240 gives 274 and is lowered to
        // 260.
        const int visit = std::clamp(static_cast<int>(std::ceil(widest)) + 2 * 16 + 2, 150, 260);
        columns.append({.label = QStringLiteral("Entrega"), .width = visit, .flex = 0});
    }
    // The sort key is the raw balance and not the formatted amount, so the order does not depend
    // on how money is written.
    columns.append({.label = QStringLiteral("Por pagar"),
                    .width = 130,
                    .flex = 0,
                    .alignEnd = true,
                    .sortKey = [this](int row) { return QVariant(_shown.at(std::size_t(row)).balance); }});
    QStringList rowKeys;
    // Built in the order of _shown, so that key and row index name the same supplier.
    for (const Supplier &supplier : _shown) {
        rowKeys.append(QStringLiteral("proveedor-") + supplier.id);
    }
    auto *table = new LDataTable(LDataTableSpec{
        .columns = columns,
        .rowCount = int(_shown.size()),
        .buildRow = [this](int row) { return buildRow(row); },
        .emptyText = query.isEmpty()
                         ? QStringLiteral("Sin proveedores.")
                         : QStringLiteral("Ningún proveedor coincide con «") + query + QStringLiteral("»."),
        .onRowTap = [this](int row) { open(_shown.at(std::size_t(row)).id); },
        .selectedRow = selected,
        .rowKeys = rowKeys});
    table->setObjectName(QStringLiteral("tabla-proveedores"));
    _table = table;
    _row->addWidget(table, 1);
    if (wide && selected) {
        auto *scroll = new LScrollArea;
        scroll->setObjectName(QStringLiteral("proveedor-panel"));
        scroll->setFixedWidth(suppliersPanelWidth);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The empty second argument leaves out the close button, which only the sheet needs.
        scroll->setWidget(buildDetail(_shown.at(std::size_t(*selected)), {}));
        _panel = scroll;
        _row->addWidget(scroll);
    }
    redrawSheet();
}

// Returns the cells in column order: name with contact, the visit phrase if the window is wide,
// then the balance. That makes three cells when wide and two when narrow, as in redraw.
QList<QWidget *> SuppliersScreen::buildRow(int row) const
{
    const Supplier &supplier = _shown.at(std::size_t(row));
    auto *first = new QWidget;
    auto *lines = new QVBoxLayout(first);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addWidget(supplierText(supplier.name, 14, 700, LPalette::ink));
    const QString contact = contactLine(supplier);
    if (!contact.isEmpty()) {
        lines->addWidget(supplierText(contact, 12, 400, LPalette::muted));
    }
    QList<QWidget *> cells{first};
    if (_wide == 1) {
        const QDate today = _stores.clock.now().toDateTime().toLocalTime().date();
        cells.append(LDataTable::cellText(visitPhrase(supplier, today)));
    }
    // Zero and negative balances both count as settled: 0 and -500 show the green tag, 1 shows the
    // amount.
    if (supplier.balance < 1) {
        cells.append(new STag(QStringLiteral("Al día"), STagTone::green));
    } else {
        cells.append(LDataTable::cellText(formatMoneyCode(supplier.balance, _stores.currencies), true));
    }
    return cells;
}

// Makes a supplier the chosen one. On a wide window the redraw alone brings up the account; on a
// narrow one a sheet is opened first, or the open one is reused for the new supplier.
void SuppliersScreen::open(const QString &supplierId)
{
    _selectedId = supplierId;
    if (!isWide()) {
        _sheetSupplierId = supplierId;
        if (!_sheet) {
            // The builder only makes an empty body and notes it in _sheetBody. The account itself
            // comes from redrawSheet, so a sheet is filled and refreshed by the same code.
            _sheet = showSideSheet(
                this,
                [this](LRoute &) -> QWidget * {
                    auto *body = new QWidget;
                    body->setObjectName(QStringLiteral("ficha-proveedor-cuerpo"));
                    auto *column = new QVBoxLayout(body);
                    column->setContentsMargins(20, 20, 20, 20);
                    _sheetBody = body;
                    return body;
                },
                QStringLiteral("ficha-proveedor"));
        }
    }
    redraw();
}

// Refills the open sheet in place and does nothing when there is none. The supplier is read again
// by id and not taken from _shown, so a search that hides the row does not empty the sheet.
void SuppliersScreen::redrawSheet()
{
    if (!_sheetBody) {
        return;
    }
    QLayout *layout = _sheetBody->layout();
    // takeAt hands over the layout item but not its widget, so each is disposed of separately. The
    // stretch at the end yields an item without a widget.
    while (QLayoutItem *item = layout->takeAt(0)) {
        dropSupplierWidget(item->widget());
        delete item;
    }
    const std::optional<Supplier> supplier = _stores.suppliers.findById(_sheetSupplierId);
    // A supplier that is gone or inactive leaves the sheet blank, as the old content has already
    // been removed.
    if (!supplier || !supplier->active) {
        return;
    }
    // The close button holds a guarded copy of the pointer, so a press after the sheet is gone
    // does nothing.
    QPointer<LRoute> sheet = _sheet;
    layout->addWidget(buildDetail(*supplier, [sheet] {
        if (sheet) {
            sheet->close();
        }
    }));
    static_cast<QVBoxLayout *>(layout)->addStretch(1);
}

// Builds the account shown by both the panel and the sheet; only the sheet passes onClose. The
// widget is a snapshot: the figures and the supplier held by its buttons date from this call, so
// each change has to be followed by a redraw.
QWidget *SuppliersScreen::buildDetail(const Supplier &supplier, std::function<void()> onClose)
{
    auto *detail = new QWidget;
    detail->setObjectName(QStringLiteral("proveedor-ficha"));
    auto *column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // Ids that the catalog no longer finds are skipped, so they count neither in the product lines
    // nor in the number of products below.
    std::vector<Product> products;
    for (const QString &productId : supplier.productIds) {
        if (std::optional<Product> product = _stores.catalog.findById(productId)) {
            products.push_back(std::move(*product));
        }
    }

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(supplierText(supplier.name, 18, 800, LPalette::ink, 2));
    const QString contact = contactLine(supplier);
    if (!contact.isEmpty()) {
        titles->addWidget(supplierText(contact, 13, 400, LPalette::muted));
    }
    header->addLayout(titles, 1);
    QPointer<SuppliersScreen> self(this);
    // Turns a member function into a button handler. The handler owns a copy of the supplier,
    // because the argument may refer to an element of _shown, which the next redraw replaces.
    const auto act = [self, supplier](void (SuppliersScreen::*action)(const Supplier &)) {
        return [self, supplier, action] {
            if (self) {
                (self->*action)(supplier);
            }
        };
    };
    // Written apart from act because edit takes an optional supplier, so its address does not fit
    // the member pointer that act expects.
    const auto editing = [self, supplier] {
        if (self) {
            self->edit(supplier);
        }
    };
    // Both edit entries open the same form. Only the label of the second changes, depending on
    // whether any product was found.
    header->addWidget(
        new SToolsButton({.tools = {{.id = QStringLiteral("edit-supplier"),
                                     .label = QStringLiteral("Editar"),
                                     .icon = LIcons::pencil(),
                                     .action = editing},
                                    {.id = QStringLiteral("edit-supplier-products"),
                                     .label = products.empty() ? QStringLiteral("Elegir productos")
                                                               : QStringLiteral("Cambiar productos"),
                                     .icon = LIcons::box(),
                                     .action = editing},
                                    {.id = QStringLiteral("deactivate-supplier"),
                                     .label = QStringLiteral("Dar de baja"),
                                     .icon = LIcons::close(),
                                     .action = act(&SuppliersScreen::deactivate)}},
                          .name = QStringLiteral("supplier")}),
        0, Qt::AlignTop);
    if (onClose) {
        auto *close = new SBtn({.key = QStringLiteral("ficha-cerrar"),
                                .icon = LIcons::close(),
                                .onPressed = onClose,
                                .tone = SBtnTone::quiet,
                                .tooltip = QStringLiteral("Cerrar")});
        LFocusHold::markLeaving(close);
        header->addWidget(close, 0, Qt::AlignTop);
    }
    column->addLayout(header);

    column->addWidget(supplierText(QStringLiteral("Por pagar"), 12, 700, LPalette::muted));
    auto *balance = new LTextLabel(formatMoneyCode(supplier.balance, _stores.currencies),
                                   LTextStyle{.size = 28, .weight = 800, .figures = LFigures::tabular});
    balance->setObjectName(QStringLiteral("supplier-balance"));
    column->addWidget(balance);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    // Uses the same limit as the tag in buildRow: a supplier shown as "Al día" gets a pay button
    // without an action.
    actions->addWidget(
        new SBtn({.key = QStringLiteral("pay-supplier"),
                  .label = QStringLiteral("Pagar"),
                  .onPressed = supplier.balance >= 1 ? std::function<void()>(act(&SuppliersScreen::pay))
                                                     : std::function<void()>(),
                  .tone = SBtnTone::green,
                  .expand = true}),
        1);
    actions->addWidget(new SBtn({.key = QStringLiteral("receive-goods"),
                                 .label = QStringLiteral("Recibir"),
                                 .icon = LIcons::box(),
                                 .onPressed = act(&SuppliersScreen::receive),
                                 .expand = true}),
                       1);
    column->addLayout(actions);

    column->addWidget(new SLine(QStringLiteral("Entrega"), supplier.schedule.describe(), true));
    column->addWidget(new SLine(QStringLiteral("Te surte"), suppliedCountText(int(products.size()))));
    // Every order the repository returns here gets a line; there is no limit as there is for
    // products and movements.
    for (const PurchaseOrder &order : _stores.orders.list(true, supplier.id)) {
        column->addWidget(
            new SLine(order.number + QStringLiteral(" · ") + purchaseOrderStatusLabel(order.status),
                      formatMoneyCode(order.total(), _stores.currencies)));
    }
    for (std::size_t index = 0; index < products.size() && index < std::size_t(suppliersProductLines);
         ++index) {
        const Product &product = products[index];
        // Prefers the last cost recorded with this supplier. If it never had one for the product,
        // the cost kept by the stock stands in.
        const qint64 cost =
            _stores.suppliers.lastCost(supplier.id, product.id).value_or(_stores.stock.costFor(product.id));
        auto *line = new SLine(product.description, formatMoneyCode(cost, _stores.currencies));
        line->setObjectName(QStringLiteral("supplies-") + product.id);
        column->addWidget(line);
    }
    const std::vector<SupplierMovement> history = _stores.suppliers.history(supplier.id);
    if (!history.empty()) {
        column->addWidget(supplierText(QStringLiteral("Entregas y pagos"), 14, 800, LPalette::ink));
        // Takes the first 8 movements in the order the repository gives them, so with 12 the last
        // four are left out. The object names count positions, not movements: "movimiento-0" is
        // whichever comes first.
        for (std::size_t index = 0; index < history.size() && index < std::size_t(suppliersMovementLines);
             ++index) {
            const MovementLine text = movementLine(history[index], _stores.currencies);
            const bool payment = history[index].kind == SupplierMovementKind::payment;
            auto *amount = supplierText(text.amount, 14, 700,
                                        payment ? sTagColours(STagTone::green).text : LPalette::ink);
            auto *line = new SLine(text.label, amount, index == 0);
            line->setObjectName(QStringLiteral("movimiento-%1").arg(index));
            column->addWidget(line);
        }
    }
    column->addStretch(1);
    return detail;
}

// Without a supplier the form creates a new one; with one it edits that supplier. The work goes on
// after this call returns.
void SuppliersScreen::edit(const std::optional<Supplier> &supplier)
{
    runDetached(editAsync(supplier), QStringLiteral("editar proveedor"));
}

// The supplier is taken by value because the coroutine goes on after the caller's argument may be
// gone. Its own copy also tells, after the dialog, whether this was a new supplier or a change.
QCoro::Task<> SuppliersScreen::editAsync(std::optional<Supplier> supplier)
{
    QPointer<SuppliersScreen> alive(this);
    CatalogSqlite &catalog = _stores.catalog;
    UlidGenerator &ids = _stores.ids;
    SupplierFormInputs inputs{
        .supplier = supplier,
        .existingSuppliers = _stores.suppliers.list(),
        .onOpenExisting =
            [alive](const Supplier &existing) {
                if (alive) {
                    alive->edit(existing);
                }
            },
        .searchProducts = [&catalog](const QString &text) { return supplierProductSearch(catalog, text); },
        .productById = [&catalog](const QString &id) { return catalog.findById(id); },
        .newId = [&ids] { return newProductId(ids); },
        .today = _stores.clock.now().toDateTime().toLocalTime().date()};
    QCoro::Task<std::optional<Supplier>> asking =
        showSupplierFormDialog(this, std::move(inputs), _stores.currencies);
    const std::optional<Supplier> edited = co_await std::move(asking);
    // The screen may have been destroyed while the dialog was open, so no member may be touched
    // before this test. A cancelled form ends here too, with nothing saved.
    if (!edited || !alive) {
        co_return;
    }
    try {
        const Supplier saved = _stores.suppliers.save(*edited);
        // A new supplier becomes the chosen one, so on a wide window the redraw shows its account,
        // provided the search text lets it through. After a change the selection stays as it was.
        if (!supplier) {
            _selectedId = saved.id;
        }
        redraw();
        showLToast(this,
                   supplier ? QStringLiteral("Cambios guardados") : QStringLiteral("Proveedor dado de alta"),
                   LTone::green);
    } catch (const UserError &error) {
        // A UserError brings its own wording for the user; other exceptions get the fixed text
        // below. Both stay for 8 seconds.
        showLToast(this, error.userMessage(), LTone::red, std::chrono::seconds(8));
    } catch (const std::exception &) {
        showLToast(this, QStringLiteral("No se pudo guardar el proveedor; no se guardó nada."), LTone::red,
                   std::chrono::seconds(8));
    }
}

void SuppliersScreen::pay(const Supplier &supplier)
{
    runDetached(payAsync(supplier), QStringLiteral("pagar a proveedor"));
}

QCoro::Task<> SuppliersScreen::payAsync(Supplier supplier)
{
    QPointer<SuppliersScreen> alive(this);
    RequireWithdrawal gate =
        _inputs.requireWithdrawal
            ? _inputs.requireWithdrawal
            : RequireWithdrawal([](QPointer<QWidget>) -> QCoro::Task<bool> { co_return false; });
    QCoro::Task<std::optional<Supplier>> paying =
        paySupplier(this, _stores, std::move(supplier), std::move(gate));
    const std::optional<Supplier> paid = co_await std::move(paying);
    // Without a paid supplier nothing is redrawn. The screen is tested again because it may have
    // gone during the payment.
    if (paid && alive) {
        alive->redraw();
    }
}

// Closes the sheet first, then hands the supplier to the reception flow given from outside.
// Without such a flow nothing more happens.
void SuppliersScreen::receive(const Supplier &supplier)
{
    if (_sheet) {
        _sheet->close();
    }
    if (!_inputs.receive) {
        return;
    }
    QPointer<SuppliersScreen> alive(this);
    // Copied because the callback can run after the supplier reference has ended.
    const QString supplierId = supplier.id;
    _inputs.receive(supplier, [alive, supplierId] {
        if (!alive) {
            return;
        }
        alive->redraw();
        // Read again by id, since the supplier passed in still has the balance from before the
        // delivery.
        const std::optional<Supplier> received = alive->_stores.suppliers.findById(supplierId);
        if (received) {
            showLToast(alive,
                       QStringLiteral("Entrega recibida · por pagar ")
                           + formatMoneyCode(received->balance, alive->_stores.currencies),
                       LTone::green);
        }
    });
}

void SuppliersScreen::deactivate(const Supplier &supplier)
{
    runDetached(deactivateAsync(supplier), QStringLiteral("dar de baja proveedor"));
}

// Asks first and changes nothing unless the user confirms and the screen still exists. The
// supplier is a copy, because its name and id are needed after the wait.
QCoro::Task<> SuppliersScreen::deactivateAsync(Supplier supplier)
{
    QPointer<SuppliersScreen> alive(this);
    QCoro::Task<bool> asking = showLConfirmAsync(
        this, LConfirmSpec{.title = QStringLiteral("¿Dar de baja a ") + supplier.name + QStringLiteral("?"),
                           .message = QStringLiteral("Deja de aparecer en la lista y en el aviso del día. Su "
                                                     "historial de entregas y pagos se conserva."),
                           .confirmLabel = QStringLiteral("Dar de baja"),
                           .cancelKey = QStringLiteral("deactivate-supplier-keep"),
                           .confirmKey = QStringLiteral("deactivate-supplier-confirm"),
                           .key = QStringLiteral("deactivate-supplier-question"),
                           .tone = LTone::red});
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !alive) {
        co_return;
    }
    try {
        _stores.suppliers.deactivate(supplier.id);
        // Forgetting the choice lets the redraw fall back to the first supplier on a wide window.
        if (_selectedId == supplier.id) {
            _selectedId.reset();
        }
        // The sheet is closed only if it shows this supplier, as it can be open on another one
        // than the panel. This comes before the redraw, which would otherwise leave it open and
        // blank.
        if (_sheet && _sheetSupplierId == supplier.id) {
            _sheet->close();
        }
        redraw();
        showLToast(this, supplier.name + QStringLiteral(" dado de baja"));
    } catch (const UserError &error) {
        showLToast(this, error.userMessage(), LTone::red, std::chrono::seconds(8));
    } catch (const std::exception &) {
        showLToast(this, QStringLiteral("No se pudo dar de baja al proveedor; no se guardó nada."),
                   LTone::red, std::chrono::seconds(8));
    }
}
