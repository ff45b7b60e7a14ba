#pragma once

#include "domain/business/cashier.h"
#include "ui/shell/sync_indicator.h"

class RegisterShell;
class SaleScreen;
struct SaleScreenInputs;

// Gives the sale screen what the open register and the shell know besides its needs: the tax in
// the cart, the name and balance of the cart's customer, the rail's sync indicator, suggestion
// count and exits, and a toast for a failure of work the screen set going.
void fillSaleExtras(SaleScreenInputs &inputs, RegisterShell &shell, const Cashier &cashier);

// Whether the register's operations have a server to go to: start-up gives a sync only to a
// register with one.
SyncServer syncServerOf(const RegisterShell &shell);

// Keeps the screen's sync indicator on the outbox's latest status.
void followSyncStatus(RegisterShell &shell, SaleScreen &screen);
