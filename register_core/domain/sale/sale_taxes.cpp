#include "domain/sale/sale_taxes.h"

#include "domain/base/errors.h"
#include "domain/sale/cart_pricing.h"

#include <vector>

namespace {

std::vector<TaxedAmount> lineTaxes(const CartPricing &pricing, const TaxRate &defaultRate)
{
    std::vector<TaxedAmount> amounts;
    amounts.reserve(pricing.lines().size());
    for (const PricedLine &line : pricing.lines()) {
        amounts.push_back(TaxedAmount::extract(line.amount(), line.line.product().taxRateOr(defaultRate)));
    }
    return amounts;
}

} // namespace

TaxBreakdown saleTaxBreakdown(const CartPricing &pricing, const TaxRate &defaultRate)
{
    return TaxBreakdown::of(lineTaxes(pricing, defaultRate));
}

void addSaleTaxes(Json &payload, const CartPricing &pricing, const TaxRate &defaultRate)
{
    Json &lines = payload["lines"];
    const std::vector<TaxedAmount> amounts = lineTaxes(pricing, defaultRate);
    if (!lines.is_array() || lines.size() != amounts.size()) {
        throw StateError(QString::fromUtf8("Los renglones de la venta no corresponden al ticket cobrado"));
    }
    for (std::size_t index = 0; index < amounts.size(); ++index) {
        Json &line = lines[index];
        line["tax"] = amounts[index].tax;
        line["taxRate"] = amounts[index].rate.basisPoints;
        if (amounts[index].rate.exempt) {
            line["taxExempt"] = true;
        }
    }
    const TaxBreakdown breakdown = TaxBreakdown::of(amounts);
    payload["taxTotal"] = breakdown.taxTotal();
    if (!breakdown.groups().empty()) {
        payload["taxBreakdown"] = breakdown.toJson();
    }
}
