#pragma once

#include "domain/base/json.h"
#include "domain/sale/tax_breakdown.h"

class CartPricing;

// The tax contained in each priced line (its amount after every discount; the cash rounding is not
// taxed), at the product's own rate or the business default.
TaxBreakdown saleTaxBreakdown(const CartPricing &pricing, const TaxRate &defaultRate);

// Fills the tax keys of a sale payload built from `pricing`: each line's "tax" and "taxRate" (and
// "taxExempt" on exempt lines), "taxTotal", and "taxBreakdown" at the end when there is a group.
// Called by the recording step after it has added the cashier keys, so the breakdown stays last.
void addSaleTaxes(Json &payload, const CartPricing &pricing, const TaxRate &defaultRate);
