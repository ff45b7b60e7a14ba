#pragma once

#include "ui/products/product_insights.h"

class QWidget;
class Register;
class RegisterShell;

// The orders (0), "Por pedir" (1) or "Precios" (2) tab of the purchasing module over the shell's
// register, with the shell's launcher, file picker and goods reception.
QWidget *purchaseOrdersPage(RegisterShell &shell, int tab);
// The "Proveedores" tab over the shell's register: cash paid to a supplier asks for the right to
// withdraw, and "Recibir" opens the shell's goods reception.
QWidget *suppliersPage(RegisterShell &shell);
// The purchasing module's supplier form for the product drawer: a new supplier that already brings
// the product.
SupplierFormOpener drawerSupplierForm(Register &reg);
