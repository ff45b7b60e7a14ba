/*
 * Builds the detail panel of one purchase order and the small label, icon and status widgets that
 * the purchasing tabs share. buildOrderDetail() works from top to bottom: header, recommendation
 * banner, lines with the total, note, then the actions that the order's state allows. The panel is
 * a snapshot of the spec and doesn't follow later changes to the order, so a new state needs a new
 * panel. The buttons call the callbacks in the spec, except for the export, which is put together
 * here from a hidden menu button and purchaseOrderDocument().
 */
#include "ui/purchasing/purchase_orders_detail.h"

#include "domain/cash/currency_catalog.h"
#include "l10n/money_format.h"
#include "services/detached_task.h"
#include "ui/design/buttons/export_menu_button.h"
#include "ui/design/overlay/l_focus_hold.h"
#include "ui/design/signal/l_signal.h"
#include "ui/design/signal/l_signal_button.h"
#include "ui/design/signal/l_signal_figures.h"
#include "ui/design/tokens/l_text_label.h"
#include "ui/design/tokens/l_tokens.h"
#include "ui/purchasing/purchase_orders_document.h"
#include "ui/purchasing/purchase_orders_logic.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

const QString &sendIcon()
{
    // Static, so the string is built once and the returned reference stays valid for the rest of
    // the program.
    static const QString icon =
        QStringLiteral("<path d=\"M22 2 11 13\"/><path d=\"M22 2 15 22l-4-9-9-4z\"/>");
    return icon;
}

const QString &boxIcon()
{
    static const QString icon = QStringLiteral(
        "<path d=\"M21 8 12 3 3 8v8l9 5 9-5z\"/><path d=\"M3 8l9 5 9-5\"/><path d=\"M12 13v8\"/>");
    return icon;
}

const QString &closeIcon()
{
    static const QString icon = QStringLiteral("<path d=\"M18 6 6 18M6 6l12 12\"/>");
    return icon;
}

STagTone tagToneOf(OrderTone tone)
{
    switch (tone) {
    case OrderTone::grey:
        return STagTone::neutral;
    case OrderTone::green:
        return STagTone::green;
    case OrderTone::blue:
        return STagTone::blue;
    case OrderTone::amber:
        return STagTone::amber;
    }
    // Only a value outside the enum gets here; it falls back to the neutral look.
    return STagTone::neutral;
}

// The day is taken after converting to local time, so an order updated near midnight shows the
// date on the user's clock.
QString localDay(const Timestamp &at)
{
    return shortOrderDate(at.toDateTime().toLocalTime().date());
}

} // namespace

LTextLabel *orderLabel(const QString &text, qreal size, int weight, QRgb colour, int maxLines)
{
    auto *label = new LTextLabel(text, {.size = size, .weight = weight, .colour = QColor::fromRgba(colour)});
    label->setMaxLines(maxLines);
    return label;
}

const QString &orderPlusIcon()
{
    static const QString icon = QStringLiteral("<path d=\"M12 5v14M5 12h14\"/>");
    return icon;
}

QWidget *orderStatusTag(const PurchaseOrder &order)
{
    auto *tag = new STag(orderStatusText(order), tagToneOf(orderTone(order)));
    // The order number in the object name lets one tag be found among those of other orders.
    tag->setObjectName(QStringLiteral("estado-") + order.number);
    return tag;
}

// The panel is returned without a parent, so the caller has to place it in a layout or otherwise
// take ownership. Widgets added to its layouts become its children and are destroyed with it.
QWidget *buildOrderDetail(const OrderDetailSpec &spec)
{
    const PurchaseOrder &order = spec.order;
    auto *detail = new QWidget;
    detail->setObjectName(QStringLiteral("ficha-") + order.number);
    auto *column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(orderLabel(order.number, 18, 800, LPalette::ink));
    QString about = spec.supplierName + QStringLiteral(" · Pedido ") + localDay(order.updatedAt);
    // The delivery date is optional. With one, the line reads like "Proveedor · Pedido 5 mar. ·
    // Entrega 9 mar.".
    if (order.expectedOn) {
        about += QStringLiteral(" · Entrega ") + shortOrderDate(*order.expectedOn);
    }
    titles->addWidget(orderLabel(about, 13, 400, LPalette::muted, 2));
    header->addLayout(titles, 1);
    header->addWidget(orderStatusTag(order), 0, Qt::AlignTop);
    if (spec.onClose) {
        auto *close = new SBtn({.key = QStringLiteral("ficha-cerrar"),
                                .icon = closeIcon(),
                                .onPressed = spec.onClose,
                                .tone = SBtnTone::quiet,
                                .tooltip = QStringLiteral("Cerrar")});
        LFocusHold::markLeaving(close);
        header->addWidget(close, 0, Qt::AlignTop);
    }
    column->addLayout(header);

    // The note doubles as the marker of a recommended order, and must match the fixed text
    // exactly. An order without a note compares unequal, so it needs no separate check.
    if (order.note == recommendedOrderNote()) {
        column->addWidget(new SRecommendation(
            QStringLiteral("Salió de una recomendación que aprobaste. Revísalo y envíalo."), false,
            QString()));
    }
    for (std::size_t index = 0; index < order.lines.size(); ++index) {
        const PurchaseOrderLine &line = order.lines[index];
        QString label = formatQuantity(line.quantity) + QStringLiteral(" × ") + line.description;
        // The received quantity is added only once something has arrived: 10 ordered with 4
        // received reads "10 × … · recibido 4", while an untouched line shows just the order.
        if (line.received > 0) {
            label += QStringLiteral(" · recibido ") + formatQuantity(line.received);
        }
        column->addWidget(new SLine(label, formatMoney(line.amount(), spec.currencies), index == 0));
    }
    auto *total = new SLine(QStringLiteral("Total"), formatMoney(order.total(), spec.currencies));
    total->setObjectName(QStringLiteral("ficha-total"));
    column->addWidget(total);
    // The marker text is left out here because the banner above already stands for it; any other
    // note that isn't empty is shown, cut after four lines.
    if (order.note && !order.note->isEmpty() && *order.note != recommendedOrderNote()) {
        column->addWidget(orderLabel(*order.note, 13, 400, LPalette::secondaryText, 4));
    }

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    // Read once so that sending, receiving and cancelling follow the same answer. A closed order
    // keeps only its export button.
    const bool open = order.isOpen();
    if (open && order.status == PurchaseOrderStatus::draft) {
        actions->addWidget(new SBtn({.key = QStringLiteral("send-") + order.number,
                                     .label = QStringLiteral("Enviar"),
                                     .icon = sendIcon(),
                                     .onPressed = spec.onSend,
                                     .tone = SBtnTone::primary}));
    }
    if (open) {
        // A draft can be received without being sent first. The green tone is reserved for a sent
        // order, where receiving is the expected next step; on a draft the primary button is
        // "Enviar".
        actions->addWidget(new SBtn(
            {.key = QStringLiteral("receive-") + order.number,
             .label = QStringLiteral("Recibir"),
             .icon = boxIcon(),
             .onPressed = spec.onReceive,
             .tone = order.status == PurchaseOrderStatus::sent ? SBtnTone::green : SBtnTone::neutral}));
    }
    // Stays empty when the spec has no export target. The button below is still added in that
    // case, with an empty callback.
    std::function<void()> exporting;
    if (spec.export_) {
        const QString supplierName = spec.supplierName;
        // The document callback captures copies of the order and the supplier's name because it
        // runs when the user exports, by which time the spec passed to this function may be gone.
        // The document therefore shows the order as it was when the panel was built.
        auto *menu = new ExportMenuButton(
            spec.export_->branding,
            [order, supplierName] { return purchaseOrderDocument(order, supplierName); },
            {ExportFormat::pdf, ExportFormat::xlsx}, spec.export_->files, spec.export_->clock, detail);
        // The menu button is a child of the panel but is in no layout. It stays hidden and serves
        // only to run choose() when the visible export button is pressed.
        menu->hide();
        QPointer<ExportMenuButton> button(menu);
        QPointer<QWidget> place(detail);
        // Both pointers are checked at the press, as the panel or the menu may have been destroyed
        // since. choose() is started detached because a button callback can't wait for it.
        exporting = [button, place] {
            if (button && place) {
                runDetached(button->choose(place->window()), QStringLiteral("exportar orden"));
            }
        };
    }
    actions->addWidget(new SBtn({.key = QStringLiteral("export-") + order.number,
                                 .label = QStringLiteral("Exportar"),
                                 .onPressed = exporting,
                                 .tone = SBtnTone::neutral}));
    actions->addStretch(1);
    column->addLayout(actions);
    if (open) {
        auto *cancel = new SBtn({.key = QStringLiteral("cancel-") + order.number,
                                 .label = QStringLiteral("Cancelar pedido"),
                                 .onPressed = spec.onCancel,
                                 .tone = SBtnTone::danger});
        // Placed on a line of its own below the other actions, which keeps the destructive button
        // away from the ones used daily.
        column->addWidget(cancel, 0, Qt::AlignLeft);
    }
    column->addStretch(1);
    return detail;
}
