/*
 * Gives purchase orders their keys and labels, their money totals, their receipt state and the
 * text of the message to the supplier. Each enum has one table that serves both its key and its
 * label functions. The receipt state is not stored: it is worked out from the lines at each call,
 * and isOpen() builds on it, so both follow any change to the received quantities.
 */
#include "domain/suppliers/purchase_order.h"

#include "domain/base/iso_date.h"
#include "domain/base/keyed_enum.h"
#include "domain/base/money.h"

#include <QStringList>

#include <algorithm>
#include <charconv>

namespace {

constexpr KeyedTable<PurchaseOrderStatus, 3> statuses{{
    {PurchaseOrderStatus::draft, "draft", "Borrador"},
    {PurchaseOrderStatus::sent, "sent", "Enviada"},
    {PurchaseOrderStatus::cancelled, "cancelled", "Cancelada"},
}};
static_assert(inDeclarationOrder(statuses));

constexpr KeyedTable<PurchaseOrderChannel, 3> channels{{
    {PurchaseOrderChannel::email, "email", "Correo"},
    {PurchaseOrderChannel::whatsapp, "whatsapp", "WhatsApp"},
    {PurchaseOrderChannel::printed, "printed", "Impresa"},
}};
static_assert(inDeclarationOrder(channels));

constexpr KeyedTable<ReceiptStatus, 3> receiptStatuses{{
    {ReceiptStatus::pending, "pending", "Por recibir"},
    {ReceiptStatus::partial, "partial", "Recibida en parte"},
    {ReceiptStatus::received, "received", "Recibida"},
}};
static_assert(inDeclarationOrder(receiptStatuses));

} // namespace

QString purchaseOrderStatusKey(PurchaseOrderStatus status)
{
    return keyIn(statuses, status);
}

PurchaseOrderStatus purchaseOrderStatusFromKey(const QString &key)
{
    return valueOfKey(statuses, key).value_or(PurchaseOrderStatus::draft);
}

QString purchaseOrderStatusLabel(PurchaseOrderStatus status)
{
    return labelIn(statuses, status);
}

QString purchaseOrderChannelKey(PurchaseOrderChannel channel)
{
    return keyIn(channels, channel);
}

std::optional<PurchaseOrderChannel> purchaseOrderChannelFromKey(const QString &key)
{
    return valueOfKey(channels, key);
}

QString purchaseOrderChannelLabel(PurchaseOrderChannel channel)
{
    return labelIn(channels, channel);
}

QString receiptStatusLabel(ReceiptStatus status)
{
    return labelIn(receiptStatuses, status);
}

// A unit cost of 333 and a quantity of 0.5 give 166.5, which is returned as 167.
qint64 lineAmount(qint64 unitCost, double quantity)
{
    return roundToInt64(static_cast<double>(unitCost) * quantity);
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
    // A line received beyond its quantity still counts as complete. all_of is true for an empty
    // range, so an order without lines reads as received and is not open.
    const auto all = std::all_of(lines.begin(), lines.end(), [](const PurchaseOrderLine &line) {
        return line.received >= line.quantity;
    });
    if (all) {
        return ReceiptStatus::received;
    }
    // Reached only when some line is short. With 10 and 5 ordered, receiving 10 and 0 is partial,
    // while 0 and 0 is pending.
    const auto some = std::any_of(lines.begin(), lines.end(),
                                  [](const PurchaseOrderLine &line) { return line.received > 0; });
    return some ? ReceiptStatus::partial : ReceiptStatus::pending;
}

bool PurchaseOrder::isOpen() const
{
    // A draft counts as open too; only cancelling or full receipt closes an order.
    return status != PurchaseOrderStatus::cancelled && receiptStatus() != ReceiptStatus::received;
}

namespace {

// 3 stays "3", 1.5 is "1.5": the shortest decimal that reads back as the same quantity.
QString orderedQuantityText(double quantity)
{
    // Also catches negative zero, which would be written as "-0".
    if (quantity == 0) {
        return QStringLiteral("0");
    }
    // Fixed notation never switches to an exponent, so extreme doubles need more than 300
    // characters; 400 holds any finite value.
    char buffer[400];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, quantity, std::chars_format::fixed);
    // to_chars writes no terminating zero, so the length must come from the end pointer.
    return QString::fromLatin1(buffer, written.ptr - buffer);
}

} // namespace

QString PurchaseOrder::render(const QString &businessName, const QString &recipient) const
{
    QStringList text;
    // An empty string in the list becomes a blank line when the parts are joined.
    text << QStringLiteral("Hola, ") + recipient + QLatin1Char(':') << QString();
    text << businessName + QStringLiteral(" te hace el siguiente pedido (orden ") + number
                + QStringLiteral("):")
         << QString();
    for (const PurchaseOrderLine &line : lines) {
        text << QStringLiteral("- ") + orderedQuantityText(line.quantity) + QStringLiteral(" × ")
                    + line.description;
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
