/*
 * Turns parked lines into JSON and back, and rebuilds a cart from a parked ticket. A line and its
 * product share one flat object, so product keys and line keys must not collide. Restoring
 * replaces what the cart held, then sets the ticket's own values.
 */
#include "held_sale.h"

#include "data/held_sales/price_change_marks.h"
#include "domain/catalog/product_json.h"
#include "domain/sale/sale_line.h"

PriceChangeMarks::~PriceChangeMarks() = default;

Json HeldSaleLine::toJson() const
{
    Json json = Json::object();
    json["productId"] = jsonValue(product.id);
    json["code"] = jsonValue(product.code);
    json["description"] = jsonValue(product.description);
    json["price"] = product.price;
    json["cost"] = product.cost;
    // Optional values are written only when present; an absent key, not a null, stands for none.
    if (product.wholesalePrice) {
        json["wholesalePrice"] = *product.wholesalePrice;
    }
    json["wholesaleMinQuantity"] = product.wholesaleMinQuantity;
    json["unit"] = jsonValue(product.unit);
    if (product.department) {
        json["department"] = jsonValue(*product.department);
    }
    json["minStock"] = product.minStock;
    json["quantity"] = quantity;
    // Kept beside the product's own price, since the line may have been sold at another: price
    // 1000 and unitPrice 900 both survive the round trip.
    json["unitPrice"] = unitPrice;
    if (discount) {
        json["discount"] = discount->toJson();
    }
    if (priceChange) {
        json["originalUnitPrice"] = priceChange->originalUnitPrice;
        json["priceChangedBy"] = jsonValue(priceChange->priceChangedBy);
    }
    return json;
}

HeldSaleLine HeldSaleLine::fromJson(const Json &object)
{
    HeldSaleLine line;
    line.product = productFromJson(object);
    line.quantity = jsonNumber(object, "quantity");
    line.unitPrice = jsonInt(object, "unitPrice");
    if (object.contains("discount")) {
        line.discount = Discount::fromJson(object.at("discount"));
    }
    // The original price decides whether there was a change. A name without it is ignored, and a
    // price without a name gives an empty name.
    if (const std::optional<qint64> original = jsonOptionalTruncated(object, "originalUnitPrice")) {
        line.priceChange =
            HeldPriceChange{*original, jsonOptionalString(object, "priceChangedBy").value_or(QString())};
    }
    return line;
}

void HeldSale::restoreInto(Cart &cart, const Cart::ProductLookup &lookup, PriceChangeMarks &marks) const
{
    cart.clear();
    for (const HeldSaleLine &held : lines) {
        std::optional<Product> current = lookup(held.product.id);
        cart.appendLine(SaleLine(current ? std::move(*current) : Product(held.product), held.quantity,
                                 held.unitPrice, held.discount));
        if (held.priceChange) {
            // The mark is set by position, so the line must be appended first; the last index is
            // the line just added.
            marks.restoreHeldPriceChange(cart, static_cast<int>(cart.lines().size()) - 1, *held.priceChange);
        }
    }
    // Empty optionals are passed on as well, so a customer, note or discount left in the cart does
    // not leak into the restored ticket.
    cart.setCustomerId(customerId);
    cart.setNote(note);
    cart.setTicketDiscount(ticketDiscount);
}
