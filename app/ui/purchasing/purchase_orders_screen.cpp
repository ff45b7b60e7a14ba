/*
 * Draws the purchasing tab chosen at construction and keeps it in step with the stores. For the
 * orders tab, rebuild lays the toolbar out again only when the width class changed; then
 * rebuildOrders reads the store, filters the orders into _shown and refreshes the table, the side
 * panel and the open sheet. Row taps, typing in the search and changing the filter also end in
 * rebuildOrders. Sending, cancelling and creating run as detached coroutines, so after their wait
 * they check a weak pointer to the screen before touching it, and success leads back to rebuild.
 */
#include "ui/purchasing/purchase_orders_screen.h"

#include "data/catalog/catalog_sqlite.h"
#include "data/suppliers/purchase_order_repository.h"
#include "data/suppliers/purchase_order_sender.h"
#include "data/suppliers/supplier_repository.h"
#include "domain/base/user_error.h"
#include "domain/cash/currency_catalog.h"
#include "l10n/money_format.h"
#include "services/detached_task.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_controls.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/signal/l_signal_tools.h"
#include "ui/design/table/l_data_table.h"
#include "ui/design/tokens/l_focus_keep.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/purchasing/new_order_dialog.h"
#include "ui/purchasing/prices_tab.h"
#include "ui/purchasing/purchase_orders_detail.h"
#include "ui/purchasing/purchase_orders_sending.h"
#include "ui/purchasing/purchase_orders_shopping.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Up to this window width the table leaves out the supplier column and the new-order button shows
// its icon without text.
constexpr int ordersPhoneWidth = 500;
constexpr int ordersColumnsFrom = 900;
// Wider than this, the detail stands beside the table; otherwise it opens in a side sheet.
constexpr int ordersPanelFrom = 1100;
constexpr int ordersPanelWidth = 320;

struct OrderFilterSegment
{
    // Its int value passes through the segmented control and is cast back to the enum when a
    // segment is chosen.
    OrderFilter filter;
    const char *label;
};

// The order here is the order of the segments on screen. A new filter is offered only once it has
// an entry here.
constexpr OrderFilterSegment orderFilterSegments[] = {{OrderFilter::all, "Todas"},
                                                      {OrderFilter::draft, "Borradores"},
                                                      {OrderFilter::sent, "Enviadas"},
                                                      {OrderFilter::received, "Recibidas"}};

// Takes a widget off the screen at once but destroys it later, because a handler of the widget or
// of one of its children may still be on the call stack. Null is accepted, which covers the first
// build and the stretch items of a layout.
void dropOrderWidget(QWidget *widget)
{
    if (widget) {
        widget->hide();
        // Without a parent the widget leaves its layout and the screen's children now, so the old
        // copy is not found beside the new one while it waits to be deleted.
        widget->setParent(nullptr);
        widget->deleteLater();
    }
}

// Chooses what the cashier reads when the store throws: a UserError brings its own message, while
// another exception gets a fixed sentence, so its technical text is not shown.
QString storeFailureText(const std::exception &error)
{
    if (const auto *user = dynamic_cast<const UserError *>(&error)) {
        return user->userMessage();
    }
    return QStringLiteral("No se pudo guardar en esta caja.");
}

} // namespace

PurchaseOrdersScreen::PurchaseOrdersScreen(PurchasingStores stores, PurchaseOrdersInputs inputs, int tab,
                                           QWidget *parent)
    : QWidget(parent)
    , _stores(stores)
    , _inputs(std::move(inputs))
    , _tab(tab)
    , _column(new QVBoxLayout(this))
    , _shown(std::make_shared<std::vector<PurchaseOrder>>())
{
    setObjectName(QStringLiteral("purchase-orders"));
    _column->setContentsMargins(0, 0, 0, 0);
    // Tabs 1 and 2 only host a widget with a rebuild of its own. rebuildTab later casts _body by
    // the same _tab, so the types created here and the casts there must agree.
    if (_tab == 1) {
        _body = new ShoppingListTab(_stores);
        _column->addWidget(_body);
    } else if (_tab == 2) {
        _body = new PricesTab(_stores);
        _column->addWidget(_body);
    } else {
        // The controller must exist before rebuild, since the field is bound to it and
        // rebuildOrders reads its text. It belongs to the screen and not to the toolbar, so the
        // typed search survives when the toolbar is laid out anew.
        _search = new LTextController({}, this);
        rebuild();
    }
}

PurchaseOrdersScreen::~PurchaseOrdersScreen()
{
    // The detail in the sheet holds callbacks with a bare pointer to this screen, so the sheet is
    // closed before the screen goes. _sheet is weak and reads null when the sheet is already
    // destroyed.
    if (_sheet) {
        _sheet->close();
    }
}

// Measures the window and not this widget, so what stands beside the screen does not shift the
// limits. Each limit belongs to the lower class: 500 gives 0, 501 and 900 give 1, 1100 gives 2 and
// 1101 gives 3.
int PurchaseOrdersScreen::widthClass() const
{
    const int width = window()->width();
    return width <= ordersPhoneWidth ? 0 : width <= ordersColumnsFrom ? 1 : width <= ordersPanelFrom ? 2 : 3;
}

void PurchaseOrdersScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Within one class the layouts stretch by themselves; only crossing a limit, such as from 900
    // to 901, changes the columns and the toolbar and needs a new drawing.
    if (_tab == 0 && widthClass() != _widthClass) {
        rebuild();
    }
}

QString PurchaseOrdersScreen::supplierName(const QString &supplierId) const
{
    // Looked up on each call and not kept, so a redraw shows the name the store holds now.
    const std::optional<Supplier> supplier = _stores.suppliers.findById(supplierId);
    return supplier ? supplier->name : QStringLiteral("Proveedor");
}

// Asks the factory at most once, when a sender is first needed. The flag marks the attempt, not
// the result, so a null answer is remembered as well. The screen owns the sender, and the pointer
// returned is valid only while the screen lives.
PurchaseOrderSender *PurchaseOrdersScreen::emailSender()
{
    if (!_senderLooked) {
        _senderLooked = true;
        if (_inputs.emailSender) {
            _sender = _inputs.emailSender();
        }
    }
    return _sender.get();
}

void PurchaseOrdersScreen::rebuild()
{
    // Sending, receiving or cancelling draws the tab anew: the keyboard stays on the control that
    // did it, or goes to the one standing in its place (a sent order's "Enviar" hands it to
    // "Recibir"), instead of being dropped where no key reaches the page.
    const LFocusKeep keep(this);
    rebuildTab();
    keep.restore();
}

void PurchaseOrdersScreen::rebuildTab()
{
    if (_tab == 1) {
        static_cast<ShoppingListTab *>(_body)->rebuild();
        return;
    }
    if (_tab == 2) {
        static_cast<PricesTab *>(_body)->rebuild();
        return;
    }
    const int widthClass = this->widthClass();
    // The toolbar is built on the first draw and when the class changed; otherwise it stays and
    // only the list below is refreshed. The new class must be stored first, because buildOrdersTab
    // reads it.
    if (widthClass != _widthClass || !_body) {
        _widthClass = widthClass;
        buildOrdersTab();
    }
    rebuildOrders();
}

// Lays out the toolbar and an empty row for the table and the panel. rebuildOrders has to follow,
// as it puts the contents into that row.
void PurchaseOrdersScreen::buildOrdersTab()
{
    const bool phone = _widthClass == 0;
    dropOrderWidget(_body);
    // The table and the panel stood inside the old body and go with it. A null _table makes
    // rebuildOrders create a new one instead of handing a spec to the dropped one.
    _table = nullptr;
    _panel = nullptr;
    _body = new QWidget;
    auto *column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Typing calls rebuildOrders directly and not rebuild, so the field keeps its place and the
    // keyboard focus is not moved at each letter.
    auto *field = new SField({.controller = _search,
                              .fieldKey = QStringLiteral("tabla-buscar"),
                              .hint = QStringLiteral("Folio o proveedor"),
                              .icon = LIcons::search(),
                              .onChanged = [this](const QString &) { rebuildOrders(); }});
    field->setObjectName(QStringLiteral("tabla-buscar"));
    QList<SSegOption> options;
    for (const OrderFilterSegment &segment : orderFilterSegments) {
        options.append({.value = int(segment.filter),
                        .label = QString::fromUtf8(segment.label),
                        .key = QStringLiteral("filtro-") + orderFilterKey(segment.filter)});
    }
    auto *segments = new SSeg(options, int(_filter), [this](const QVariant &value) {
        _filter = OrderFilter(value.toInt());
        rebuild();
    });
    segments->setObjectName(QStringLiteral("filtro-ordenes"));
    // An order is made for a supplier, so with none stored the button gets an empty handler.
    const bool anySupplier = !_stores.suppliers.list().empty();
    auto *add = new SBtn(
        {.key = QStringLiteral("new-order"),
         .label = phone ? std::nullopt : std::optional(QStringLiteral("Nuevo pedido")),
         .icon = orderPlusIcon(),
         .onPressed = anySupplier ? std::function<void()>([this] { newOrder(); }) : std::function<void()>(),
         .tone = SBtnTone::primary,
         .tooltip = QStringLiteral("Nuevo pedido")});
    // Up to 900 wide the search, the four filters and the button do not fit on one line beside the
    // rail: the filters take a line of their own instead of being cut.
    if (_widthClass <= 1) {
        auto *top = new QHBoxLayout;
        top->setSpacing(8);
        top->addWidget(field, 1);
        top->addWidget(add);
        column->addLayout(top);
        column->addWidget(segments);
    } else {
        auto *toolbar = new QHBoxLayout;
        toolbar->setSpacing(8);
        field->setFixedWidth(220);
        toolbar->addWidget(field);
        toolbar->addWidget(segments);
        toolbar->addStretch(1);
        toolbar->addWidget(add);
        column->addLayout(toolbar);
    }
    auto *content = new QWidget;
    _content = new QHBoxLayout(content);
    _content->setContentsMargins(0, 0, 0, 0);
    _content->setSpacing(16);
    column->addWidget(content, 1);
    _column->addWidget(_body);
}

// Refreshes everything that depends on the list of orders. It needs _content and the search
// controller, so buildOrdersTab must have run before.
void PurchaseOrdersScreen::rebuildOrders()
{
    // The full list is kept beside the filtered one so that the empty table can tell a store
    // without orders from a search or filter that matches none.
    const std::vector<PurchaseOrder> all = _stores.orders.list();
    *_shown =
        ordersShown(all, _search->text(), _filter, [this](const QString &id) { return supplierName(id); });
    const bool wide = _widthClass == 3;
    std::optional<int> selected;
    for (std::size_t index = 0; index < _shown->size(); ++index) {
        if (_selectedId && (*_shown)[index].id == *_selectedId) {
            selected = int(index);
        }
    }
    // With the panel in view, the first row stands in when nothing was chosen or the chosen order
    // is filtered out. _selectedId is left untouched, so the earlier choice comes back once the
    // filter admits it again.
    if (!selected && wide && !_shown->empty()) {
        selected = 0;
    }
    // These columns must match the cells of buildOrderRow in number and order: three for class 0,
    // four for classes 1 and 2, five for class 3.
    QList<LDataColumn> columns{{.label = QStringLiteral("Pedido")}};
    if (_widthClass >= 1) {
        columns.append({.label = QStringLiteral("Proveedor")});
    }
    columns.append({.label = QStringLiteral("Total"), .width = 130, .flex = 0, .alignEnd = true});
    columns.append({.label = QStringLiteral("Estado"), .width = 150, .flex = 0});
    if (wide) {
        columns.append({.label = QStringLiteral("Entrega"), .width = 90, .flex = 0});
    }
    QStringList rowKeys;
    for (const PurchaseOrder &order : *_shown) {
        rowKeys.append(QStringLiteral("order-") + order.number);
    }
    // The tap handler shares the vector instead of copying it. Each refresh refills that same
    // vector and gives the table a new spec in the same pass, so a row number keeps pointing at
    // the order drawn there.
    const auto shown = _shown;
    LDataTableSpec spec{.columns = columns,
                        .rowCount = int(_shown->size()),
                        .buildRow = [this](int row) { return buildOrderRow(row); },
                        .emptyText = all.empty()
                                         ? QStringLiteral("Sin pedidos todavía. Arma uno desde Por pedir.")
                                         : QStringLiteral("Sin pedidos con ese filtro."),
                        .onRowTap = [this, shown](int row) { select(shown->at(std::size_t(row)).id); },
                        .selectedRow = selected,
                        .rowKeys = rowKeys};
    // The table is kept between refreshes and only receives a new spec. When it is created, index
    // 0 puts it to the left of the panel.
    if (!_table) {
        _table = new LDataTable(std::move(spec));
        _table->setObjectName(QStringLiteral("tabla-ordenes"));
        _content->insertWidget(0, _table, 1);
    } else {
        _table->setSpec(std::move(spec));
    }
    // The detail is not updated in place: it is built anew from the order just read, so it cannot
    // show an older state than the table.
    dropOrderWidget(_panel);
    _panel = nullptr;
    if (wide && selected) {
        auto *scroll = new LScrollArea;
        scroll->setObjectName(QStringLiteral("orden-panel"));
        scroll->setFixedWidth(ordersPanelWidth);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The panel is part of the page and passes an empty close callback; the sheet passes one
        // that closes it.
        scroll->setWidget(buildDetail(_shown->at(std::size_t(*selected)), {}));
        _panel = scroll;
        _content->addWidget(_panel);
    }
    rebuildSheet();
}

QList<QWidget *> PurchaseOrdersScreen::buildOrderRow(int row) const
{
    const PurchaseOrder &order = _shown->at(std::size_t(row));
    auto *first = new QWidget;
    auto *lines = new QVBoxLayout(first);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addWidget(orderLabel(order.number, 14, 700, LPalette::ink));
    // A recommended order is recognised by its note being exactly the fixed phrase, and the phrase
    // then takes the place of the date.
    const bool recommended = order.note == recommendedOrderNote();
    // The moment is turned into local time before its day is taken. At six hours behind UTC, a
    // change stored as 02:00 on 6 March happened at 20:00 on the 5th and reads "5 mar.".
    lines->addWidget(recommended
                         ? orderLabel(recommendedOrderNote(), 12, 700, LPalette::accent)
                         : orderLabel(shortOrderDate(order.updatedAt.toDateTime().toLocalTime().date()), 12,
                                      400, LPalette::muted));
    QList<QWidget *> cells{first};
    if (_widthClass >= 1) {
        cells.append(LDataTable::cellText(supplierName(order.supplierId)));
    }
    cells.append(LDataTable::cellText(formatMoney(order.total(), _stores.currencies), true));
    cells.append(orderStatusTag(order));
    if (_widthClass == 3) {
        cells.append(
            LDataTable::cellText(order.expectedOn ? shortOrderDate(*order.expectedOn) : QStringLiteral("—")));
    }
    return cells;
}

void PurchaseOrdersScreen::select(const QString &orderId)
{
    _selectedId = orderId;
    // Without a panel the detail needs the sheet. It is opened, or pointed at the new order,
    // before rebuildOrders, whose last step fills it.
    if (_widthClass != 3) {
        openSheet(orderId);
    }
    // Stays last because a row tap passes a reference to an id inside *_shown, and this call
    // replaces the contents of that vector. orderId must not be read after it.
    rebuildOrders();
}

// Builds the detail that the panel and the sheet share. The actions capture their own copy of the
// order, since the reference may point into _shown, which a later refresh overwrites.
QWidget *PurchaseOrdersScreen::buildDetail(const PurchaseOrder &order, std::function<void()> onClose)
{
    return buildOrderDetail(
        OrderDetailSpec{.order = order,
                        .supplierName = supplierName(order.supplierId),
                        .currencies = _stores.currencies,
                        .onClose = std::move(onClose),
                        .onSend = [this, order] { send(order); },
                        .onReceive =
                            [this, order] {
                                // Closed first, so that the sheet does not stay open over the
                                // reception page.
                                if (_sheet) {
                                    _sheet->close();
                                }
                                receive(order);
                            },
                        .export_ = _inputs.files != nullptr ? std::optional<OrderExport>(OrderExport{
                                       .files = *_inputs.files,
                                       .clock = _stores.clock,
                                       .branding = _inputs.branding ? _inputs.branding() : ExportBranding{}})
                                                            : std::nullopt,
                        .onCancel = [this, order] { cancel(order); }});
}

// Opens the sheet with an empty body that rebuildSheet fills. One sheet serves every order: while
// it is open, changing _sheetOrderId is enough to show another.
void PurchaseOrdersScreen::openSheet(const QString &orderId)
{
    _sheetOrderId = orderId;
    if (_sheet) {
        return;
    }
    QString number;
    for (const PurchaseOrder &order : *_shown) {
        if (order.id == orderId) {
            number = order.number;
        }
    }
    QPointer<PurchaseOrdersScreen> self(this);
    _sheet = showSideSheet(
        this,
        [this](LRoute &) -> QWidget * {
            auto *body = new QWidget;
            body->setObjectName(QStringLiteral("orden-hoja"));
            auto *column = new QVBoxLayout(body);
            column->setContentsMargins(20, 20, 20, 20);
            // Held weakly, so once the sheet and its body are destroyed this reads null and
            // rebuildSheet does nothing.
            _sheetBody = body;
            return body;
        },
        QStringLiteral("resumen-") + number,
        [self](const QVariant &) {
            // Closing may be reported after the screen is gone, hence the weak pointer. Clearing
            // the choice means that a window widened later shows the first order in its panel, not
            // the one just closed.
            if (self) {
                self->_selectedId.reset();
            }
        });
}

void PurchaseOrdersScreen::rebuildSheet()
{
    if (!_sheetBody) {
        return;
    }
    QLayout *layout = _sheetBody->layout();
    // takeAt gives up the layout item, and deleting that item does not delete its widget, so the
    // two are dropped separately. The closing stretch has no widget and passes null.
    while (QLayoutItem *item = layout->takeAt(0)) {
        dropOrderWidget(item->widget());
        delete item;
    }
    // Read by id from the store and not from _shown, because the search or the filter can leave
    // the order out of the list while its sheet is open. The listed copy serves only when the
    // store does not find it.
    std::optional<PurchaseOrder> order = _stores.orders.findById(_sheetOrderId);
    if (!order) {
        for (const PurchaseOrder &listed : *_shown) {
            if (listed.id == _sheetOrderId) {
                order = listed;
            }
        }
    }
    if (!order) {
        return;
    }
    // The button's callback holds the sheet weakly, as _sheet does, so a late press on a destroyed
    // sheet has no effect.
    QPointer<LRoute> sheet = _sheet;
    layout->addWidget(buildDetail(*order, [sheet] {
        if (sheet) {
            sheet->close();
        }
    }));
    static_cast<QVBoxLayout *>(layout)->addStretch(1);
}

void PurchaseOrdersScreen::send(const PurchaseOrder &order)
{
    runDetached(sendAsync(order), QStringLiteral("enviar orden"));
}

// Takes the order by value: the coroutine goes on after send has returned, when the caller's
// reference may no longer be valid. Only a true answer redraws the screen.
QCoro::Task<> PurchaseOrdersScreen::sendAsync(PurchaseOrder order)
{
    QPointer<PurchaseOrdersScreen> alive(this);
    OrderSending sending{.suppliers = _stores.suppliers,
                         .orders = _stores.orders,
                         .settings = _stores.settings,
                         .clock = _stores.clock,
                         .emailSender = emailSender(),
                         .launch = _inputs.launch,
                         .files = _inputs.files,
                         .branding = _inputs.branding};
    QCoro::Task<bool> sending_ =
        sendPurchaseOrder(QPointer<QWidget>(this), std::move(sending), std::move(order));
    const bool sent = co_await std::move(sending_);
    if (sent && alive) {
        alive->rebuild();
    }
}

void PurchaseOrdersScreen::cancel(const PurchaseOrder &order)
{
    runDetached(cancelAsync(order), QStringLiteral("cancelar orden"));
}

// Copies the order for the same reason as sendAsync, and touches the store only after the question
// was answered with yes.
QCoro::Task<> PurchaseOrdersScreen::cancelAsync(PurchaseOrder order)
{
    QPointer<PurchaseOrdersScreen> alive(this);
    // Cancelling cannot be undone, so it asks first.
    QCoro::Task<bool> asking = showLConfirmAsync(
        this,
        LConfirmSpec{.title = QStringLiteral("¿Cancelar el pedido ") + order.number + QStringLiteral("?"),
                     .message = QStringLiteral("El pedido queda cancelado y ya no se puede enviar."),
                     .confirmLabel = QStringLiteral("Cancelar pedido"),
                     .cancelLabel = QStringLiteral("Volver"),
                     .cancelKey = QStringLiteral("cancel-order-keep"),
                     .confirmKey = QStringLiteral("cancel-order-confirm"),
                     .key = QStringLiteral("cancel-order-question"),
                     .tone = LTone::red});
    const bool confirmed = co_await std::move(asking);
    // The screen may have been closed while the question stood open. Nothing is awaited after this
    // check, so the rest can use the screen directly.
    if (!confirmed || !alive) {
        co_return;
    }
    try {
        const PurchaseOrder cancelled = _stores.orders.cancel(order);
        rebuild();
        showLToast(this, QStringLiteral("Orden ") + cancelled.number + QStringLiteral(" cancelada"));
    } catch (const std::exception &error) {
        showLToast(this, storeFailureText(error), LTone::red, std::chrono::seconds(8));
    }
}

// Hands the order to the reception page and returns without waiting. When the supplier no longer
// exists or no handler was given, nothing happens. The redraw waits for the callback, which runs
// later and therefore holds the number as a copy and the screen weakly.
void PurchaseOrdersScreen::receive(const PurchaseOrder &order)
{
    const std::optional<Supplier> supplier = _stores.suppliers.findById(order.supplierId);
    if (!supplier || !_inputs.receive) {
        return;
    }
    QPointer<PurchaseOrdersScreen> alive(this);
    const QString number = order.number;
    _inputs.receive(*supplier, order, [alive, number] {
        if (alive) {
            alive->rebuild();
            showLToast(alive, QStringLiteral("Recibido contra ") + number);
        }
    });
}

void PurchaseOrdersScreen::newOrder()
{
    runDetached(newOrderAsync(), QStringLiteral("nuevo pedido"));
}

QCoro::Task<> PurchaseOrdersScreen::newOrderAsync()
{
    QPointer<PurchaseOrdersScreen> alive(this);
    PurchaseOrderRepository &orders = _stores.orders;
    CatalogSqlite &catalog = _stores.catalog;
    SupplierRepository &suppliers = _stores.suppliers;
    // The supplier list is taken once, now, while suggestions, products and last costs are fetched
    // through callbacks when asked for. The callbacks bind the repositories and not the screen.
    NewOrderInputs inputs{
        .suppliers = suppliers.list(),
        .suggestionsFor = [&orders](const QString &supplierId) { return suggestedFrom(orders, supplierId); },
        .product = [&catalog](const QString &productId) { return catalog.findById(productId); },
        .lastCost =
            [&suppliers](const QString &supplierId, const QString &productId) {
                return suppliers.lastCost(supplierId, productId);
            }};
    QCoro::Task<std::optional<NewOrderResult>> asking =
        showNewOrderDialog(this, std::move(inputs), _stores.currencies);
    const std::optional<NewOrderResult> made = co_await std::move(asking);
    if (!made || !alive) {
        co_return;
    }
    try {
        const PurchaseOrder order = orders.create(made->supplierId, made->lines);
        // Redraws under the current search and filter, which may leave the new order out of the
        // table; the toast names its number either way.
        rebuild();
        showLToast(this, QStringLiteral("Orden ") + order.number + QStringLiteral(" creada"));
    } catch (const std::exception &error) {
        showLToast(this, storeFailureText(error), LTone::red, std::chrono::seconds(8));
    }
}
