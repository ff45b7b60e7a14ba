#pragma once

#include "ui/sale/screen/sale_action.h"

#include <optional>

class Register;

// "Pedir factura" on the completion toast: the invoice request of the sale just completed.
// None while invoicing is off for this register.
std::optional<SaleAction> invoiceAfterSale(Register &reg);
