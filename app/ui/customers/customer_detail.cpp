/*
 * Builds the customer's page from top to bottom in the constructor: head, balance, payment
 * buttons, credit tickets and movements. The data given is read once while the widgets are made,
 * so later changes to it do not show here. What stays alive is the set of actions, which most
 * handlers look up through the widget when tapped, and the currency catalog, held by reference for
 * formatting money. Tickets go through a sorting step and a caption count before they land in a
 * scroll area that sizes itself to its rows. Payments, opened sales and edits all leave through
 * the actions; nothing is changed here.
 */
#include "ui/customers/customer_detail.h"

#include "domain/cash/currency_catalog.h"
#include "exports/export_text.h"
#include "l10n/money_format.h"
#include "ui/design/buttons/l_buttons.h"
#include "ui/design/buttons/l_pill.h"
#include "ui/design/buttons/l_tap.h"
#include "ui/design/frames/l_card.h"
#include "ui/design/overlay/l_focus_hold.h"
#include "ui/design/table/l_row.h"
#include "ui/design/tokens/l_icons.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Pixels. Both the size hint and the scroll bar policy compare against it, so the bar appears
// exactly when the height is capped.
constexpr int creditTicketsCardHeight = 230;

// As tall as its tickets, up to the card's height; past it the tickets scroll.
class CreditTicketsScroll final : public QScrollArea
{
public:
    // With rows 150 high the area asks for 150; with rows 400 high it asks for 230 and scrolls the
    // rest.
    QSize sizeHint() const override
    {
        return {QScrollArea::sizeHint().width(), std::min(creditTicketsCardHeight, listHeight())};
    }
    // The minimum height equals the preferred one, so a crowded column cannot squeeze the tickets
    // below the height they ask for.
    QSize minimumSizeHint() const override
    {
        return {QScrollArea::minimumSizeHint().width(), sizeHint().height()};
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // A scroll bar only when the tickets do not fit: it would narrow the rows and wrap them.
        setVerticalScrollBarPolicy(listHeight() > creditTicketsCardHeight ? Qt::ScrollBarAsNeeded
                                                                          : Qt::ScrollBarAlwaysOff);
        // The policy is set before the base class lays out the viewport, so this same resize
        // already uses the right width for the rows.
        QScrollArea::resizeEvent(event);
        // A new width can wrap the rows differently and change their height. The parent layout
        // keeps the old hint until it is told to ask again.
        updateGeometry();
    }

private:
    // The tickets' height at the area's whole width.
    int listHeight() const
    {
        // The list must be set before a layout asks for a hint, since it is used here without a
        // null check; buildTickets sets it right after making the area.
        const QWidget *list = widget();
        // A width of zero would give a meaningless wrapped height, so the list's own preferred
        // width stands in for it.
        const int width = this->width() > 0 ? this->width() : list->sizeHint().width();
        return list->hasHeightForWidth() ? list->heightForWidth(width) : list->sizeHint().height();
    }
};

// Text is held to one line unless the caller asks for more. The label has no parent yet; the
// layout it is added to gives it one.
LTextLabel *customerDetailText(const QString &text, qreal size, int weight, QRgb colour, int lines = 1)
{
    auto *label = new LTextLabel(text, {.size = size, .weight = weight, .colour = QColor::fromRgba(colour)});
    label->setMaxLines(lines);
    return label;
}

// The key becomes the object name, by which the label can be found in the widget tree.
LTextLabel *customerKeyedText(const QString &key, const QString &text, qreal size, int weight, QRgb colour)
{
    LTextLabel *label = customerDetailText(text, size, weight, colour);
    label->setObjectName(key);
    return label;
}

// Tickets and movements both pass through here, so their times are shown in the same zone, that of
// the device.
QString customerLocalTime(Timestamp at)
{
    return formatDateTime(at.toDateTime().toLocalTime());
}

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const QString &customerMinusIcon()
{
    static const QString icon = QStringLiteral("<path d=\"M5 12h14\"/>");
    return icon;
}

} // namespace

const QString &customerPlusIcon()
{
    static const QString icon = QStringLiteral("<path d=\"M12 5v14\"/><path d=\"M5 12h14\"/>");
    return icon;
}

// One open ticket gives "1 PENDIENTE"; zero or several give the plural, as in "0 PENDIENTES". Paid
// tickets stay in the list but are not counted.
QString creditTicketsCaption(const std::vector<CreditTicket> &tickets)
{
    const auto open = std::count_if(tickets.begin(), tickets.end(),
                                    [](const CreditTicket &ticket) { return ticket.open() > 0; });
    return QStringLiteral("TICKETS A CRÉDITO · ") + QString::number(open)
           + (open == 1 ? QStringLiteral(" PENDIENTE") : QStringLiteral(" PENDIENTES"));
}

// Works on a copy and leaves the caller's order alone. The partition is stable, so each group
// keeps the order it came in: paid A, open B, paid C, open D becomes B, D, A, C. Oldest first
// therefore holds only when the tickets arrive that way.
std::vector<CreditTicket> creditTicketsShown(const std::vector<CreditTicket> &tickets)
{
    std::vector<CreditTicket> shown = tickets;
    std::stable_partition(shown.begin(), shown.end(),
                          [](const CreditTicket &ticket) { return ticket.open() > 0; });
    return shown;
}

// The catalog is kept by reference and must outlive the widget. Both members are set before any
// build method runs, because those methods read them. The customer, tickets and movements are
// needed only during construction.
CustomerDetail::CustomerDetail(const Customer &customer, const std::vector<CreditTicket> &tickets,
                               const std::vector<CustomerMovement> &movements,
                               const CurrencyCatalog &currencies, CustomerDetailActions actions,
                               QWidget *parent)
    : QWidget(parent)
    , _currencies(currencies)
    , _actions(std::move(actions))
{
    setObjectName(QStringLiteral("ficha-") + customer.id);
    // The palette's window colour is painted only with auto fill on; the two settings work
    // together.
    setAutoFillBackground(true);
    QPalette surface = palette();
    surface.setColor(QPalette::Window, QColor::fromRgba(LPalette::surface));
    setPalette(surface);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(buildHead(customer));

    column->addWidget(customerDetailText(QStringLiteral("Saldo"), 12, 600, LPalette::muted));
    // Amber marks a balance above zero; a balance of zero or in the customer's favour keeps the
    // plain ink.
    column->addWidget(customerKeyedText(QStringLiteral("cliente-saldo"),
                                        formatMoneyCode(customer.balance, _currencies), 26, 800,
                                        customer.balance > 0 ? toneColors(LTone::amber).ink : LPalette::ink));

    // A balance under one cent leaves nothing to pay.
    const bool owes = customer.balance >= 1;
    auto *buttons = new QHBoxLayout;
    // With no ticket and no settling, this is a payment on account. When nothing is owed the
    // handler is empty, so neither this button nor the reminder can start its action.
    buttons->addWidget(new LPrimaryButton({.key = QStringLiteral("pay-") + customer.id,
                                           .label = QStringLiteral("Abonar"),
                                           .onPressed = owes ? std::function<void()>(
                                                            [this] { _actions.pay(std::nullopt, false); })
                                                             : std::function<void()>(),
                                           .tone = LButtonTone::charge,
                                           .fullWidth = true}),
                       1);
    // The reminder action is copied into the button now, whereas the payment handlers look theirs
    // up when pressed.
    buttons->addWidget(new LSecondaryButton({.key = QStringLiteral("cliente-recordar"),
                                             .label = QStringLiteral("Recordar pago"),
                                             .onPressed = owes ? _actions.remind : std::function<void()>(),
                                             .fullWidth = true}),
                       1);
    column->addLayout(buttons);
    if (owes) {
        // Exists only while something is owed. The flag asks to settle the whole balance, which is
        // also the amount on the label.
        column->addWidget(new LSecondaryButton(
            {.key = QStringLiteral("cliente-liquidar"),
             .label = QStringLiteral("Liquidar ") + formatMoneyCode(customer.balance, _currencies),
             .onPressed = [this] { _actions.pay(std::nullopt, true); },
             .fullWidth = true}));
    }
    if (!tickets.empty()) {
        column->addWidget(buildTickets(tickets));
    }
    if (movements.empty()) {
        column->addWidget(customerKeyedText(QStringLiteral("cliente-sin-movimientos"),
                                            QStringLiteral("Este cliente todavía no tiene movimientos"), 13,
                                            400, LPalette::muted));
    }
    // The position in the list serves as the row's key, and the last row goes without a divider.
    for (std::size_t index = 0; index < movements.size(); ++index) {
        column->addWidget(buildMovement(movements[index], index, index + 1 == movements.size()));
    }
    // Takes up the spare height, so a short page stays at the top instead of spreading its parts
    // apart.
    column->addStretch(1);
}

// Lays the name and contact line on the left, taking all spare width, with the buttons aligned to
// the top on the right. Export and close appear only when their actions were given.
QWidget *CustomerDetail::buildHead(const Customer &customer)
{
    auto *head = new QWidget;
    auto *row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    LTextLabel *name =
        customerKeyedText(QStringLiteral("cliente-nombre"), customer.name, 20, 700, LPalette::ink);
    name->setMaxLines(2);
    lines->addWidget(name);
    QStringList below;
    // A missing phone and an empty one are treated alike. Joining a list keeps the separator out
    // when only the limit is left.
    if (!customer.phone.value_or(QString()).isEmpty()) {
        below << *customer.phone;
    }
    below << QStringLiteral("Límite ") + formatMoneyCode(customer.creditLimit, _currencies);
    lines->addWidget(customerKeyedText(QStringLiteral("cliente-datos"), below.join(QStringLiteral(" · ")), 13,
                                       400, LPalette::muted));
    row->addLayout(lines, 1);
    row->addWidget(new LSecondaryButton({.key = QStringLiteral("cliente-editar"),
                                         .label = QStringLiteral("Editar"),
                                         .onPressed = _actions.edit,
                                         .icon = LIconRef{.markup = LIcons::pencil()},
                                         .compact = true}),
                   0, Qt::AlignTop);
    // The factory is called once, and the button it returns becomes a child of the head through
    // the layout.
    if (_actions.statementExport) {
        row->addWidget(_actions.statementExport(), 0, Qt::AlignTop);
    }
    if (_actions.close) {
        auto *close = new LSecondaryButton({.key = QStringLiteral("ficha-cerrar"),
                                            .label = QStringLiteral("Cerrar"),
                                            .onPressed = _actions.close,
                                            .keyHint = QStringLiteral("Esc"),
                                            .compact = true});
        LFocusHold::markLeaving(close);
        row->addWidget(close, 0, Qt::AlignTop);
    }
    return head;
}

// The caption counts the same tickets the rows are made from, and sits outside the scroll area so
// it stays in view while they scroll.
QWidget *CustomerDetail::buildTickets(const std::vector<CreditTicket> &tickets)
{
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The sorted copy lives only as long as this loop, so a row must copy whatever it needs later.
    for (const CreditTicket &ticket : creditTicketsShown(tickets)) {
        rows->addWidget(buildTicket(ticket));
    }
    auto *scroll = new CreditTicketsScroll;
    scroll->setWidget(list);
    // Lets the list follow the area's width, the width at which its height is measured.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The card's white shows through.
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which turns the list's background fill on.
    list->setAutoFillBackground(false);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *caption = new LLabel(creditTicketsCaption(tickets));
    caption->setObjectName(QStringLiteral("cliente-tickets-titulo"));
    column->addWidget(caption);
    column->addWidget(scroll);
    auto *card = new LCard({.child = body});
    card->setObjectName(QStringLiteral("cliente-tickets"));
    return card;
}

// An open ticket shows what is still owed and a button to pay it; a paid one shows a pill instead.
// The subtitle gives the amount first lent, which can differ from the amount still open.
QWidget *CustomerDetail::buildTicket(const CreditTicket &ticket)
{
    const bool paid = ticket.open() < 1;
    auto *trailing = new QWidget;
    auto *right = new QHBoxLayout(trailing);
    right->setContentsMargins(0, 0, 0, 0);
    if (paid) {
        right->addWidget(new LPill(QStringLiteral("Pagado"), LTone::green));
    } else {
        right->addWidget(customerDetailText(formatMoney(ticket.open(), _currencies), 14, 700, LPalette::ink));
        // Copied for the handler, which runs long after the ticket reference has ended.
        const QString saleEventId = ticket.saleEventId;
        right->addWidget(
            new LPrimaryButton({.key = QStringLiteral("pay-ticket-") + ticket.receiptNumber,
                                .label = QStringLiteral("Abonar"),
                                .onPressed = [this, saleEventId] { _actions.pay(saleEventId, false); },
                                .tone = LButtonTone::charge,
                                .compact = true}));
    }
    const QString saleEventId = ticket.saleEventId;
    const QString receipt = ticket.receiptNumber;
    // The row passes both the event id and the receipt number, so the sale can be opened by its
    // id.
    return new LRow({.key = QStringLiteral("credit-ticket-") + ticket.receiptNumber,
                     .title = ticket.receiptNumber + QStringLiteral("  ›"),
                     .subtitle = customerLocalTime(ticket.at) + QStringLiteral(" · se fió ")
                                 + formatMoneyCode(ticket.amount, _currencies),
                     .trailing = trailing,
                     .onTap = [this, saleEventId, receipt] { _actions.openSale(saleEventId, receipt); },
                     .verticalInset = 8});
}

// Any kind that is neither a charge nor a payment is shown as a refund. Charges raise the debt and
// are amber with a plus; payments and refunds are green with a minus.
QWidget *CustomerDetail::buildMovement(const CustomerMovement &movement, std::size_t index, bool last)
{
    const bool charge = movement.kind == CustomerMovementKind::charge;
    const bool payment = movement.kind == CustomerMovementKind::payment;
    const QString reference = movement.reference.value_or(QString());
    const QString title = charge    ? QStringLiteral("Venta a crédito")
                          : payment ? QStringLiteral("Abono")
                                    : QStringLiteral("Devolución");
    // A payment's reference holds its method's key.
    const QString what = payment ? creditPaymentMethodLabel(creditPaymentMethodFromKey(reference))
                                 : QStringLiteral("Ticket ") + reference;
    // The sign follows the kind of movement, not the sign of the stored amount.
    const QString amount =
        (charge ? QStringLiteral("+") : QStringLiteral("−")) + formatMoneyCode(movement.amount, _currencies);
    // Stays empty for a payment, which has no sale to open; its title also lacks the arrow. The
    // other kinds know only the receipt number, so no event id is passed.
    std::function<void()> open;
    if (!payment) {
        open = [this, reference] { _actions.openSale(std::nullopt, reference); };
    }
    auto *row = new LRow({.key = QStringLiteral("movimiento-") + QString::number(index),
                          .title = payment ? title : title + QStringLiteral("  ›"),
                          .subtitle = customerLocalTime(movement.occurredAt) + QStringLiteral(" · ") + what,
                          .leading = new LIconTile(charge ? customerPlusIcon() : customerMinusIcon(),
                                                   charge ? LTone::amber : LTone::green, 32),
                          .trailing = customerDetailText(
                              amount, 14, 700, charge ? LPalette::ink : toneColors(LTone::green).ink),
                          .onTap = open,
                          .divider = !last});
    return row;
}
