/*
 * Maps the ticket's switches to and from JSON through one table of keys and member pointers.
 * Reading and writing walk the same table, so a switch needs a row there to be stored at all.
 */
#include "domain/sale/receipt_template.h"

#include <array>

namespace {

struct Switch
{
    const char *key;
    bool ReceiptTemplate::*field;
};

// The written order of the keys is the order of the parts on the ticket.
constexpr std::array<Switch, 13> switches{{
    {"logo", &ReceiptTemplate::showLogo},
    {"businessName", &ReceiptTemplate::showBusinessName},
    {"address", &ReceiptTemplate::showAddress},
    {"phone", &ReceiptTemplate::showPhone},
    {"taxId", &ReceiptTemplate::showTaxId},
    {"folio", &ReceiptTemplate::showFolio},
    {"cashier", &ReceiptTemplate::showCashier},
    {"taxBreakdown", &ReceiptTemplate::showTaxBreakdown},
    {"payments", &ReceiptTemplate::showPayments},
    {"change", &ReceiptTemplate::showChange},
    {"note", &ReceiptTemplate::showNote},
    {"invoiceLegend", &ReceiptTemplate::showInvoiceLegend},
    {"footer", &ReceiptTemplate::showFooter},
}};

} // namespace

ReceiptTemplate ReceiptTemplate::fromJson(const Json &object)
{
    ReceiptTemplate result;
    // Returns the defaults before any key lookup, which makes sense on an object alone.
    if (!object.is_object()) {
        return result;
    }
    // Keys outside the table are ignored: {"logo": false, "phone": "no"} hides just the logo.
    for (const Switch &entry : switches) {
        const auto found = object.find(entry.key);
        if (found != object.end() && found->is_boolean()) {
            result.*entry.field = found->get<bool>();
        }
    }
    return result;
}

Json ReceiptTemplate::toJson() const
{
    // Switches still at their default are written too, so reading the result back gives an equal
    // template.
    Json object = Json::object();
    for (const Switch &entry : switches) {
        object[entry.key] = this->*entry.field;
    }
    return object;
}
