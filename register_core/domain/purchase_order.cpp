/*
 * Turns a purchase order into the forms other code reads: keys, Spanish labels, a JSON event
 * payload and a plain-text message. Keys and labels come from switches, and keys are read back by
 * trying each enum value against the same switch. How far an order has been received is worked out
 * from its lines on every call, and whether it is open follows from that together with its status.
 * The payload and the message leave out optional fields that are absent or empty.
 */
#include "domain/purchase_order.h"

#include "domain/iso_date.h"
#include "domain/money.h"

#include <QStringList>

#include <algorithm>
#include <charconv>

QString purchaseOrderStatusKey(PurchaseOrderStatus status)
{
    // The last status leaves the switch by break, so the function ends in a return whatever the
    // value is. The other switches here have the same shape.
    switch (status) {
    case PurchaseOrderStatus::draft:
        return QStringLiteral("draft");
    case PurchaseOrderStatus::sent:
        return QStringLiteral("sent");
    case PurchaseOrderStatus::cancelled:
        break;
    }
    return QStringLiteral("cancelled");
}

PurchaseOrderStatus purchaseOrderStatusFromKey(const QString &key)
{
    // Comparing against purchaseOrderStatusKey keeps both directions in step. A new status must be
    // added to this list too, or its key would read back as draft, as any unknown key does.
    for (PurchaseOrderStatus status :
         {PurchaseOrderStatus::draft, PurchaseOrderStatus::sent, PurchaseOrderStatus::cancelled}) {
        if (purchaseOrderStatusKey(status) == key) {
            return status;
        }
    }
    return PurchaseOrderStatus::draft;
}

QString purchaseOrderStatusLabel(PurchaseOrderStatus status)
{
    switch (status) {
    case PurchaseOrderStatus::draft:
        return QStringLiteral("Borrador");
    case PurchaseOrderStatus::sent:
        return QStringLiteral("Enviada");
    case PurchaseOrderStatus::cancelled:
        break;
    }
    return QStringLiteral("Cancelada");
}

QString purchaseOrderChannelKey(PurchaseOrderChannel channel)
{
    switch (channel) {
    case PurchaseOrderChannel::email:
        return QStringLiteral("email");
    case PurchaseOrderChannel::whatsapp:
        return QStringLiteral("whatsapp");
    case PurchaseOrderChannel::printed:
        break;
    }
    return QStringLiteral("printed");
}

std::optional<PurchaseOrderChannel> purchaseOrderChannelFromKey(const QString &key)
{
    // An unknown key gives no channel here, whereas an unknown status key falls back to draft.
    for (PurchaseOrderChannel channel :
         {PurchaseOrderChannel::email, PurchaseOrderChannel::whatsapp, PurchaseOrderChannel::printed}) {
        if (purchaseOrderChannelKey(channel) == key) {
            return channel;
        }
    }
    return std::nullopt;
}

QString purchaseOrderChannelLabel(PurchaseOrderChannel channel)
{
    switch (channel) {
    case PurchaseOrderChannel::email:
        return QStringLiteral("Correo");
    case PurchaseOrderChannel::whatsapp:
        return QStringLiteral("WhatsApp");
    case PurchaseOrderChannel::printed:
        break;
    }
    return QStringLiteral("Impresa");
}

QString receiptStatusLabel(ReceiptStatus status)
{
    switch (status) {
    case ReceiptStatus::pending:
        return QStringLiteral("Por recibir");
    case ReceiptStatus::partial:
        return QStringLiteral("Recibida en parte");
    case ReceiptStatus::received:
        break;
    }
    return QStringLiteral("Recibida");
}

qint64 lineAmount(qint64 unitCost, double quantity)
{
    // The product is taken in double and rounded once at the end: a unit cost of 1250 for a
    // quantity of 1.5 gives 1875.
    return roundToInt64(static_cast<double>(unitCost) * quantity);
}

Json PurchaseOrderLine::toJson() const
{
    return Json{{"productId", productId.toStdString()},
                {"description", description.toStdString()},
                {"quantity", quantity},
                {"unitCost", unitCost}};
}

qint64 PurchaseOrder::total() const
{
    qint64 sum = 0;
    for (const PurchaseOrderLine &line : lines) {
        sum += line.amount();
    }
    return sum;
}

ReceiptStatus PurchaseOrder::receiptStatus() const
{
    // Receiving more than was ordered still completes a line. all_of is true for an empty list, so
    // an order without lines counts as received and is therefore not open.
    const auto all = std::all_of(lines.begin(), lines.end(), [](const PurchaseOrderLine &line) {
        return line.received >= line.quantity;
    });
    if (all) {
        return ReceiptStatus::received;
    }
    // Reached only when some line is still short. With one line at 5 of 5 and another at 0 of 3
    // the order is partial; with nothing received on either it is pending.
    const auto some = std::any_of(lines.begin(), lines.end(),
                                  [](const PurchaseOrderLine &line) { return line.received > 0; });
    return some ? ReceiptStatus::partial : ReceiptStatus::pending;
}

bool PurchaseOrder::isOpen() const
{
    // A draft counts as open too: only cancelling the order or receiving it in full closes it.
    return status != PurchaseOrderStatus::cancelled && receiptStatus() != ReceiptStatus::received;
}

// The three "As" arguments replace the order's own status, channel and recipient in the payload
// alone. The order is not modified, so an event can carry values that the object does not hold.
Json PurchaseOrder::toEventPayload(std::optional<PurchaseOrderStatus> statusAs,
                                   std::optional<PurchaseOrderChannel> sentViaAs,
                                   const std::optional<QString> &sentToAs) const
{
    Json lineList = Json::array();
    for (const PurchaseOrderLine &line : lines) {
        lineList.push_back(line.toJson());
    }
    Json payload{{"purchaseOrderId", id.toStdString()},
                 {"supplierId", supplierId.toStdString()},
                 {"number", number.toStdString()},
                 {"lines", std::move(lineList)},
                 {"status", purchaseOrderStatusKey(statusAs.value_or(status)).toStdString()}};
    if (const auto channel = sentViaAs ? sentViaAs : sentVia) {
        payload["sentVia"] = purchaseOrderChannelKey(*channel).toStdString();
    }
    // An override that is present but empty still wins over the stored sentTo, and the field is
    // then left out of the payload.
    if (const auto to = sentToAs ? sentToAs : sentTo; to && !to->isEmpty()) {
        payload["sentTo"] = to->toStdString();
    }
    if (expectedOn) {
        payload["expectedOn"] = isoDate(*expectedOn).toStdString();
    }
    if (note && !note->isEmpty()) {
        payload["note"] = note->toStdString();
    }
    return payload;
}

namespace {

// 3 stays "3", 1.5 is "1.5": the shortest decimal that reads back as the same quantity.
QString quantityText(double quantity)
{
    // Negative zero equals 0 as well, and to_chars would write it as "-0".
    if (quantity == 0) {
        return QStringLiteral("0");
    }
    // Fixed notation never switches to an exponent, so a very large or very small double runs to
    // more than 300 characters. The buffer holds the longest of them, which is why the result's
    // error code is not looked at.
    char buffer[400];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, quantity, std::chars_format::fixed);
    return QString::fromLatin1(buffer, written.ptr - buffer);
}

} // namespace

QString PurchaseOrder::render(const QString &businessName, const QString &recipient) const
{
    QStringList text;
    // Each entry becomes one line of the message when joined at the end, and an empty QString
    // becomes a blank line. The + binds tighter than <<, so each concatenation is a single entry.
    text << QStringLiteral("Hola, ") + recipient + QLatin1Char(':') << QString();
    text << businessName + QStringLiteral(" te hace el siguiente pedido (orden ") + number
                + QStringLiteral("):")
         << QString();
    for (const PurchaseOrderLine &line : lines) {
        text << QStringLiteral("- ") + quantityText(line.quantity) + QStringLiteral(" × ") + line.description;
    }
    if (expectedOn) {
        text << QString()
             << QStringLiteral("Lo esperamos para el ") + isoDate(*expectedOn) + QLatin1Char('.');
    }
    if (note && !note->isEmpty()) {
        text << QStringLiteral("Nota: ") + *note;
    }
    text << QString() << QStringLiteral("Gracias.");
    return text.join(QLatin1Char('\n'));
}
