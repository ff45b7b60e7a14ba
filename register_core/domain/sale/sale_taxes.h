#pragma once

#include "domain/sale/tax_breakdown.h"

class CartPricing;
struct SaleRecordedDraft;

// The tax contained in each priced line (its amount after every discount; the cash rounding is not
// taxed), at the product's own rate or the business default.
TaxBreakdown saleTaxBreakdown(const CartPricing &pricing, const TaxRate &defaultRate);

// Fills the taxes of a sale drawn from `pricing`: each line's tax, rate and exemption, the tax total
// and the breakdown. Throws StateError when the sale's lines are not the pricing's.
void addSaleTaxes(SaleRecordedDraft &sale, const CartPricing &pricing, const TaxRate &defaultRate);
