/*
 * Handles the lines of a supplier delivery, alone and gathered in a draft. Single lines go to and
 * from JSON, and reading tolerates missing or mistyped fields by keeping the defaults. The draft
 * merges or appends lines on entry, edits them by replacing them with the result of copyWith(),
 * and sums their amounts. Those amounts use the same lineAmount() as purchase orders, so equal
 * cost and quantity give equal money in both.
 */
#include "domain/suppliers/supplier_delivery.h"

#include "domain/base/iso_date.h"
#include "domain/base/money.h"
#include "domain/suppliers/purchase_order.h"

qint64 SupplierDeliveryLine::amount() const
{
    return lineAmount(unitCost, quantity);
}

SupplierDeliveryLine SupplierDeliveryLine::copyWith(const SupplierDeliveryLineChanges &changes) const
{
    SupplierDeliveryLine changed = *this;
    changed.quantity = changes.quantity.value_or(quantity);
    changed.unitCost = changes.unitCost.value_or(unitCost);
    if (changes.clearExpiry) {
        changed.expiresAt.reset();
    } else if (changes.expiresAt) {
        changed.expiresAt = changes.expiresAt;
    }
    // An empty code still counts as given and overwrites the lot; only an absent one keeps it.
    if (changes.lotCode) {
        changed.lot = changes.lotCode;
    }
    return changed;
}

namespace {

QString textOf(const Json &object, const char *key)
{
    const auto found = object.find(key);
    // The type test guards get(), which throws when the value is not a string.
    return found != object.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                       : QString();
}

} // namespace

SupplierDeliveryLine SupplierDeliveryLine::fromJson(const Json &object)
{
    SupplierDeliveryLine line;
    // Must come before the reads below, because value() throws on anything but an object.
    if (!object.is_object()) {
        return line;
    }
    line.productId = textOf(object, "productId");
    line.description = textOf(object, "description");
    // The fallback is a JSON null, so a missing quantity fails the number test and stays 0.
    const Json quantity = object.value("quantity", Json());
    if (quantity.is_number()) {
        line.quantity = quantity.get<double>();
    }
    const Json unitCost = object.value("unitCost", Json());
    // Integers are read directly, since a detour through double would lose precision above 2^53. A
    // cost of 12.9 takes the other branch and becomes 12.
    if (unitCost.is_number_integer()) {
        line.unitCost = unitCost.get<qint64>();
    } else if (unitCost.is_number()) {
        line.unitCost = truncateToInt64(unitCost.get<double>());
    }
    if (object.contains("expiresAt")) {
        line.expiresAt = parseIsoDate(textOf(object, "expiresAt"));
    }
    const auto lot = object.find("lot");
    if (lot != object.end() && lot->is_string()) {
        line.lot = QString::fromStdString(lot->get<std::string>());
    }
    return line;
}

Json SupplierDeliveryLine::toJson() const
{
    Json object{{"productId", productId.toStdString()},
                {"description", description.toStdString()},
                {"quantity", quantity},
                {"unitCost", unitCost}};
    if (expiresAt) {
        object["expiresAt"] = isoDate(*expiresAt).toStdString();
    }
    // A blank lot is left out and any other is trimmed, so " L7 " is written as "L7".
    if (lot && !lot->trimmed().isEmpty()) {
        object["lot"] = lot->trimmed().toStdString();
    }
    return object;
}

DeliveryDraft::DeliveryDraft(QString supplierId, std::vector<SupplierDeliveryLine> lines)
    : _supplierId(std::move(supplierId))
    , _lines(std::move(lines))
{
}

void DeliveryDraft::add(const SupplierDeliveryLine &line)
{
    for (SupplierDeliveryLine &existing : _lines) {
        // Adding 3 to a line of 2 at the same cost leaves one line of 5. If updateAt() has made
        // two lines alike, only the first grows.
        if (existing.productId == line.productId && existing.unitCost == line.unitCost) {
            existing.quantity += line.quantity;
            return;
        }
    }
    _lines.push_back(line);
}

void DeliveryDraft::updateAt(std::size_t index, double quantity, qint64 unitCost)
{
    // The assertion stops debug builds; where it is compiled out, the test below turns a bad index
    // into no change.
    Q_ASSERT_X(index < _lines.size(), "DeliveryDraft::updateAt", "no line at that index");
    if (index < _lines.size()) {
        _lines[index] = _lines[index].copyWith({.quantity = quantity, .unitCost = unitCost});
    }
}

void DeliveryDraft::setExpiryAt(std::size_t index, const std::optional<QDate> &expiresAt,
                                const std::optional<QString> &lotCode)
{
    Q_ASSERT_X(index < _lines.size(), "DeliveryDraft::setExpiryAt", "no line at that index");
    if (index < _lines.size()) {
        // copyWith() reads a missing date as "keep", so removing the expiry needs the explicit
        // flag.
        _lines[index] = _lines[index].copyWith(
            {.expiresAt = expiresAt, .clearExpiry = !expiresAt, .lotCode = lotCode.value_or(QString())});
    }
}

void DeliveryDraft::removeAt(std::size_t index)
{
    Q_ASSERT_X(index < _lines.size(), "DeliveryDraft::removeAt", "no line at that index");
    if (index < _lines.size()) {
        // Later lines move down one place, so indexes held by the caller past this one go stale.
        _lines.erase(_lines.begin() + static_cast<std::ptrdiff_t>(index));
    }
}

qint64 DeliveryDraft::total() const
{
    qint64 sum = 0;
    for (const SupplierDeliveryLine &line : _lines) {
        sum += line.amount();
    }
    return sum;
}
