#include "ui/customers/customers_screen.h"

#include "data/customers/customer_repository.h"
#include "data/customers/customer_service.h"
#include "domain/clock.h"
#include "domain/currency_catalog.h"
#include "session/register.h"
#include "ui/design/l_data_table.h"
#include "ui/design/l_icons.h"
#include "ui/design/l_signal_button.h"
#include "ui/design/l_signal_controls.h"
#include "ui/design/l_signal_field.h"
#include "ui/design/l_signal_module.h"
#include "ui/design/l_text.h"
#include "ui/design/l_text_controller.h"
#include "ui/design/l_text_label.h"
#include "ui/design/l_tokens.h"
#include "ui/theme/money_format.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int phoneWidth = 500;
constexpr int limitFrom = 900;

const QString &peopleIcon()
{
    static const QString icon = QStringLiteral(
        "<path d=\"M16 21v-2a4 4 0 0 0-4-4H6a4 4 0 0 0-4 4v2\"/><circle cx=\"9\" cy=\"7\" r=\"4\"/>"
        "<path d=\"M22 21v-2a4 4 0 0 0-3-3.87\"/><path d=\"M16 3.13a4 4 0 0 1 0 7.75\"/>");
    return icon;
}

struct FilterSegment
{
    CustomerFilter filter;
    const char *name;
    const char *label;
};

constexpr FilterSegment filterSegments[] = {{CustomerFilter::all, "all", "Todos"},
                                            {CustomerFilter::owing, "owing", "Con saldo"},
                                            {CustomerFilter::overdue, "overdue", "Vencidos"},
                                            {CustomerFilter::settled, "settled", "Al día"}};

LTextLabel *line(const QString &value, qreal size, int weight, QRgb colour)
{
    auto *label = new LTextLabel(value, {.size = size, .weight = weight, .colour = QColor::fromRgba(colour)});
    label->setMaxLines(1);
    return label;
}

} // namespace

CustomersListing customersListed(CustomerRepository &ledger, const QString &search, CustomerFilter filter,
                                 Timestamp now)
{
    std::vector<Customer> overdue = ledger.overdue(now.plusSeconds(-overdueAfterSeconds));
    CustomersListing listing;
    for (const Customer &customer : overdue)
        listing.overdueIds.insert(customer.id);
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
        for (RankedCustomer &ranked : ledger.ranking())
            listing.customers.push_back(std::move(ranked.customer));
        break;
    case CustomerFilter::overdue:
        listing.customers = std::move(overdue);
        break;
    case CustomerFilter::settled:
        listing.customers = ledger.settled();
        break;
    }
    return listing;
}

QString customerStatus(const Customer &customer, bool overdue)
{
    if (customer.balance <= 0)
        return QStringLiteral("Al día");
    return overdue ? QStringLiteral("Vencido") : QStringLiteral("Por vencer");
}

CustomersScreen::CustomersScreen(CustomerService &service, const CurrencyCatalog &currencies, const Clock &clock,
                                 QWidget *parent)
    : QWidget(parent)
    , _service(service)
    , _currencies(currencies)
    , _clock(clock)
    , _search(new LTextController({}, this))
    , _listing(std::make_shared<CustomersListing>())
{
    setObjectName(QStringLiteral("clientes"));
    setFocusPolicy(Qt::StrongFocus);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

int CustomersScreen::widthClass() const
{
    const int width = window()->width();
    return width <= phoneWidth ? 0 : width <= limitFrom ? 1 : 2;
}

void CustomersScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setFocus();
}

void CustomersScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (widthClass() != _widthClass)
        rebuild();
}

void CustomersScreen::buildHeader()
{
    const bool narrow = _widthClass == 0;
    auto *field = new SField({.controller = _search,
                              .fieldKey = QStringLiteral("tabla-buscar"),
                              .hint = QStringLiteral("Nombre o teléfono"),
                              .icon = LIcons::search(),
                              .onChanged = [this](const QString &) { rebuild(); }});
    field->setObjectName(QStringLiteral("tabla-buscar"));
    if (!narrow)
        field->setFixedWidth(220);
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
    auto *summary = line(QString(), 14, 600, LPalette::secondaryText);
    summary->setObjectName(QStringLiteral("resumen-te-deben"));
    auto *header = new SHeader({.title = QStringLiteral("Clientes"),
                                .summary = summary,
                                .controls = {field, segments}});
    _content = new QWidget;
    auto *body = new QVBoxLayout(_content);
    body->setContentsMargins(0, 0, 0, 0);
    auto *module = new SModule({.header = header, .body = _content});
    delete _header;
    _header = module;
    _table = nullptr;
    _column->addWidget(module);
}

void CustomersScreen::rebuild()
{
    const int widthClass = this->widthClass();
    if (widthClass != _widthClass || !_header) {
        _widthClass = widthClass;
        buildHeader();
    }
    if (auto *summary = _header->findChild<LTextLabel *>(QStringLiteral("resumen-te-deben")))
        summary->setText(QStringLiteral("Por cobrar ") + formatMoneyCode(_service.repository().debt().total, _currencies));

    const QString search = _search->text().trimmed();
    *_listing = customersListed(_service.repository(), search, _filter, _clock.now());
    QLayout *body = _content->layout();
    const bool nobodyYet = _listing->customers.empty() && search.isEmpty() && _filter == CustomerFilter::all;
    if (nobodyYet) {
        if (!_content->findChild<LEmpty *>()) {
            delete _table;
            _table = nullptr;
            auto *empty = new LEmpty(peopleIcon(), QStringLiteral("Todavía no hay clientes con cuenta"));
            empty->setObjectName(QStringLiteral("clientes-vacio"));
            body->addWidget(empty);
        }
        return;
    }
    delete _content->findChild<LEmpty *>();

    const auto listing = _listing;
    QList<LDataColumn> columns{
        {.label = QStringLiteral("Cliente"),
         .sortKey = [listing](int i) { return QVariant(listing->customers.at(i).name.toLower()); }},
        {.label = QStringLiteral("Saldo"),
         .width = _widthClass == 0 ? 120 : 150,
         .flex = 0,
         .alignEnd = true,
         .sortKey = [listing](int i) { return QVariant(listing->customers.at(i).balance); }}};
    if (_widthClass >= 1)
        columns.append({.label = QStringLiteral("Estado"), .width = 110, .flex = 0});
    if (_widthClass >= 2)
        columns.append({.label = QStringLiteral("Límite"), .width = 130, .flex = 0, .alignEnd = true});
    QStringList rowKeys;
    for (const Customer &customer : listing->customers)
        rowKeys.append(QStringLiteral("cliente-") + customer.id);
    const QString emptyText = search.isEmpty()
                                  ? QStringLiteral("Ningún cliente en este filtro.")
                                  : QStringLiteral("Ningún cliente coincide con «") + search + QStringLiteral("».");
    LDataTableSpec spec{.columns = columns,
                        .rowCount = int(listing->customers.size()),
                        .buildRow = [this](int row) { return buildRow(row); },
                        .emptyText = emptyText,
                        .rowKeys = rowKeys};
    if (!_table) {
        _table = new LDataTable(std::move(spec));
        _table->setObjectName(QStringLiteral("tabla-clientes"));
        body->addWidget(_table);
    } else {
        _table->setSpec(std::move(spec));
    }
}

QList<QWidget *> CustomersScreen::buildRow(int index) const
{
    const Customer &customer = _listing->customers.at(std::size_t(index));
    QString below;
    if (customer.balance < 1)
        below = QStringLiteral("Sin saldo");
    else
        below = customer.phone.value_or(QString()).isEmpty() ? QStringLiteral("Con saldo") : *customer.phone;
    auto *who = new QWidget;
    auto *lines = new QVBoxLayout(who);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    lines->addWidget(line(customer.name, 14, 600, LPalette::ink));
    lines->addWidget(line(below, 12, 400, LPalette::muted));
    LTextLabel *balance = LDataTable::cellText(formatMoney(customer.balance, _currencies), true);
    QList<QWidget *> cells{who, balance};
    if (_widthClass >= 1) {
        const bool overdue = _listing->overdueIds.contains(customer.id);
        const STagTone tone =
            customer.balance <= 0 ? STagTone::green : overdue ? STagTone::red : STagTone::amber;
        cells.append(new STag(customerStatus(customer, overdue), tone));
    }
    if (_widthClass >= 2)
        cells.append(LDataTable::cellText(formatMoney(customer.creditLimit, _currencies), true));
    return cells;
}

CustomersModuleScreen::CustomersModuleScreen(Register &reg, QWidget *parent)
    : QWidget(parent)
    , _screen(new CustomersScreen(customerServiceFor(reg), reg.currencyCatalog(), reg.clock()))
{
    setObjectName(QStringLiteral("modulo-clientes"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_screen);
}

QWidget *customersModulePage(QWidget *, Register &reg)
{
    return new CustomersModuleScreen(reg);
}
