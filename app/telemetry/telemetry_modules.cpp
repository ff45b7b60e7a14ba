/*
 * Holds the fixed table that ties event types to report modules; both the event query and the
 * report builder walk it.
 */
#include "telemetry_modules.h"

namespace {

// Each event type appears once, since the report builder stops at the first match. Types sharing a
// module add up: one shift.opened and one shift.closed make 2 for "shifts".
constexpr TelemetryModule modules[] = {
    {"sale.recorded", "sales"},         {"sale.voided", "sales.void"},
    {"sale.refunded", "sales.refund"},  {"inventory.movement", "inventory"},
    {"shift.opened", "shifts"},         {"shift.closed", "shifts"},
    {"register.cash_movement", "cash"}, {"customer.saved", "customers"},
    {"credit.payment", "credit"},       {"product.saved", "products"},
    {"supplier.saved", "suppliers"},    {"supplier.delivery", "suppliers"},
    {"supplier.payment", "suppliers"},  {"purchase_order.saved", "purchasing"},
    {"department.saved", "products"},   {"kit.saved", "products"},
    {"invoice.requested", "invoicing"},
};

} // namespace

std::span<const TelemetryModule> telemetryModules()
{
    return modules;
}
