/*
 * Works out the tax held in each priced line and sums it by rate. Showing the breakdown and
 * recording the sale share one per-line calculation, so both give the same figures for the same
 * pricing and default rate.
 */
#include "domain/sale/sale_taxes.h"

#include "domain/base/errors.h"
#include "domain/events/sale_recorded_writer.h"
#include "domain/sale/cart_pricing.h"

#include <vector>

namespace {

// Gives one entry per priced line, in the same order; addSaleTaxes pairs them by index.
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

void addSaleTaxes(SaleRecordedDraft &sale, const CartPricing &pricing, const TaxRate &defaultRate)
{
    const std::vector<TaxedAmount> amounts = lineTaxes(pricing, defaultRate);
    // Checked before the first write, so a mismatch leaves the draft unchanged. Only the count is
    // compared, so the caller must keep the order.
    if (sale.lines.size() != amounts.size()) {
        throw StateError(QString::fromUtf8("Los renglones de la venta no corresponden al ticket cobrado"));
    }
    for (std::size_t index = 0; index < amounts.size(); ++index) {
        SaleRecordedLineDraft &line = sale.lines[index];
        line.tax = amounts[index].tax;
        line.taxRate = amounts[index].rate.basisPoints;
        line.taxExempt = amounts[index].rate.exempt;
    }
    sale.taxBreakdown = TaxBreakdown::of(amounts);
    sale.taxTotal = sale.taxBreakdown.taxTotal();
}
