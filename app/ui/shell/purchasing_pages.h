#pragma once

class QWidget;
class RegisterShell;

// The orders (0), "Por pedir" (1) or "Precios" (2) tab of the purchasing module over the shell's
// register, with the shell's launcher, file picker and goods reception.
QWidget *purchaseOrdersPage(RegisterShell &shell, int tab);
