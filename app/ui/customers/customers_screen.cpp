/*
 * Shows the customer list with search and filters, and one customer's detail beside it or in a
 * side sheet. Searching, filtering, viewing, crossing a width limit and a saved edit or payment
 * all lead to rebuild(), which reads the list again and refreshes table and detail. _listing is
 * one shared object overwritten in place, so the export and the table's callbacks see the newest
 * rows. _viewedId holds the customer picked and _widthClass decides where the detail goes. Forms
 * and payments run as detached coroutines that check the screen still exists before touching it
 * again.
 */
#include "ui/customers/customers_screen.h"

#include "data/customers/customer_repository.h"
#include "data/customers/customer_service.h"
#include "domain/base/clock.h"
#include "domain/base/user_error.h"
#include "domain/cash/currency_catalog.h"
#include "l10n/money_format.h"
#include "services/detached_task.h"
#include "ui/access/permission_gate.h"
#include "ui/customers/customer_detail.h"
#include "ui/customers/customer_form.h"
#include "ui/customers/customers_export.h"
#include "ui/design/buttons/export_menu_button.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/frames/l_scroll_area.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/overlay/l_toast.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_controls.h"
#include "ui/design/signal/l_signal_field.h"
#include "ui/design/signal/l_signal_module.h"
#include "ui/design/signal/l_signal_tools.h"
#include "ui/design/table/l_data_table.h"
#include "ui/design/tokens/l_focus_keep.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Up to this window width, included, the header narrows and the table keeps only two columns.
constexpr int phoneWidth = 500;
// Above this the table has room for the credit limit column.
constexpr int limitFrom = 900;
// Wider than this, the detail stands beside the list; otherwise it opens in a side sheet.
constexpr int customerPanelFrom = 1100;
constexpr int customerPanelWidth = 440;

// Later, not at once: the detail being replaced may be the one whose button is running.
void dropCustomerDetail(QWidget *detail)
{
    if (detail) {
        // Hidden and unparented first, so the old detail leaves the view now and is not destroyed
        // along with the container that held it.
        detail->hide();
        detail->setParent(nullptr);
        detail->deleteLater();
    }
}

void clearCustomerSheet(QLayout *layout)
{
    // takeAt() hands the item over, so it is deleted here, while its widget is only scheduled for
    // deletion. Taking index 0 until nothing comes back empties the layout.
    while (QLayoutItem *item = layout->takeAt(0)) {
        dropCustomerDetail(item->widget());
        delete item;
    }
}

const QString &peopleIcon()
{
    static const QString icon = QStringLiteral(
        "<path d=\"M16 21v-2a4 4 0 0 0-4-4H6a4 4 0 0 0-4 4v2\"/><circle cx=\"9\" cy=\"7\" r=\"4\"/>"
        "<path d=\"M22 21v-2a4 4 0 0 0-3-3.87\"/><path d=\"M16 3.13a4 4 0 0 1 0 7.75\"/>");
    return icon;
}

// One option of the filter control: name ends its key, as in "filtro-owing", and label is the text
// shown.
struct FilterSegment
{
    CustomerFilter filter;
    const char *name;
    const char *label;
};

// The order here is the order of the options. The enum value passes through the control as an int
// and is cast back when the choice changes.
constexpr FilterSegment filterSegments[] = {{CustomerFilter::all, "all", "Todos"},
                                            {CustomerFilter::owing, "owing", "Con saldo"},
                                            {CustomerFilter::overdue, "overdue", "Vencidos"},
                                            {CustomerFilter::settled, "settled", "Al día"}};

// Limited to one line so that a long name cannot make its table row taller. The label has no
// parent until a layout takes it.
LTextLabel *line(const QString &value, qreal size, int weight, QRgb colour)
{
    auto *label = new LTextLabel(value, {.size = size, .weight = weight, .colour = QColor::fromRgba(colour)});
    label->setMaxLines(1);
    return label;
}

} // namespace

// The overdue customers are read whatever the filter, because their ids decide the state tag in
// every listing. A search replaces the filter: with "ana" typed and "Vencidos" chosen, the result
// is up to 200 matches, overdue or not. Only with an empty search does the filter pick the query.
CustomersListing customersListed(CustomerRepository &ledger, const QString &search, CustomerFilter filter,
                                 Timestamp now)
{
    std::vector<Customer> overdue = ledger.overdue(now.plusSeconds(-overdueAfterSeconds));
    CustomersListing listing;
    for (const Customer &customer : overdue) {
        listing.overdueIds.insert(customer.id);
    }
    const QString query = search.trimmed();
    if (!query.isEmpty()) {
        listing.customers = ledger.list(200, query);
        return listing;
    }
    switch (filter) {
    case CustomerFilter::all:
        listing.customers = ledger.list(200);
        break;
    case CustomerFilter::owing:
        // Keeps the order of the ranking and moves each customer out of its entry.
        for (RankedCustomer &ranked : ledger.ranking()) {
            listing.customers.push_back(std::move(ranked.customer));
        }
        break;
    case CustomerFilter::overdue:
        // The ids were copied above, so the vector can be moved from here.
        listing.customers = std::move(overdue);
        break;
    case CustomerFilter::settled:
        listing.customers = ledger.settled();
        break;
    }
    return listing;
}

// The balance is tested before the flag: -500 or 0 is "Al día" even when overdue is true, while
// 500 is "Vencido" or "Por vencer" depending on it.
QString customerStatus(const Customer &customer, bool overdue)
{
    if (customer.balance <= 0) {
        return QStringLiteral("Al día");
    }
    return overdue ? QStringLiteral("Vencido") : QStringLiteral("Por vencer");
}

CustomersScreen::CustomersScreen(CustomerService &service, const CurrencyCatalog &currencies,
                                 const Clock &clock, CustomersScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
    , _service(service)
    , _currencies(currencies)
    , _clock(clock)
    , _search(new LTextController({}, this))
    , _listing(std::make_shared<CustomersListing>())
    , _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("clientes"));
    lHoldKeysOffTheTabChain(this);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    // Made before the first rebuild(), since buildHeader() offers the export only when _export
    // exists. The button stays hidden and is driven through choose(). Its callback reads the
    // listing, filter and search when it runs, so the document follows what the screen holds then.
    if (canExport()) {
        _export = new ExportMenuButton(
            _inputs.exportBranding(),
            [this] { return customersExportDocument(_listing->customers, _filter, _search->text()); },
            {ExportFormat::xlsx, ExportFormat::pdf}, *_inputs.files, _clock, this);
        _export->hide();
    }
    rebuild();
}

// Both parts are needed because the export buttons dereference files and call exportBranding.
bool CustomersScreen::canExport() const
{
    return _inputs.files != nullptr && _inputs.exportBranding;
}

// Requires canExport(), as files is dereferenced. The callback captures the repository and the
// currencies by reference and the id by value, and nothing of the screen, so those two must
// outlive the button.
QWidget *CustomersScreen::statementExport(const QString &customerId) const
{
    CustomerRepository &ledger = _service.repository();
    const CurrencyCatalog &currencies = _currencies;
    // Read when the file is made, so it holds every movement up to then.
    auto *button = new ExportMenuButton(
        _inputs.exportBranding(),
        [&ledger, &currencies, customerId] {
            std::optional<CustomerStatement> statement = ledger.statement(customerId);
            // The customer can disappear between building the button and using it.
            if (!statement) {
                throw UserError(QStringLiteral("Este cliente ya no está en la caja."));
            }
            return statementExportDocument(*statement, currencies);
        },
        {ExportFormat::xlsx, ExportFormat::pdf}, *_inputs.files, _clock);
    button->setObjectName(QStringLiteral("statement-export"));
    return button;
}

// Measures the window rather than this widget. The limits are inclusive: 500 gives 0, 501 to 900
// give 1, 901 to 1100 give 2 and 1101 gives 3.
int CustomersScreen::widthClass() const
{
    const int width = window()->width();
    return width <= phoneWidth ? 0 : width <= limitFrom ? 1 : width <= customerPanelFrom ? 2 : 3;
}

void CustomersScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Without the focus, Escape would not reach keyPressEvent() until the user clicked something
    // in the page.
    setFocus();
}

void CustomersScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only crossing a limit rebuilds. A rebuild queries the repository and, for a new class,
    // replaces the whole header, which is too much for every step of a resize.
    if (widthClass() != _widthClass) {
        rebuild();
    }
}

// Replaces the whole module, body included, and leaves the body empty for rebuild() to fill. The
// typed search and the chosen filter survive because _search and _filter belong to the screen, not
// to the controls made here.
void CustomersScreen::buildHeader()
{
    const bool narrow = _widthClass == 0;
    // Each change of the text rebuilds the list, but the header is kept while the width class
    // stays the same, so the field is not replaced under the user's typing.
    auto *field = new SField({.controller = _search,
                              .fieldKey = QStringLiteral("tabla-buscar"),
                              .hint = QStringLiteral("Nombre o teléfono"),
                              .icon = LIcons::search(),
                              .onChanged = [this](const QString &) { rebuild(); }});
    field->setObjectName(QStringLiteral("tabla-buscar"));
    if (!narrow) {
        field->setFixedWidth(220);
    }
    QList<SSegOption> options;
    for (const FilterSegment &segment : filterSegments) {
        options.append({.value = int(segment.filter),
                        .label = QString::fromUtf8(segment.label),
                        .key = QStringLiteral("filtro-") + QLatin1String(segment.name)});
    }
    auto *segments = new SSeg(options, int(_filter), [this](const QVariant &value) {
        _filter = CustomerFilter(value.toInt());
        rebuild();
    });
    segments->setObjectName(QStringLiteral("filtro-clientes"));
    // When narrow the button shows only its icon, and the tooltip still names it.
    auto *add = new SBtn(
        {.key = QStringLiteral("new-customer"),
         .label = narrow ? std::nullopt : std::optional(QStringLiteral("Nuevo cliente")),
         .icon = customerPlusIcon(),
         .onPressed = [this] { runDetached(editCustomer(std::nullopt), QStringLiteral("nuevo cliente")); },
         .tone = SBtnTone::primary,
         .tooltip = QStringLiteral("Nuevo cliente")});
    // Left empty here; rebuild() finds the label by its object name and writes the amount.
    auto *summary = line(QString(), 14, 600, LPalette::secondaryText);
    summary->setObjectName(QStringLiteral("resumen-te-deben"));
    QList<QWidget *> actions{add};
    QList<STool> tools = SModuleTools::of(this, QStringLiteral("customers"));
    // Null when canExport() was false in the constructor, and then the tools have no export entry.
    if (_export != nullptr) {
        tools.append(STool{
            .id = QStringLiteral("customers-export"), .label = QStringLiteral("Exportar"), .action = [this] {
                runDetached(_export->choose(this), QStringLiteral("exportar clientes"));
            }});
    }
    if (!tools.isEmpty()) {
        actions.append(
            new SToolsButton(SToolsButtonSpec{.tools = tools, .name = QStringLiteral("customers")}));
    }
    auto *header = new SHeader({.title = QStringLiteral("Clientes"),
                                .summary = summary,
                                .controls = {field, segments},
                                .actions = actions});
    _content = new QWidget;
    auto *body = new QHBoxLayout(_content);
    body->setContentsMargins(0, 0, 0, 0);
    auto *module = new SModule({.header = header, .body = _content});
    // On the first call this deletes null, which does nothing. The old table and panel belong to
    // the old body, so their pointers are cleared below; otherwise rebuild() would hand a new spec
    // to a table that is gone.
    delete _header;
    _header = module;
    _table = nullptr;
    _panel = nullptr;
    _column->addWidget(module);
}

// The order of the steps matters. The header comes first because it creates the summary label and
// _content. The listing is refreshed next, before columns, row keys and selection are taken from
// it. The detail comes last because shownCustomer() searches the new listing and the panel is
// shown only when there is a table.
void CustomersScreen::rebuild()
{
    const int widthClass = this->widthClass();
    if (widthClass != _widthClass || !_header) {
        _widthClass = widthClass;
        buildHeader();
    }
    // The total comes from the repository and not from the listed rows, so a search or filter does
    // not change it.
    if (auto *summary = _header->findChild<LTextLabel *>(QStringLiteral("resumen-te-deben"))) {
        summary->setText(QStringLiteral("Por cobrar ")
                         + formatMoneyCode(_service.repository().debt().total, _currencies));
    }

    // The listing below is assigned through the pointer, not replaced, so callbacks that already
    // share it see the new rows.
    const QString search = _search->text().trimmed();
    *_listing = customersListed(_service.repository(), search, _filter, _clock.now());
    QLayout *body = _content->layout();
    // An empty list is not enough for the invitation: a search or filter without matches keeps the
    // table, which shows its own empty text.
    const bool nobodyYet = _listing->customers.empty() && search.isEmpty() && _filter == CustomerFilter::all;
    if (nobodyYet) {
        if (!_content->findChild<LEmpty *>()) {
            // Table and panel make way for the invitation. With both pointers null, a later
            // rebuild that finds customers creates them again.
            delete _table;
            _table = nullptr;
            delete _panel;
            _panel = nullptr;
            auto *invite = new QWidget;
            invite->setObjectName(QStringLiteral("clientes-invitacion"));
            auto *column = new QVBoxLayout(invite);
            auto *empty = new LEmpty(peopleIcon(), QStringLiteral("Todavía no hay clientes con cuenta"));
            empty->setObjectName(QStringLiteral("clientes-vacio"));
            column->addWidget(empty);
            column->addWidget(
                new SBtn(
                    {.key = QStringLiteral("dar-de-alta"),
                     .label = QStringLiteral("Dar de alta un cliente"),
                     .icon = customerPlusIcon(),
                     .onPressed =
                         [this] { runDetached(editCustomer(std::nullopt), QStringLiteral("nuevo cliente")); },
                     .tone = SBtnTone::primary}),
                0, Qt::AlignHCenter);
            column->addStretch(1);
            body->addWidget(invite);
        }
        // Still needed without a table, because an open sheet has to be refreshed too.
        rebuildDetail();
        return;
    }
    // Finds nothing when there was no invitation, and deleting null does nothing.
    delete _content->findChild<QWidget *>(QStringLiteral("clientes-invitacion"));

    // The callbacks below copy this shared pointer, which keeps the listing alive for as long as
    // they exist.
    const auto listing = _listing;
    // Names are compared in lower case, so "ana" and "Ana" sort together, and balances by their
    // number rather than their formatted text.
    QList<LDataColumn> columns{
        {.label = QStringLiteral("Cliente"),
         .sortKey = [listing](int i) { return QVariant(listing->customers.at(i).name.toLower()); }},
        {.label = QStringLiteral("Saldo"),
         .width = _widthClass == 0 ? 120 : 150,
         .flex = 0,
         .alignEnd = true,
         .sortKey = [listing](int i) { return QVariant(listing->customers.at(i).balance); }}};
    // buildRow() repeats these width tests, and the two must agree: class 0 has 2 columns, class 1
    // has 3, classes 2 and 3 have 4.
    if (_widthClass >= 1) {
        columns.append({.label = QStringLiteral("Estado"), .width = 110, .flex = 0});
    }
    if (_widthClass >= 2) {
        columns.append({.label = QStringLiteral("Límite"), .width = 130, .flex = 0, .alignEnd = true});
    }
    // Keys come from the id and not the position, so a customer keeps its key when the order
    // changes.
    QStringList rowKeys;
    for (const Customer &customer : listing->customers) {
        rowKeys.append(QStringLiteral("cliente-") + customer.id);
    }
    const QString emptyText =
        search.isEmpty() ? QStringLiteral("Ningún cliente en este filtro.")
                         : QStringLiteral("Ningún cliente coincide con «") + search + QStringLiteral("».");
    std::optional<int> selected;
    // Only the wide layout marks a row. With nobody picked that is the first one, as
    // shownCustomer() falls back to it; a viewed customer outside the listing leaves no row
    // marked.
    if (const std::optional<Customer> shown = _widthClass == 3 ? shownCustomer() : std::nullopt) {
        for (std::size_t index = 0; index < listing->customers.size(); ++index) {
            if (listing->customers[index].id == shown->id) {
                selected = int(index);
            }
        }
    }
    LDataTableSpec spec{
        .columns = columns,
        .rowCount = int(listing->customers.size()),
        .buildRow = [this](int row) { return buildRow(row); },
        .emptyText = emptyText,
        .onRowTap = [this, listing](int row) { view(listing->customers.at(std::size_t(row)).id); },
        .selectedRow = selected,
        .rowKeys = rowKeys};
    // An existing table only receives the new spec. A new one goes in at index 0, before the
    // panel, and its stretch of 1 gives it the width the panel leaves.
    if (!_table) {
        _table = new LDataTable(std::move(spec));
        _table->setObjectName(QStringLiteral("tabla-clientes"));
        static_cast<QBoxLayout *>(body)->insertWidget(0, _table, 1);
    } else {
        _table->setSpec(std::move(spec));
    }
    rebuildDetail();
}

// openSheet() only makes an empty body, so the rebuild() after it is what puts the detail in. If a
// sheet is already open, its content is swapped for the new customer.
void CustomersScreen::view(const QString &customerId)
{
    _viewedId = customerId;
    if (_widthClass != 3 && !_sheet) {
        openSheet();
    }
    rebuild();
}

void CustomersScreen::keyPressEvent(QKeyEvent *event)
{
    // Stops viewing the customer; in the wide layout the panel then falls back to the first one
    // listed. With nobody viewed, Escape goes on to the base class.
    if (event->key() == Qt::Key_Escape && _viewedId) {
        _viewedId.reset();
        rebuild();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Searches the fresh listing first and then the repository, so a viewed customer stays on show
// when the search or filter leaves them out. If nobody is viewed, or the id is no longer found,
// the wide layout takes the first row and the narrower ones show nobody.
std::optional<Customer> CustomersScreen::shownCustomer()
{
    if (_viewedId) {
        for (const Customer &customer : _listing->customers) {
            if (customer.id == *_viewedId) {
                return customer;
            }
        }
        if (std::optional<Customer> read = _service.repository().findById(*_viewedId)) {
            return read;
        }
    }
    if (_widthClass == 3 && !_listing->customers.empty()) {
        return _listing->customers.front();
    }
    return std::nullopt;
}

void CustomersScreen::rebuildDetail()
{
    const bool wide = _widthClass == 3;
    if (wide && _sheet) {
        // Grown wide: the panel takes over from the sheet and keeps the customer.
        LRoute *route = _sheet;
        // Cleared before close(), because the sheet's closing callback does nothing when _sheet is
        // null. Otherwise it would reset _viewedId and the panel would lose the customer.
        _sheet = nullptr;
        route->close();
    }
    const std::optional<Customer> customer = shownCustomer();
    // The panel needs all three: room, a customer and a table to stand beside.
    if (!wide || !customer || !_table) {
        delete _panel;
        _panel = nullptr;
    } else {
        if (!_panel) {
            auto *scroll = new LScrollArea;
            scroll->setObjectName(QStringLiteral("cliente-panel"));
            scroll->setFixedWidth(customerPanelWidth);
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            _panel = scroll;
            _content->layout()->addWidget(_panel);
        }
        auto *scroll = static_cast<QScrollArea *>(_panel);
        // setWidget() alone would delete the previous detail at once, perhaps while one of its
        // buttons is still running. Taking it out first lets its deletion wait.
        dropCustomerDetail(scroll->takeWidget());
        scroll->setWidget(buildDetail(*customer, false));
    }
    if (_sheetBody) {
        // Cleared even when there is no customer, so that the sheet does not go on showing the
        // previous one.
        clearCustomerSheet(_sheetBody->layout());
        if (customer) {
            _sheetBody->layout()->addWidget(buildDetail(*customer, true));
        }
    }
}

// The callbacks hold their own copy of the customer, since the listing it may have come from is
// overwritten by the next rebuild. Those that have to wait for a dialog start a detached task,
// because a button's handler cannot wait.
QWidget *CustomersScreen::buildDetail(const Customer &customer, bool inSheet)
{
    CustomerRepository &ledger = _service.repository();
    const std::optional<CustomerStatement> statement = ledger.statement(customer.id);
    CustomerDetailActions actions;
    actions.edit = [this, customer] {
        runDetached(editCustomer(customer), QStringLiteral("editar cliente"));
    };
    actions.pay = [this, customer](std::optional<QString> saleEventId, bool settle) {
        runDetached(takePayment(customer, std::move(saleEventId), settle), QStringLiteral("abono"));
    };
    actions.remind = [this, customer] { remind(customer); };
    actions.openSale = [this](std::optional<QString> saleEventId, QString receiptNumber) {
        runDetached(openSale(std::move(saleEventId), std::move(receiptNumber)),
                    QStringLiteral("abrir ticket"));
    };
    // Left unset otherwise, which keeps statementExport() from running without its collaborators.
    if (canExport()) {
        actions.statementExport = [this, id = customer.id] { return statementExport(id); };
    }
    // Only the sheet can be closed; the panel stays for as long as the layout is wide.
    if (inSheet) {
        actions.close = [this] {
            if (_sheet) {
                _sheet->close();
            }
        };
    }
    // When no statement is found, the detail gets an empty list of movements.
    return new CustomerDetail(customer, ledger.creditTickets(customer.id),
                              statement ? statement->movements : std::vector<CustomerMovement>(), _currencies,
                              std::move(actions));
}

void CustomersScreen::openSheet()
{
    // The builder and the closing callback may run when the screen is already gone, so they hold a
    // guarded pointer and test it.
    QPointer<CustomersScreen> self{this};
    SSideSheetBuilder builder = [self](LRoute &) -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("ficha-cliente-cuerpo"));
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        if (self) {
            self->_sheetBody = body;
        }
        auto *scroll = new LScrollArea;
        scroll->setWidget(body);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return scroll;
    };
    _sheet = showSideSheet(this, builder, QStringLiteral("ficha-cliente"), [self](const QVariant &) {
        // Closing the sheet stops viewing the customer.
        if (!self || !self->_sheet) {
            return;
        }
        self->_viewedId.reset();
        self->rebuild();
    });
}

// Serves both cases: no customer opens the form for a new one. The permission is asked before the
// form appears. The screen may be destroyed during either wait, so alive is tested after each
// before any member is used. A cancelled form returns none and the list is not read again.
QCoro::Task<> CustomersScreen::editCustomer(std::optional<Customer> customer)
{
    QPointer<CustomersScreen> alive{this};
    QCoro::Task<bool> asking = requirePermission(QPointer<QWidget>(this), CashierPermission::sellOnCredit);
    const bool allowed = co_await std::move(asking);
    if (!allowed || !alive) {
        co_return;
    }
    QCoro::Task<std::optional<Customer>> form = showCustomerForm(this, _service, std::move(customer));
    const std::optional<Customer> saved = co_await std::move(form);
    if (saved && alive) {
        rebuild();
    }
}

// The arguments are taken by value because the coroutine may still be waiting after the detail
// whose button started it has been replaced.
QCoro::Task<> CustomersScreen::takePayment(Customer customer, std::optional<QString> saleEventId, bool settle)
{
    if (!_inputs.takePayment) {
        co_return;
    }
    QPointer<CustomersScreen> alive{this};
    try {
        QCoro::Task<std::optional<Customer>> paying =
            _inputs.takePayment(this, std::move(customer), std::move(saleEventId), settle);
        const std::optional<Customer> paid = co_await std::move(paying);
        if (paid && alive) {
            rebuild();
        }
    } catch (const std::exception &error) {
        // Nothing recorded stays half done: the payment is one unit. The screen keeps its figures.
        if (alive) {
            // A UserError brings its own text for the user; any other exception gets the general
            // message, without its technical detail.
            const auto *user = dynamic_cast<const UserError *>(&error);
            showLToast(this,
                       user ? user->userMessage()
                            : QStringLiteral("No se pudo registrar el abono; el saldo quedó como estaba."),
                       LTone::red);
        }
    }
}

QCoro::Task<> CustomersScreen::openSale(std::optional<QString> saleEventId, QString receiptNumber)
{
    if (!_inputs.openSale) {
        co_return;
    }
    // Nothing of the screen is used after this wait, so no check that it still exists is needed.
    QCoro::Task<> opening = _inputs.openSale(this, std::move(saleEventId), std::move(receiptNumber));
    co_await std::move(opening);
}

void CustomersScreen::remind(const Customer &customer)
{
    // No link ends here with an amber notice, before any attempt to launch.
    const std::optional<QUrl> link = paymentReminderLink(_inputs.clickToChatAddress, customer, _currencies);
    if (!link) {
        showLToast(this, QStringLiteral("Este cliente no tiene teléfono: agrégalo en su ficha."),
                   LTone::amber);
        return;
    }
    bool opened = false;
    try {
        // With no launcher set, the && stops before the call and the result is the same as a
        // failed launch.
        opened = _inputs.launch && _inputs.launch(*link);
    } catch (const std::exception &) {
        // A launcher that fails is a launcher that did not open: the toast below says so.
        opened = false;
    }
    if (opened) {
        showLToast(this, QStringLiteral("Recordatorio listo para ") + customer.name, LTone::green);
    } else {
        showLToast(this, QStringLiteral("No se pudo abrir WhatsApp en este equipo."), LTone::red);
    }
}

QList<QWidget *> CustomersScreen::buildRow(int index) const
{
    const Customer &customer = _listing->customers.at(std::size_t(index));
    QString below;
    // The line under the name is "Sin saldo" when nothing is owed; otherwise it is the phone, or
    // "Con saldo" when there is none.
    if (customer.balance < 1) {
        below = QStringLiteral("Sin saldo");
    } else {
        below = customer.phone.value_or(QString()).isEmpty() ? QStringLiteral("Con saldo") : *customer.phone;
    }
    auto *who = new QWidget;
    auto *lines = new QVBoxLayout(who);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addWidget(line(customer.name, 14, 600, LPalette::ink));
    lines->addWidget(line(below, 12, 400, LPalette::muted));
    LTextLabel *balance = LDataTable::cellText(formatMoney(customer.balance, _currencies), true);
    // Cells must follow the order of the columns declared in rebuild().
    QList<QWidget *> cells{who, balance};
    if (_widthClass >= 1) {
        const bool overdue = _listing->overdueIds.contains(customer.id);
        // Tests in the same order as customerStatus(), so colour and text agree: a balance of 0 is
        // green, 500 overdue is red and 500 not yet overdue is amber.
        const STagTone tone = customer.balance <= 0 ? STagTone::green
                              : overdue             ? STagTone::red
                                                    : STagTone::amber;
        cells.append(new STag(customerStatus(customer, overdue), tone));
    }
    if (_widthClass >= 2) {
        cells.append(LDataTable::cellText(formatMoney(customer.creditLimit, _currencies), true));
    }
    return cells;
}

// The inner screen is created without a parent; adding it to the column makes this widget its
// owner, so both are destroyed together.
CustomersModuleScreen::CustomersModuleScreen(CustomerService &service, const CurrencyCatalog &currencies,
                                             const Clock &clock, CustomersScreenInputs inputs,
                                             QWidget *parent)
    : QWidget(parent)
    , _screen(new CustomersScreen(service, currencies, clock, std::move(inputs)))
{
    setObjectName(QStringLiteral("modulo-clientes"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_screen);
}
