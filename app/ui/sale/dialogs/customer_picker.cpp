/*
 * Lets the cashier search for a customer, pick one, remove the current one or add a new one.
 * Typing hands the text to the picker's logic and rebuilds the rows from its results; Enter asks
 * the same logic whether to choose or to add. Picking, removing and a finished addition all go
 * through choose(), which closes the route with a CustomerChoice that show() returns. That leaves
 * two kinds of empty answer: no choice at all means dismissed, while a choice without a customer
 * means the ticket should have none.
 */
#include "ui/sale/dialogs/customer_picker.h"

#include "l10n/money_format.h"
#include "services/detached_task.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/fields/l_money_field.h"
#include "ui/design/fields/l_text_controller.h"
#include "ui/design/overlay/l_dialog.h"
#include "ui/design/overlay/l_overlay.h"
#include "ui/design/table/l_row.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text.h"
#include "ui/design/tokens/l_text_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr QRgb overLimitRed = 0xFFA82626;
constexpr QRgb owingAmber = 0xFF8F5B00;
constexpr QRgb currentRowBlue = 0xFFEAF2FF;

// Takes the first letter of up to two words: "ana maría lópez" gives "AM", and one word gives one
// letter. Skipping empty parts makes front() valid even with doubled spaces, and an empty name
// gives empty initials.
QString initialsOf(const QString &name)
{
    QString initials;
    for (const QString &word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        initials += word.front().toUpper();
        if (initials.size() == 2) {
            break;
        }
    }
    return initials;
}

QWidget *avatar(const QString &name, QWidget *parent)
{
    auto *label = new LTextLabel(
        initialsOf(name), {.size = 14, .weight = 700, .colour = QColor::fromRgba(LPalette::ink)}, parent);
    label->setFixedSize(38, 38);
    return label;
}

} // namespace

// A customer who is up to date gets just the green pill. Otherwise the caption, the balance and
// the credit limit are stacked, with the caption and balance in red when over the limit and in
// amber for any other standing.
CustomerBalance::CustomerBalance(const Customer &customer, const CurrencyCatalog &currencies, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    const CustomerStanding standing = standingOf(customer);
    if (standing == CustomerStanding::upToDate) {
        layout->addWidget(new LPill(QStringLiteral("Al corriente"), LTone::green), 0, Qt::AlignRight);
        return;
    }
    const QColor colour =
        QColor::fromRgba(standing == CustomerStanding::overLimit ? overLimitRed : owingAmber);
    const QString caption = standing == CustomerStanding::overLimit ? QStringLiteral("Rebasó su límite")
                                                                    : QStringLiteral("Saldo");
    auto *captionLabel = new LTextLabel(caption, {.size = 11, .weight = 700, .colour = colour});
    captionLabel->setObjectName(QStringLiteral("saldo-leyenda"));
    layout->addWidget(captionLabel, 0, Qt::AlignRight);
    layout->addWidget(new LTextLabel(formatMoney(customer.balance, currencies),
                                     {.size = 18, .weight = 700, .colour = colour}),
                      0, Qt::AlignRight);
    layout->addWidget(
        new LTextLabel(QStringLiteral("límite ") + formatMoneyCode(customer.creditLimit, currencies),
                       {.size = 11, .colour = QColor::fromRgba(LPalette::muted)}),
        0, Qt::AlignRight);
}

QCoro::Task<std::optional<CustomerChoice>> CustomerPicker::show(QWidget *context, CustomerPickerInputs inputs)
{
    // The inputs live in this coroutine's frame and are moved into the picker when the builder
    // runs, so the builder is good for one run.
    LDialogBuilder builder = [&inputs](LRoute &route) -> QWidget * {
        auto *picker = new CustomerPicker(std::move(inputs), route);
        return picker->build(&route);
    };
    QCoro::Task<QVariant> shown = showLDialogAsync(context, std::move(builder));
    const QVariant result = co_await std::move(shown);
    // Returning none here means nothing was decided, so the caller should not read it as a request
    // to remove the customer.
    if (!result.isValid() || !result.canConvert<CustomerChoice>()) {
        co_return std::nullopt;
    }
    co_return result.value<CustomerChoice>();
}

// The logic is built from the stored inputs because the parameter has already been moved from.
// Members initialise in the order the class declares them, so _inputs has to be declared before
// _logic.
CustomerPicker::CustomerPicker(CustomerPickerInputs inputs, LRoute &route)
    : QObject(&route)
    , _inputs(std::move(inputs))
    , _logic(_inputs.search, _inputs.currentId)
    , _route(&route)
    , _query(new LTextController({}, this))
{
}

QWidget *CustomerPicker::build(QWidget *parent)
{
    auto *search = new LSearchField({.fieldKey = QStringLiteral("cliente-buscar"),
                                     .controller = _query,
                                     .hint = QStringLiteral("Nombre o teléfono…"),
                                     .onChanged =
                                         [this](const QString &text) {
                                             // The query has to be set before the refresh, which
                                             // draws whatever the logic currently returns.
                                             _logic.setQuery(text);
                                             refresh();
                                         },
                                     .onSubmitted = [this](const QString &) { submit(); },
                                     .autofocus = true},
                                    parent);
    _list = new QWidget(parent);
    _list->setObjectName(QStringLiteral("cliente-lista"));
    _rows = new QVBoxLayout(_list);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    // Fills the list before anything is typed. It needs _list and _rows, so it cannot move above
    // them.
    refresh();

    // When the ticket already has a customer, this place goes to the button that removes them,
    // which closes with an empty choice. Without one, it holds a plain cancel that closes with no
    // choice.
    QWidget *secondary = nullptr;
    if (_logic.hasCurrent()) {
        secondary = new LSecondaryButton({.key = QStringLiteral("cliente-quitar"),
                                          .label = QStringLiteral("Quitar cliente · Venta general"),
                                          .onPressed = [this] { choose(std::nullopt); }});
    } else {
        secondary = new LSecondaryButton({.key = QStringLiteral("cliente-cancelar"),
                                          .label = QStringLiteral("Cancelar"),
                                          .onPressed =
                                              [this] {
                                                  if (_route && !_route->isClosed()) {
                                                      _route->close();
                                                  }
                                              },
                                          .keyHint = QStringLiteral("Esc")});
    }
    auto *add = new LPrimaryButton({.key = QStringLiteral("cliente-nuevo"),
                                    .label = QStringLiteral("Nuevo cliente"),
                                    .onPressed =
                                        [this] {
                                            // Passes on the typed text as the name, even when it
                                            // is empty. The task is detached because a button
                                            // handler cannot wait for it; quickAdd() itself guards
                                            // against the picker going away.
                                            runDetached(quickAdd(_logic.query().trimmed()),
                                                        QStringLiteral("customer-quick-add"));
                                        },
                                    .tone = LButtonTone::blue});
    return new LDialog(
        {.key = QStringLiteral("cliente-dialogo"),
         .title = QStringLiteral("Cliente del ticket"),
         .subtitle = QStringLiteral("Búscalo por nombre o teléfono; si no está, Enter lo da de alta."),
         .tone = LTone::amber,
         .body = {search, _list},
         .actions = {secondary, add}});
}

// Throws away the rows and builds them again from the logic's current results, or shows a single
// empty notice when there are none.
void CustomerPicker::refresh()
{
    while (QLayoutItem *item = _rows->takeAt(0)) {
        // A layout item does not own its widget, so both have to be deleted. Leaving the widget
        // would keep the old row alive as a child of the list.
        delete item->widget();
        delete item;
    }
    const std::vector<Customer> &found = _logic.results();
    if (found.empty()) {
        auto *empty = new LEmpty(LIcons::search(), _logic.emptyTitle(), _logic.emptyText(), _list);
        empty->setObjectName(QStringLiteral("cliente-vacio"));
        _rows->addWidget(empty);
        return;
    }
    for (std::size_t index = 0; index < found.size(); ++index) {
        const Customer &customer = found[index];
        auto *trailing = new QWidget(_list);
        auto *trailingLayout = new QHBoxLayout(trailing);
        trailingLayout->setContentsMargins(0, 0, 0, 0);
        trailingLayout->setSpacing(8);
        // Without a currency catalogue the amounts cannot be formatted, so the row leaves the
        // balance out.
        if (_inputs.currencies != nullptr) {
            trailingLayout->addWidget(new CustomerBalance(customer, *_inputs.currencies, trailing));
        }
        if (_logic.isCurrent(customer)) {
            auto *check = new LPill(QStringLiteral("✓"), LTone::green, false, nullptr, trailing);
            check->setObjectName(QStringLiteral("cliente-actual"));
            trailingLayout->addWidget(check);
        }
        // An empty phone counts as no phone, so the row gets no subtitle instead of a blank one.
        const std::optional<QString> phone =
            customer.phone && !customer.phone->isEmpty() ? customer.phone : std::nullopt;
        // The tap handler keeps its own copy of the customer, because the loop variable refers
        // into the logic's results and a new query may replace them. The divider goes between
        // rows: of three, the first two have one and the last does not.
        auto *row = new LRow({.key = QStringLiteral("cliente-") + customer.id,
                              .title = customer.name,
                              .subtitle = phone,
                              .leading = avatar(customer.name, _list),
                              .trailing = trailing,
                              .onTap = [this, customer] { choose(customer); },
                              .divider = index + 1 < found.size(),
                              .highlighted = _logic.isCurrent(customer)},
                             _list);
        if (_logic.isCurrent(customer)) {
            row->setAutoFillBackground(true);
            QPalette palette = row->palette();
            palette.setColor(QPalette::Window, QColor::fromRgba(currentRowBlue));
            row->setPalette(palette);
        }
        _rows->addWidget(row);
    }
}

// The logic decides what Enter means. A customer to choose comes before a name to add, and when it
// offers neither, nothing happens and the picker stays open.
void CustomerPicker::submit()
{
    const CustomerPickerLogic::Submit what = _logic.submit();
    if (what.choose) {
        choose(what.choose);
    } else if (what.addNamed) {
        runDetached(quickAdd(*what.addNamed), QStringLiteral("customer-quick-add"));
    }
}

// Wrapping the customer keeps the result valid even when there is none, which is how show() tells
// removal from dismissal. A call after the route has closed does nothing.
void CustomerPicker::choose(const std::optional<Customer> &customer)
{
    if (_route && !_route->isClosed()) {
        _route->close(QVariant::fromValue(CustomerChoice{.customer = customer}));
    }
}

// Takes the name by value so that the coroutine owns it after the handler that started it has
// returned. Does nothing when the inputs carry no way to add customers.
QCoro::Task<> CustomerPicker::quickAdd(QString name)
{
    if (!_inputs.quickAdd || !_route) {
        co_return;
    }
    // The picker is destroyed with its route, which can happen while the addition is pending, so
    // this pointer is tested before any member is used again. If nothing was saved, the picker
    // stays open with its query.
    QPointer<CustomerPicker> alive{this};
    QCoro::Task<std::optional<Customer>> adding = _inputs.quickAdd(_route, std::move(name));
    const std::optional<Customer> saved = co_await std::move(adding);
    if (alive && saved) {
        choose(saved);
    }
}
